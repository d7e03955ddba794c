// SPDX-License-Identifier: Apache-2.0
#include "protocol/Result.h"

#include "protocol/Reply.h"

#include <gtest/gtest.h>

using namespace Halvek;

namespace {

// One CheckResult scenario: the body to parse and the success, code, message and detail expected
// back.
struct ReplyCase {
    const char* name;
    std::string body;
    bool success;
    std::string code;
    std::string message;
    std::string detail;
};

// Nests `depth` empty arrays under error.x. A depth of 60 is accepted and 100000 is rejected as a
// network failure, which brackets where the nesting bound lies.
std::string nested(int depth) {
    return R"({"success":false,"error":{"code":"9","message":"m","x":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}}";
}

TEST(CheckResult, ReadsTheEnvelope) {
    // When success is true, result and error are ignored. A failure without a readable error, or a
    // mistyped field, becomes "000" with the fixed network message. A missing success still reads
    // error, and a null code yields empty strings. Each validates line adds "\r\n" after a leading
    // "\r\n", in document order, skipping non-arrays: "\r\n" + "\r\na" + "\r\nb" + "\r\nc". The
    // body is percent-decoded first, so %34%30%31 reads as 401 and a lone '%' fails.
    const ReplyCase cases[] = {
        {"success only", R"({"success":true})", true, "", "", ""},
        {"success ignores result and error", R"({"success":true,"result":5,"error":7})", true, "", "", ""},
        {"clock refusal", R"({"success":false,"error":{"code":"102","message":"时间戳错误"}})", false, "102",
         "时间戳错误", ""},
        {"failure without error", R"({"success":false})", false, "000", "网络连接失败", ""},
        {"numeric code", R"({"success":false,"error":{"code":102,"message":"m"}})", false, "000", "网络连接失败", ""},
        {"missing success reads error", R"({"error":{"code":"201","message":"m"}})", false, "201", "m", ""},
        {"success of wrong type", R"({"success":"true"})", false, "000", "网络连接失败", ""},
        {"null code and message", R"({"success":false,"error":{"code":null}})", false, "", "", ""},
        {"empty validates", R"({"success":false,"error":{"code":"301","message":"m","validates":{}}})", false, "301",
         "m", "\r\n"},
        {"validates in document order",
         R"({"success":false,"error":{"code":"301","message":"m","validates":{"plate_number":["a"],)"
         R"("locate_number":["b","c"],"skip":"not an array"}}})",
         false, "301", "m", "\r\n\r\na\r\nb\r\nc"},
        {"non-string validation line",
         R"({"success":false,"error":{"code":"301","message":"m","validates":{"x":[1]}}})", false, "000",
         "网络连接失败", ""},
        {"plus and percent escapes", R"({"success":false,"error":{"code":"%34%30%31","message":"a+b"}})", false, "401",
         "a b", ""},
        {"lone percent", R"({"success":true}%)", false, "000", "网络连接失败", ""},
        {"array at top", R"([{"success":true}])", false, "000", "网络连接失败", ""},
        {"empty body", "", false, "000", "网络连接失败", ""},
        {"not json", "<html>", false, "000", "网络连接失败", ""},
        {"nesting within bound", nested(60), false, "9", "m", ""},
        {"nesting beyond bound", nested(100000), false, "000", "网络连接失败", ""},
    };
    // Each field is checked separately, and the case name is printed on failure.
    for (const auto& c : cases) {
        const THalvekResult r = CheckResult(c.body);
        EXPECT_EQ(r.success, c.success) << c.name;
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.detail, c.detail) << c.name;
    }
}

TEST(NestingWithin, IgnoresBracketsInsideStrings) {
    // Brackets inside strings, including after an escaped quote, are not counted, so depth 1
    // suffices. {"a":[{}]} nests three deep: it passes at 3 and fails at 2.
    EXPECT_TRUE(NestingWithin(R"({"a":"[[[[[[\"[[[["})", 1));
    EXPECT_FALSE(NestingWithin(R"({"a":[{}]})", 2));
    EXPECT_TRUE(NestingWithin(R"({"a":[{}]})", 3));
}

TEST(ErrorText, AddsTheHintForTheCode) {
    const THalvekResult refused{false, "301", "车辆信息有误", "\r\n\r\n车牌号码格式不正确"};
    const struct {
        THalvekResult result;
        bool withDetail;
        std::string text;
    } cases[] = {
        {NetworkFailure(), false,
         "网络连接失败[错误代码:000]\r\n\r\n请检查本机网络链接是否正常!\r\n或者请联系客服协助解决!"},
        {NetworkFailure(), true,
         "网络连接失败[错误代码:000]\r\n\r\n请检查本机网络链接是否正常!\r\n或者请联系客服协助解决!"},
        {THalvekResult{false, "102", "时间戳错误", "\r\nx", false}, true,
         "时间戳错误[错误代码:102]\r\n\r\n请检查本机系统时间是否正确!"},
        {THalvekResult{false, "102", "时间戳错误", "\r\nx", false}, false,
         "时间戳错误[错误代码:102]\r\n\r\n请检查本机系统时间是否正确!"},
        {refused, false, "车辆信息有误[错误代码:301]"},
        {refused, true, "车辆信息有误[错误代码:301]\r\n\r\n车牌号码格式不正确"},
    };
    // Codes "000" and "102" get a fixed hint and never show detail; any other code appends detail
    // only when withDetail is set.
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorText(c.result, c.withDetail), c.text) << c.result.code;
    }
}

} // namespace
