// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Halvek::Server {

struct Options {
    std::string bind = "127.0.0.1";
    int apiPort = 8631;    // 0: any free port
    int portalPort = 8632; // 0: any free port
    std::string database;  // empty: DefaultDatabasePath()
    std::int64_t seedDemo = -1;
    // Seconds until the simulated owner of an on-board mobile answers "Y";
    // 0 at once, negative never. Unset: 5 with a demo seed, never otherwise.
    std::optional<int> autoAuthorise;
    // Every API reply waits this long first, to try a client against a far
    // away service.
    int latencyMs = 0;
    // A token unused this long is dead (a day).
    std::int64_t tokenIdleSeconds = 24 * 60 * 60;
    // How long a wrong password counts against its login name and its
    // address, and a wrong sign-up code against its address: five of them
    // refuse the name (or the address's sign-ups) until the oldest is this
    // old; past five, the address's logins are slowed down.
    int lockoutSeconds = 10 * 60;
    // Access tokens and sign-up codes one address may ask for within ten
    // minutes.
    int accessTokensPerAddress = 60;
    int codesPerAddress = 10;
    // A request must arrive whole within this long of its first byte.
    int requestDeadlineSeconds = 10;
    // Connections one address may have in service at once; 0: no cap.
    int maxConnectionsPerAddress = 16;
    bool help = false;
    bool version = false;

    int autoAuthoriseSeconds() const { return autoAuthorise.value_or(seedDemo >= 0 ? 5 : -1); }
};

// Throws std::invalid_argument with a message for the user.
Options ParseOptions(const std::vector<std::string>& args);

// $XDG_DATA_HOME/zentra/halvek.db, or ~/.local/share/zentra/halvek.db.
std::string DefaultDatabasePath();

extern const char* const kUsage;

} // namespace Halvek::Server
