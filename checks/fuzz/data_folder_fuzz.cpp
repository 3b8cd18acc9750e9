// A whole data folder from any bytes: the input is cut at each byte 0x1E into the data files below, in this
// order, which are written into a folder of their own and checked. Every finding must name a file of the
// folder and a line within it (0 only for a finding about the whole file); a finding that quotes names must
// have the words of one of them on its line (or, in the building file, stand on its level's or building's
// line, where the checks put a finding whose own line the line scan did not find); and the report's JSON
// form must parse. Nothing may throw,
// crash or hang.
#include "kit/checks.h"
#include "kit/report_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kFiles[] = {
    "export_descr_buildings.txt",
    "export_descr_unit.txt",
    "descr_sm_factions.txt",
    "text/export_buildings.txt",
    "text/export_units.txt",
    "descr_cultures.txt",
    "descr_mount.txt",
    "descr_model_battle.txt",
    "descr_mercenaries.txt",
    "descr_rebel_factions.txt",
    "world/maps/campaign/imperial_campaign/descr_strat.txt",
    "world/maps/campaign/imperial_campaign/descr_mercenaries.txt",
};

const fs::path& folder() {
    static const fs::path path = [] {
        std::string name = (fs::temp_directory_path() / "kit_checks_fuzz_XXXXXX").string();
        if (!::mkdtemp(name.data()))
            std::abort();
        return fs::path(name);
    }();
    return path;
}

std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

// The words of the text, cut at blanks, tabs, commas and '|' (the building reader's blank).
std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || std::string_view(" \t,|").find(text[i]) != std::string_view::npos) {
            if (i > start)
                words.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return words;
}

bool wordsStandOn(std::string_view name, const std::string& line) {
    for (std::string_view word : wordsOf(name))
        if (line.find(word) == std::string::npos)
            return false;
    return true;
}

// A `building` line, or a line whose first word a `levels` line of the building file declares.
bool isBuildingOrLevelLine(const std::string& buildingFile, const std::string& line) {
    const std::string code = line.substr(0, line.find(';'));
    const std::vector<std::string_view> words = wordsOf(code);
    if (words.empty())
        return false;
    if (words[0] == "building")
        return true;
    for (const std::string& other : linesOf(buildingFile)) {
        const std::string otherCode = other.substr(0, other.find(';'));
        const std::vector<std::string_view> declared = wordsOf(otherCode);
        if (!declared.empty() && declared[0] == "levels" &&
            std::find(declared.begin() + 1, declared.end(), words[0]) != declared.end())
            return true;
    }
    return false;
}

[[noreturn]] void fail(const kit::checks::Finding& finding, const char* why) {
    std::fprintf(stderr, "%s: %s\n", why, kit::checks::formatFinding(finding).c_str());
    std::abort();
}

void check(const kit::checks::Finding& finding, const std::vector<std::string>& paths,
           const std::vector<std::string>& contents) {
    std::size_t file = 0;
    while (file < paths.size() && paths[file] != finding.file)
        ++file;
    if (file == paths.size())
        fail(finding, "a finding about a file that is not there");
    if (finding.line == 0)
        return;
    const std::vector<std::string> lines = linesOf(contents[file]);
    if (finding.line < 0 || static_cast<std::size_t>(finding.line) > lines.size())
        fail(finding, "a line beyond the file");
    const std::string& line = lines[static_cast<std::size_t>(finding.line) - 1];
    // The names a message quotes ("unit \"a\" rides \"b\""): one of them stands on the line. Names the
    // message makes up ({TAG} keys, file names) are not quoted.
    bool quoted = false;
    bool found = false;
    for (std::size_t open = finding.message.find('"'); open != std::string::npos;) {
        const std::size_t close = finding.message.find('"', open + 1);
        if (close == std::string::npos)
            break;
        quoted = true;
        found =
            found || wordsStandOn(std::string_view(finding.message).substr(open + 1, close - open - 1), line);
        open = finding.message.find('"', close + 1);
    }
    // Where the line scan of the building file reads a malformed block otherwise than the building reader,
    // a finding stands on the line of its level's header or of its building, as the checks promise.
    if (quoted && !found && finding.id != "unread-line" &&
        !(file == 0 && isBuildingOrLevelLine(contents[0], line)))
        fail(finding, "none of the names the finding quotes stands on its line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::error_code ec;
    fs::remove_all(folder(), ec);
    fs::create_directories(folder() / "text");
    fs::create_directories(folder() / "world/maps/campaign/imperial_campaign");
    std::vector<std::string> paths;
    std::vector<std::string> contents;
    std::size_t start = 0;
    for (const char* name : kFiles) {
        if (start > input.size())
            break;
        std::size_t end = input.find('\x1e', start);
        if (end == std::string_view::npos)
            end = input.size();
        const fs::path path = folder() / name;
        std::ofstream(path, std::ios::binary) << input.substr(start, end - start);
        paths.push_back(path.string());
        contents.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    const kit::checks::Report report = kit::checks::checkDataFolder(folder());
    if (!report.folderReadable)
        std::abort();
    // Text files are read as the game reads them: a key of the descriptions files is no line of ours.
    for (const kit::checks::Finding& finding : report.findings)
        check(finding, paths, contents);
    const nlohmann::json json = nlohmann::json::parse(kit::checks::reportJson(folder().string(), report));
    if (json["findings"].size() != report.findings.size())
        std::abort();
    return 0;
}
