// SPDX-License-Identifier: Apache-2.0
#include "history/HistoryProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// An input of `size` bytes of 'a' with no line end, then `rest`: what a
// client that never ends its line sends, without holding it in memory.
class EndlessLine : public std::streambuf {
public:
    EndlessLine(std::size_t size, std::string rest) : m_left(size), m_rest(std::move(rest)) {}

protected:
    int_type underflow() override {
        if (m_left > 0) {
            const std::size_t now = std::min(m_left, sizeof m_block);
            std::fill_n(m_block, now, 'a');
            m_left -= now;
            setg(m_block, m_block, m_block + now);
            return traits_type::to_int_type(m_block[0]);
        }
        if (!m_restGiven) {
            m_restGiven = true;
            setg(m_rest.data(), m_rest.data(), m_rest.data() + m_rest.size());
            return m_rest.empty() ? traits_type::eof() : traits_type::to_int_type(m_rest[0]);
        }
        return traits_type::eof();
    }

private:
    char m_block[4096];
    std::size_t m_left;
    std::string m_rest;
    bool m_restGiven = false;
};

} // namespace

TEST(RequestLines, ALineIsCheckedAsItIsReadAndALongOneComesBackEmpty) {
    // 64 MiB without a line end, then a request: the long line is passed
    // over without being kept, and the request after it is read whole.
    EndlessLine source(64u << 20, "\n- - http://127.0.0.1/a\nlast");
    std::istream in(&source);
    std::string line;
    ASSERT_TRUE(history::ReadRequestLine(in, line, 1024));
    EXPECT_TRUE(line.empty());
    EXPECT_LE(line.capacity(), 1024u * 2) << "the long line was never held";
    ASSERT_TRUE(history::ReadRequestLine(in, line, 1024));
    EXPECT_EQ(line, "- - http://127.0.0.1/a");
    ASSERT_TRUE(history::ReadRequestLine(in, line, 1024)) << "a last line without its end";
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(history::ReadRequestLine(in, line, 1024));
}

TEST(RequestLines, TheLimitIsInclusiveAndEmptyLinesStayLines) {
    const struct {
        std::string input;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}}, {"\n", {""}}, {"abcd\nabcde\n\nx", {"abcd", "", "", "x"}}, // 4 bytes pass, 5 do not
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        std::vector<std::string> read;
        for (std::string line; history::ReadRequestLine(in, line, 4);) {
            read.push_back(line);
        }
        EXPECT_EQ(read, c.lines) << c.input;
    }
}
