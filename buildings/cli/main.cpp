#include "commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
const char* const kUsage =
    "usage: brennor-cli rewrite IN OUT        read a building data file and write it anew\n"
    "       brennor-cli descr-rewrite IN OUT  read a building descriptions file and write it anew\n"
    "       brennor-cli enums IN OUT          write the keys of a building descriptions file, without "
    "braces\n";
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "rewrite")
        return brennor::cli::rewrite(args);
    if (command == "descr-rewrite")
        return brennor::cli::descrRewrite(args);
    if (command == "enums")
        return brennor::cli::enums(args);
    std::fprintf(stderr, "brennor-cli: unknown command '%s'\n%s", command.c_str(), kUsage);
    return 2;
}
