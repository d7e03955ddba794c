// SPDX-License-Identifier: Apache-2.0
// halvek-server: the vehicle-location service and its web portal on one
// machine, over a SQLite database.

#include "server/HalvekServer.h"
#include "server/Options.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace Halvek::Server;
    Options options;
    try {
        options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halvek-server: %s\n%s", error.what(), kUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("halvek-server %s\n", ZENTRA_VERSION);
        return 0;
    }

    // SIGINT and SIGTERM are taken by sigwait below, in this thread; they are
    // blocked before any other thread exists so that every thread inherits
    // the mask. A client that hangs up mid-reply must not kill the process.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        HalvekServer server(options);
        server.start();
        std::printf("listening api=%d portal=%d\n", server.apiPort(), server.portalPort());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halvek-server: %s\n", error.what());
        return 1;
    }
    return 0;
}
