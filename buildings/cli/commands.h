#pragma once

#include <string>

// Each command reads IN and writes OUT and returns the exit status: 0 success, 1 failure. Messages go to
// stderr.
namespace brennor::cli {

int rewrite(const std::string& in, const std::string& out);
int descrRewrite(const std::string& in, const std::string& out);
int enums(const std::string& in, const std::string& out);

} // namespace brennor::cli
