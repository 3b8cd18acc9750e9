#pragma once

// Line and word cutting shared by the small readers and the line scans of the checks.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace kit::checks::detail {

// Walks the lines of a text: CR LF, CR or LF alone each end one. Numbers are 1-based.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}
    // False at the end of the text.
    bool next(std::string_view& line) {
        if (pos_ >= text_.size())
            return false;
        // The next LF and the next CR are searched by the C library and remembered, so that each byte is
        // searched once even in a file whose lines end in CR alone.
        if (nextLf_ < pos_ || nextLf_ == kUnknown)
            nextLf_ = find('\n');
        if (nextCr_ < pos_ || nextCr_ == kUnknown)
            nextCr_ = find('\r');
        const std::size_t end = std::min(nextLf_, nextCr_);
        line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (end < text_.size() && text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n')
            ++pos_;
        ++number_;
        return true;
    }
    int number() const { return number_; }

private:
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    // The position of the next c at or after pos_, or the text's size.
    std::size_t find(char c) const {
        const void* at = std::memchr(text_.data() + pos_, c, text_.size() - pos_);
        return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text_.data()) : text_.size();
    }
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t nextLf_ = kUnknown;
    std::size_t nextCr_ = kUnknown;
    int number_ = 0;
};

// The line up to its first ';'.
inline std::string_view withoutComment(std::string_view line) {
    return line.substr(0, line.find(';'));
}

inline bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// Blanks and tabs trimmed at both ends.
inline std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlankOrTab(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlankOrTab(text.back()))
        text.remove_suffix(1);
    return text;
}

inline bool isOneOf(char c, std::string_view separators) {
    for (char separator : separators)
        if (c == separator)
            return true;
    return false;
}

// The non-empty pieces of the text cut at any of the (few) separator characters.
inline void splitAt(std::string_view text, std::string_view separators,
                    std::vector<std::string_view>& words) {
    words.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isOneOf(text[i], separators)) {
            if (i > start)
                words.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
}

} // namespace kit::checks::detail
