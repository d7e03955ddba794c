// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

// zentra-cli (or any program) run as a user runs it from a shell, for the
// tests that check its output and exit status.
namespace zentra::test {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// A word for the shell, whatever it holds.
inline std::string ShellQuoted(const std::string& word) {
    std::string text = "'";
    for (char c : word) {
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text + "'";
}

// `program` with the arguments, the password in the environment
// (ZENTRA_PASSWORD), no input; standard error goes through `errPath`. With
// `apiUrl` the service is there; with `fileSizeLimit`, no file it writes may
// grow past that many bytes, as on a full disk.
inline CliRun RunCli(const std::string& program, const std::vector<std::string>& args, const std::string& password,
                     const std::string& errPath, const std::string& apiUrl = {}, long fileSizeLimit = 0) {
    std::string command = "ZENTRA_PASSWORD=" + ShellQuoted(password) + " ";
    if (!apiUrl.empty()) {
        command += "ZENTRA_API_URL=" + ShellQuoted(apiUrl) + " ";
    }
    if (fileSizeLimit > 0) {
        command += "prlimit --fsize=" + std::to_string(fileSizeLimit) + " ";
    }
    command += ShellQuoted(program);
    for (const std::string& arg : args) {
        command += " " + ShellQuoted(arg);
    }
    command += " 2>" + ShellQuoted(errPath) + " </dev/null";
    CliRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.out.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errPath);
    run.err.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

} // namespace zentra::test
