// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the client and zentra-history, the program that hosts the history
// windows, say to each other over the helper's standard input and output.
//
// Client to helper, one line per window to open:
//
//     <centre-x> <centre-y> <url> <title>\n
//
// the screen point the window is centred on ("-" "-" for the middle of the
// screen), the portal address and, after one space, the window's title to
// the end of the line (UTF-8; none: kDefaultTitle). The address carries the
// login token, so it travels only here: never on the command line, in the
// environment, in another program's files or in a log. The helper exits once its standard input ends, closing its
// windows, whether the client closed it or died.
//
// Helper to client, one word a line: kShown when a window is on the screen,
// kClosed when one is gone. Every line the client sends is answered by
// exactly one kClosed, also when the line could not be opened, so the client
// knows when the helper holds no window any more.
#include <istream>
#include <string>

namespace history {

inline constexpr char kShown[] = "shown";
inline constexpr char kDefaultTitle[] = "车辆历史轨迹";
// The most of a title a window shows.
inline constexpr int kMaxTitle = 80;
inline constexpr char kClosed[] = "closed";
// The longest request line the helper reads; anything longer is refused.
inline constexpr int kMaxLine = 64 * 1024;

// Reads the next line of `in` into `line`, without its line end. The length
// is checked as the bytes come: a line longer than `max` is passed over to
// its end without being kept and comes back empty (a line the helper
// refuses), so a client that never ends its line cannot fill the memory.
// False once the input has ended with no line left.
inline bool ReadRequestLine(std::istream& in, std::string& line, std::size_t max = kMaxLine) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    bool any = false;
    bool tooLong = false;
    for (;;) {
        const std::streambuf::int_type c = buffer->sbumpc();
        if (std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof())) {
            in.setstate(std::ios::eofbit);
            return any;
        }
        any = true;
        const char ch = std::streambuf::traits_type::to_char_type(c);
        if (ch == '\n') {
            return true;
        }
        if (tooLong) {
            continue;
        }
        if (line.size() == max) {
            tooLong = true;
            line.clear();
            line.shrink_to_fit();
            continue;
        }
        line += ch;
    }
}

} // namespace history
