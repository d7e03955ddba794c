// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string drain(int fd) {
    std::string text;
    std::array<char, 4096> buffer{};
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) {
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// Runs the program with no display, no Qt platform and no service address in
// its environment, as a bare terminal or a package's check would: an answer
// that needed any of them would fail here. Each stream goes to a file, so a
// long text on one cannot block the other.
Outcome run(const std::string& program, const std::string& option) {
    char outPath[] = "/tmp/zentra-programs-out-XXXXXX";
    char errPath[] = "/tmp/zentra-programs-err-XXXXXX";
    const int out = ::mkstemp(outPath);
    const int err = ::mkstemp(errPath);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ZENTRA_API_URL", "ZENTRA_PORTAL_URL",
                                 "ZENTRA_PASSWORD"}) {
            ::unsetenv(name);
        }
        ::execl(program.c_str(), program.c_str(), option.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::lseek(out, 0, SEEK_SET);
    ::lseek(err, 0, SEEK_SET);
    outcome.out = drain(out);
    outcome.err = drain(err);
    ::unlink(outPath);
    ::unlink(errPath);
    return outcome;
}

struct Program {
    std::string name;
    std::string path;
    // Words the help must name: what a user needs to run the program at all.
    std::vector<std::string> mentions;
};

const std::vector<Program>& programs() {
    static const std::vector<Program> all = {
        // The default addresses name the loopback address itself: "localhost"
        // may resolve to ::1 first, where any local user can listen.
        {"zentra",
         ZENTRA_CLIENT_PATH,
         {"ZENTRA_API_URL", "(现为 http://127.0.0.1:8631)", "(现为 http://127.0.0.1:8632)", "--version"}},
        {"zentra-cli", ZENTRA_CLI_PATH, {"export", "import", "list", "ZENTRA_PASSWORD", "--version"}},
        {"halvek-server", HALVEK_SERVER_PATH, {"--api-port", "--db", "--bind", "--seed-demo", "--version"}},
    };
    return all;
}

TEST(Programs, VersionIsTheProjectsOnStandardOutput) {
    for (const Program& program : programs()) {
        const Outcome outcome = run(program.path, "--version");
        EXPECT_EQ(outcome.status, 0) << program.name << ": " << outcome.err;
        EXPECT_EQ(outcome.out, program.name + " " + ZENTRA_VERSION + "\n");
        EXPECT_EQ(outcome.err, "") << program.name;
    }
}

TEST(Programs, HelpIsChineseOnStandardOutputAndSucceeds) {
    for (const Program& program : programs()) {
        const Outcome outcome = run(program.path, "--help");
        EXPECT_EQ(outcome.status, 0) << program.name << ": " << outcome.err;
        EXPECT_TRUE(outcome.out.starts_with("用法")) << program.name << ":\n" << outcome.out;
        EXPECT_EQ(outcome.err, "") << program.name;
        for (const std::string& word : program.mentions) {
            EXPECT_NE(outcome.out.find(word), std::string::npos) << program.name << " --help does not name " << word;
        }
    }
}

} // namespace
