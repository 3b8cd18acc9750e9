#pragma once
// Runs the built lantrix-cli in a folder as a user would, through the shell, and returns its exit status and
// what it printed on each stream.
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace lantrix::testing {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// A text as one shell word.
inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// `lantrix-cli ARGS` run in `folder`; its output is caught in two files there.
inline CliRun runCli(const std::filesystem::path& folder, const std::string& args) {
    const std::string command = "cd " + quote(folder.string()) + " && " + quote(LANTRIX_CLI) + " " + args +
                                " >" + quote((folder / "out.txt").string()) + " 2>" +
                                quote((folder / "err.txt").string());
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(folder / "out.txt"),
            readFile(folder / "err.txt")};
}

} // namespace lantrix::testing
