#pragma once

// What the client and zentra-history, the program that hosts the history
// windows, say to each other over the helper's standard input and output.
//
// Client to helper, one line per window to open:
//
//     <centre-x> <centre-y> <url>\n
//
// the screen point the window is centred on ("-" "-" for the middle of the
// screen) and the portal address. The address carries the login token, so it
// travels only here: never on the command line, in the environment or in a
// log. The helper exits once its standard input ends, closing its windows,
// whether the client closed it or died.
//
// Helper to client, one word a line: kShown when a window is on the screen,
// kClosed when one is gone. Every line the client sends is answered by
// exactly one kClosed, also when the line could not be opened, so the client
// knows when the helper holds no window any more.
namespace history {

inline constexpr char kShown[] = "shown";
inline constexpr char kClosed[] = "closed";
// The longest request line the helper reads; anything longer is refused.
inline constexpr int kMaxLine = 64 * 1024;

} // namespace history
