// SPDX-License-Identifier: Apache-2.0
#include "fleet/TextOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Wraps each string of the column in a view without copying, so the views point into texts and are
// only valid while the caller's vector lives and stays unchanged.
std::vector<std::string_view> Views(const std::vector<std::string>& texts) {
    return {texts.begin(), texts.end()};
}

// Reads order.ascending as indexes into the stored column and maps them back to texts; for
// example, stored {"b","c","a"} with ascending {2,0,1} gives {"a","b","c"}.
std::vector<std::string> Ordered(const std::vector<std::string>& texts, const TTextOrder& order) {
    std::vector<std::string> out;
    for (const int at : order.ascending) {
        out.push_back(texts[static_cast<std::size_t>(at)]);
    }
    return out;
}

// Which texts share a place, read along the order: "=" after a text that
// ties with the next, "<" otherwise.
std::string Ties(const TTextOrder& order) {
    // Yields one mark fewer than there are texts, so an empty or one-text column gives "".
    std::string out;
    for (std::size_t k = 1; k < order.ascending.size(); ++k) {
        // group is indexed by stored position, not by place in the order, so each neighbour is
        // first turned back into its stored index before their groups are compared.
        const auto before = static_cast<std::size_t>(order.ascending[k - 1]);
        const auto here = static_cast<std::size_t>(order.ascending[k]);
        // In the plates case below, 京a002 and 京A002 fall together and give the "=" in "<<=<<";
        // every other neighbouring pair differs.
        out += order.group[before] == order.group[here] ? '=' : '<';
    }
    return out;
}

// Columns in stored order and the order the grid must show them in, ties in
// stored order. Each holds for the collator itself and for the fast way,
// whichever way the column takes.
TEST(TextOrder, OrdersColumnsAsPinyinCollationWithTiesInStoredOrder) {
    // Each case lists a column in stored order, the texts it must show in ascending order, and a
    // ties string one character shorter than the column.
    const struct {
        const char* what;
        std::vector<std::string> stored;
        std::vector<std::string> ascending;
        const char* ties;
    } cases[] = {
        {"plates: 沪 (hu) < 京 (jing) < 粤 (yue), case ignored, a plate before a longer one it begins",
         {"粤C003", "京a002", "沪B001", "京A1", "京A002", "京"},
         {"沪B001", "京", "京a002", "京A002", "京A1", "粤C003"},
         "<<=<<"},
        {"the same plate typed twice, and one with an ideograph after the digits (not bytes)",
         {"京A1234学", "京A12345", "京A1234", "京A1234警", "京A12345"},
         {"京A1234", "京A12345", "京A12345", "京A1234警", "京A1234学"},
         "<=<<"},
        {"ideographs read as pinyin whatever their code point, extension A last",
         {"㐀A", "重A", "长A", "行A", "使A", "乐A", "京A", "藏A"},
         {"藏A", "京A", "乐A", "使A", "行A", "长A", "重A", "㐀A"},
         "<<<<<<<"},
        {"mobiles as text: shorter first when it begins the longer, empty first",
         {"13900000000", "9", "10", "", "13800000000", "1380000000"},
         {"", "10", "1380000000", "13800000000", "13900000000", "9"},
         "<<<<<"},
        {"times of one shape in time order, never located first, equal times in stored order",
         {"2026-01-10 08:00:00", "2025-12-31 23:59:59", "", "2026-01-10 07:59:59", "2026-01-10 08:00:00"},
         {"", "2025-12-31 23:59:59", "2026-01-10 07:59:59", "2026-01-10 08:00:00", "2026-01-10 08:00:00"},
         "<<<="},
        {"one date in several shapes: the marks order as the collator has them, not as bytes",
         {"20260110", "2026:01:10", "2026/01/10", "2026.01.10", "2026-01-10", "2026_01_10", "2026 01 10"},
         {"2026 01 10", "2026_01_10", "2026-01-10", "2026:01:10", "2026.01.10", "2026/01/10", "20260110"},
         "<<<<<<"},
        {"codes: digits before letters, case ignored, marks before both",
         {"b2", "B1", "A9", "a10", "A-1", "A 1", "a_1", "A1"},
         {"A 1", "a_1", "A-1", "A1", "a10", "A9", "B1", "b2"},
         "<<<<<<<"},
        {"digits, ideographs, then Latin letters, as zh_CN has them",
         {"ABC", "京A1", "123", "", "-1"},
         {"", "-1", "123", "京A1", "ABC"},
         "<<<<"},
        {"names: pinyin order, Chinese before Latin, abc = ABC in stored order",
         {"赵六", "abc", "张三", "ABC", "李四", "张三"},
         {"李四", "张三", "张三", "赵六", "abc", "ABC"},
         "<=<<="},
        {"codes longer than the packed bytes: the rest decides, a code before a longer one it begins",
         {"ABCDEFGHIJKLMNOPQRSTUVWXYZ2", "abcdefghijklmnopqrstuvwxyz1", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
          "abcdefghijklmnopqrstuvwxyz2"},
         {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz1", "ABCDEFGHIJKLMNOPQRSTUVWXYZ2",
          "abcdefghijklmnopqrstuvwxyz2"},
         "<<="},
        {"a location marked as failed (symbols first) and a stand-in among places",
         {"⚠ 河北省石家庄市", "正在定位中....", "北京市朝阳区", "河北省石家庄市"},
         {"⚠ 河北省石家庄市", "北京市朝阳区", "河北省石家庄市", "正在定位中...."},
         "<<<"},
    };
    // Both orderings must meet the same expectation, so the fast way is held to the collator's
    // order and to its ties.
    for (const auto& c : cases) {
        const TTextOrder fast = OrderTexts(Views(c.stored));
        EXPECT_EQ(Ordered(c.stored, fast), c.ascending) << c.what;
        EXPECT_EQ(Ties(fast), c.ties) << c.what;
        const TTextOrder collated = OrderTextsByCollator(Views(c.stored));
        EXPECT_EQ(Ordered(c.stored, collated), c.ascending) << c.what;
        EXPECT_EQ(Ties(collated), c.ties) << c.what;
    }
    // An empty column has nothing to order and gives an empty ascending list rather than failing.
    EXPECT_TRUE(OrderTexts({}).ascending.empty());
}

// Random columns of the kinds a fleet has, with repeats: the fast way must
// give exactly the collator's order and places, ties included.
TEST(TextOrder, AgreesWithTheCollatorOnRandomColumns) {
    // Forty leading characters for plates, mixing common ideographs with extension A characters
    // whose code points lie apart from their pinyin place.
    const std::array<const char*, 40> leads = {"京", "津", "沪", "渝", "冀", "豫", "云", "辽", "黑", "湘",
                                               "皖", "鲁", "新", "苏", "浙", "赣", "鄂", "桂", "甘", "晋",
                                               "蒙", "陕", "吉", "闽", "贵", "粤", "青", "藏", "川", "宁",
                                               "琼", "使", "领", "长", "重", "行", "乐", "㐀", "䶵", "亰"};
    // Plate-like letters and digits, with a few lower-case letters so that case-blind ties can
    // occur.
    const std::string alnum = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZabcxyz";
    // A fixed seed draws the same columns on every run, so a failing round can be repeated.
    std::mt19937 random(20260110);
    // Reduces the generator's output modulo n to give a place in [0, n); n must not be zero.
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const auto code = [&](std::size_t length) {
        std::string out;
        for (std::size_t k = 0; k < length; ++k) {
            out += alnum[pick(alnum.size())];
        }
        return out;
    };
    const auto digits = [&](std::size_t length) {
        std::string out;
        for (std::size_t k = 0; k < length; ++k) {
            out += static_cast<char>('0' + pick(10));
        }
        return out;
    };
    // One column kind per round: plates, mobiles, times, codes with marks in
    // one place, long codes.
    const std::array<std::function<std::string()>, 5> kinds = {
        [&] { return std::string(leads[pick(leads.size())]) + code(1 + pick(7)); },
        [&] { return digits(1 + pick(11)); },
        [&] { return digits(4) + "-" + digits(2) + "-" + digits(2) + " " + digits(2) + ":" + digits(2); },
        [&] { return code(2) + "-" + code(pick(4)); },
        [&] { return code(20 + pick(12)); },
    };
    // Sixty rounds cycle through the five kinds, giving each kind twelve columns of 400 texts.
    for (int round = 0; round < 60; ++round) {
        const auto& make = kinds[static_cast<std::size_t>(round) % kinds.size()];
        std::vector<std::string> column;
        for (int i = 0; i < 400; ++i) {
            // After the first text, about one in four repeats an earlier one, so ties are certain;
            // otherwise about one in fifty is empty. The i > 0 test runs first, so
            // pick(column.size()) is only reached when the column already holds texts.
            column.push_back(i > 0 && pick(4) == 0 ? column[pick(column.size())] : pick(50) == 0 ? "" : make());
        }
        // OrderTextsAsBytes may return no order; the assertion requires every kind drawn here to
        // take the byte path, so an empty result fails the round.
        const std::optional<TTextOrder> fast = OrderTextsAsBytes(Views(column));
        ASSERT_TRUE(fast) << "round " << round << ": a column of this kind is ordered as bytes";
        const TTextOrder collated = OrderTextsByCollator(Views(column));
        // The whole ascending and group vectors are compared, so the two ways must agree on each
        // stored text's group number as well as on the order.
        ASSERT_EQ(fast->ascending, collated.ascending) << "round " << round;
        ASSERT_EQ(fast->group, collated.group) << "round " << round;
    }
}

} // namespace
