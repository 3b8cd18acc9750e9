#include "commands.h"

#include <cstdio>

namespace brennor::cli {

int descrRewrite(const std::vector<std::string>&) {
    std::fputs("brennor-cli: descr-rewrite is not available yet\n", stderr);
    return 1;
}

int enums(const std::vector<std::string>&) {
    std::fputs("brennor-cli: enums is not available yet\n", stderr);
    return 1;
}

} // namespace brennor::cli
