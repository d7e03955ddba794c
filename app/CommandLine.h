// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>

// The options the client answers on the terminal without opening a window,
// --help and --version, so that a user without a display, a package check
// or a script gets its answer. Returns the exit status when one of them was
// given; every other argument is left to Qt (-platform, -style, ...).
std::optional<int> AnswerTerminalOption(int argc, char** argv);
