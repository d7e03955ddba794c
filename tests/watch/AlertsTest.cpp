// SPDX-License-Identifier: Apache-2.0
#include "watch/Alerts.h"

#include <gtest/gtest.h>

using Zentra::Watch::NotLocatedFor;
using Zentra::Watch::OutsideFlow;
using Zentra::Watch::RegionOfPlace;

namespace {

TEST(Alerts, OutsideFlowAlertsOnlyOnAClearCase) {
    struct Case {
        const char* place;
        const char* flow;
        bool outside;
    };
    const Case cases[] = {
        // provinces
        {"浙江省杭州市西湖区文三路", "浙江省", false},
        {"广东省广州市天河区", "浙江省", true},
        {"广东省广州市", "浙江省,广东省", false},
        // cities, and a place naming only the province of a city in the flow
        {"浙江省杭州市", "杭州市", false},
        {"浙江省宁波市", "杭州市", true},
        {"浙江省", "杭州市", false},
        {"江苏省", "杭州市", true},
        {"江苏省南京市", "杭州市, 南京市", false},
        // a prefecture takes in its county-level cities
        {"吉林省延吉市", "延边朝鲜族自治州", false},
        {"吉林省吉林市", "延边朝鲜族自治州", true},
        // municipalities
        {"北京市朝阳区", "北京市", false},
        {"上海市浦东新区", "北京市", true},
        // 全国, empty, and flows or places the table does not know
        {"广东省广州市", "全国", false},
        {"广东省广州市", "浙江省,全国", false},
        {"广东省广州市", "", false},
        {"广东省广州市", "火星", false},
        {"某地某处", "浙江省", false},
        {"", "浙江省", false},
        // the name must lead the text
        {"位于浙江省杭州市", "广东省", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutsideFlow(c.place, c.flow), c.outside) << c.place << " / " << c.flow;
    }
}

TEST(Alerts, ThePlaceNamesItsProvinceAndTheLongestCity) {
    const auto at = RegionOfPlace("吉林省延边朝鲜族自治州延吉市");
    ASSERT_NE(at.province, nullptr);
    ASSERT_NE(at.city, nullptr);
    EXPECT_EQ(at.province->name, "吉林省");
    EXPECT_EQ(at.city->name, "延边朝鲜族自治州");
    EXPECT_EQ(RegionOfPlace("北京市海淀区").city, nullptr);
}

TEST(Alerts, NotLocatedForCountsTheNeverLocatedAndTheOld) {
    const std::int64_t now = 1'700'000'000;
    const std::map<std::string, std::int64_t> last{{"A", now - 3600}, {"B", now - 25 * 3600}, {"C", now - 24 * 3600}};
    EXPECT_EQ(NotLocatedFor({"A", "B", "C", "D"}, last, 24, now), (std::vector<std::string>{"B", "D"}));
}

} // namespace
