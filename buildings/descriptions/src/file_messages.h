#pragma once

#include <string>

namespace brennor::descriptions_detail {

// kit::files says "cannot write PATH: REASON"; the page shows the text as a sentence of its own.
inline std::string sentenceOf(std::string error) {
    if (!error.empty() && error.front() >= 'a' && error.front() <= 'z')
        error.front() = static_cast<char>(error.front() - 'a' + 'A');
    if (!error.empty() && error.back() != '.')
        error.push_back('.');
    return error;
}

} // namespace brennor::descriptions_detail
