#pragma once

#include <string>
#include <vector>

// Each command takes the words after its name and returns the exit status: 0 success, 1 failure,
// 2 wrong usage. Messages go to stderr.
namespace brennor::cli {

int rewrite(const std::vector<std::string>& args);      // rewrite IN OUT
int descrRewrite(const std::vector<std::string>& args); // descr-rewrite IN OUT
int enums(const std::vector<std::string>& args);        // enums IN OUT

} // namespace brennor::cli
