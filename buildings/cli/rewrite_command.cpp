#include "commands.h"

#include <cstdio>

namespace brennor::cli {

int rewrite(const std::vector<std::string>&) {
    std::fputs("brennor-cli: rewrite is not available yet\n", stderr);
    return 1;
}

} // namespace brennor::cli
