// SPDX-License-Identifier: Apache-2.0
#include "service/ApiUrl.h"
#include "tests/service/FixedClock.h"

#include <gtest/gtest.h>

using namespace Halvek;

namespace {

// The single time every signing test runs at; the Timestamp test formats this same value, so both
// suites agree on one second.
std::tm fixedTime() {
    return zentra::test::LocalTimeOf(2014, 1, 11, 9, 5, 2);
}

class SigningTest : public ::testing::Test {
protected:
    // With the clock fixed, every SignParams call in a test sees the same second, so its output
    // can be pinned to exact strings; TearDown hands SetClock an empty value so later suites do
    // not run on this one.
    void SetUp() override { SetClock(fixedTime); }
    void TearDown() override { SetClock({}); }
};

// Expected values were computed outside this code base (Python's hashlib and
// base64 on the same texts), so a fault shared by encoder and test cannot hide.
TEST_F(SigningTest, SignsAnAccessVerification) {
    const ParamList items{"verify_for=access"};
    // The result is a new list of exactly three items, key, parameters and sign, in that order;
    // the time stamp goes inside parameters rather than becoming an item of its own.
    const ParamList signedItems = SignParams(items);
    ASSERT_EQ(signedItems.size(), 3u);
    EXPECT_EQ(signedItems[0], "key=58392");
    EXPECT_EQ(signedItems[1], "parameters=dHM9MjAxNC0wMS0xMSswOSUzQTA1JTNBMDImdmVyaWZ5X2Zvcj1hY2Nlc3M=");
    EXPECT_EQ(signedItems[2], "sign=NDljOTQ3Zjg3OTE5NWMyZWE5ODE4NjY0Mzc4N2M2NGI=");
    // The list passed in still compares equal afterwards: signing builds its output beside it.
    EXPECT_EQ(items, ParamList{"verify_for=access"});
}

TEST_F(SigningTest, CarriesAmpersandAndEqualsInsideValuesUnescaped) {
    // The password value holds both separators and the login name is not ASCII, yet the expected
    // text takes them as ordinary value bytes.
    const ParamList signedItems = SignParams({"verify_for=user", "login_name=张三", "password=a&b=c"});
    EXPECT_EQ(signedItems[1],
              "parameters=dHM9MjAxNC0wMS0xMSswOSUzQTA1JTNBMDImdmVyaWZ5X2Zvcj11c2VyJmxvZ2luX25hbWU9JUU1JUJD"
              "JUEwJUU0JUI4JTg5JnBhc3N3b3JkPWEmYj1j");
    EXPECT_EQ(signedItems[2], "sign=ZTdhMTFkYmU3Mzc1MjM5NGQyZWI5M2Q0MzMyMWU2MmY=");
}

TEST_F(SigningTest, EmptyListKeepsTheTrailingSeparatorAndOrderMatters) {
    // "ts=2014-01-11 09:05:02&" encoded by hand: "ts=2014-01-11+09%3A05%3A02&"
    EXPECT_EQ(SignParams({})[1], "parameters=dHM9MjAxNC0wMS0xMSswOSUzQTA1JTNBMDIm");
    const auto ab = SignParams({"a=1", "b=2"});
    const auto ba = SignParams({"b=2", "a=1"});
    // Swapping two items changes both parameters and sign, so nothing sorts the items before
    // signing.
    EXPECT_NE(ab[1], ba[1]);
    EXPECT_NE(ab[2], ba[2]);
    // The same items within the same second give the same output, so no random part enters the
    // signature.
    EXPECT_EQ(ab, SignParams({"a=1", "b=2"})); // same second, same items: identical
    // The sign value is always 44 characters after "sign=", the last of them a Base64 pad.
    EXPECT_EQ(ab[2].size(), std::string("sign=").size() + 44);
    EXPECT_EQ(ab[2].back(), '=');
}

TEST_F(SigningTest, BuildsTheGetUrl) {
    // The base ends in a slash and the path starts with one, yet the expected URL has a single
    // slash between port and path; the query is the three signed items joined by '&'.
    SetApiBaseUrl("http://api.example:81/");
    EXPECT_EQ(BuildApiUrl("/user/verify", {"verify_for=access"}),
              "http://api.example:81/user/verify?key=58392&parameters="
              "dHM9MjAxNC0wMS0xMSswOSUzQTA1JTNBMDImdmVyaWZ5X2Zvcj1hY2Nlc3M=&sign="
              "NDljOTQ3Zjg3OTE5NWMyZWE5ODE4NjY0Mzc4N2M2NGI=");
}

TEST(Timestamp, Format) {
    EXPECT_EQ(FormatTimestamp(fixedTime()), "2014-01-11 09:05:02");
}

} // namespace
