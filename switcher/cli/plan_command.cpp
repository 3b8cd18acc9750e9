// lantrix-cli plan in the usage text and the parser; inspect_commands.cpp runs it.
#include "cli.h"

#include "inspect_commands.h"

namespace lantrix::cli {

namespace {

const bool planRegistered = registerCommand(
    "plan", {65, "plan PKG [--game DIR] [--json]",
             "what installing PKG would do, without changing anything: exits 0 when it could be\n"
             "installed, 1 when it would be refused",
             [](CLI::App& command) -> std::function<int()> {
                 command.allow_extras();
                 return [] { return kExitUsage; };
             }});

} // namespace

} // namespace lantrix::cli
