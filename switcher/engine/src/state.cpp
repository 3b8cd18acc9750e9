#include "lantrix/state.h"

#include "lantrix/path_resolver.h"

#include "kit/files.h"

#include <cctype>

namespace lantrix {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInstalledKey = "Installed=";
constexpr std::string_view kDirectoryKey = "Rome Directory=";

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Reads the characters up to the next CR or LF; nothing when the text stands at a line end or its end.
std::optional<std::string_view> takeLine(std::string_view text, std::size_t& pos) {
    std::size_t end = pos;
    while (end < text.size() && !isLineEnd(text[end])) {
        ++end;
    }
    if (end == pos) {
        return std::nullopt;
    }
    std::string_view line = text.substr(pos, end - pos);
    pos = end;
    return line;
}

void skipLineEnds(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && isLineEnd(text[pos])) {
        ++pos;
    }
}

// "%d": leading white space, an optional sign and digits; a line that is no number gives 0.
long long leadingNumber(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) {
        negative = line[i] == '-';
        ++i;
    }
    long long n = 0;
    for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
        n = n * 10 + (line[i] - '0');
        if (n > 1000000000) {
            break;
        }
    }
    return negative ? -n : n;
}

} // namespace

SwitcherState parseState(std::string_view text, const fs::path& gameFolder) {
    SwitcherState state;
    std::size_t pos = 0;
    // First line, after which all white space, line ends included, is skipped.
    if (std::optional<std::string_view> first = takeLine(text, pos)) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
            ++pos;
        }
        if (first->find(kInstalledKey) != std::string_view::npos) {
            // "Installed=" with nothing after it names no package.
            if (first->substr(0, kInstalledKey.size()) == kInstalledKey &&
                first->size() > kInstalledKey.size()) {
                state.installed.emplace_back(first->substr(kInstalledKey.size()));
            }
        } else {
            const long long count = leadingNumber(*first);
            for (long long i = 0; i < count; ++i) {
                // A count larger than the lines that follow must not swallow the executable line.
                if (text.substr(pos, kDirectoryKey.size()) == kDirectoryKey) {
                    break;
                }
                std::optional<std::string_view> line = takeLine(text, pos);
                if (!line) {
                    break;
                }
                skipLineEnds(text, pos);
                state.installed.emplace_back(*line);
            }
        }
    }
    if (text.substr(pos, kDirectoryKey.size()) == kDirectoryKey) {
        pos += kDirectoryKey.size();
        if (std::optional<std::string_view> value = takeLine(text, pos)) {
            state.gameExecutable = std::string(*value);
        }
    }
    if (!fs::path(state.gameExecutable).is_absolute()) {
        state.gameExecutable = gameFolderText(gameFolder) + state.gameExecutable;
    }
    return state;
}

SwitcherState readState(const fs::path& gameFolder) {
    // A missing, unreadable or folder switcher.ini leaves the defaults; the game-folder operations read it
    // themselves and report such a file.
    const kit::files::ReadResult read = kit::files::readWholeFile(gameFolder / kStateFileName);
    return read.ok ? parseState(read.bytes, gameFolder) : SwitcherState{};
}

std::string formatState(const SwitcherState& state) {
    std::string out = std::to_string(state.installed.size()) + "\r\r\n";
    for (const std::string& path : state.installed) {
        out += path;
        out += "\r\r\n";
    }
    out += kDirectoryKey;
    out += state.gameExecutable;
    out += "\r\n";
    return out;
}

bool writeState(const fs::path& gameFolder, const SwitcherState& state) {
    return kit::files::replaceFile(gameFolder / kStateFileName, formatState(state)).ok;
}

} // namespace lantrix
