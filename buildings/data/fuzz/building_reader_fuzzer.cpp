// Any bytes must read without a crash or a hang, in time and memory linear in their size; a save without an
// edit gives the bytes back as they were; a sequence of value edits picked by the bytes changes only the
// lines that hold those values (the first save checked); and the canonical rewrite settles: read, write,
// read, write gives the same bytes from the second write on.
#include "brennor/building_edits.h"
#include "brennor/building_reader.h"
#include "brennor/building_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::string rewrite(std::string_view bytes, brennor::ReadResult& result) {
    brennor::BuildingModel model;
    result = brennor::readBuildingData(bytes, model);
    return brennor::writeBuildingData(model);
}

// Value edits picked by the bytes: cost, construction or a capability line's number of some live levels.
// Each changed line must be a line that holds the value set (its keyword on it), each edit changes one line
// at most, and a save of what was saved gives it back.
void checkEdits(std::string_view bytes) {
    brennor::BuildingModel model;
    if (!brennor::readBuildingData(bytes, model).complete())
        return;
    std::vector<std::pair<brennor::Index, brennor::Index>> levels;
    brennor::forEachLiveLevel(model, [&](brennor::Index c, brennor::Index l, const brennor::Complex&,
                                         const brennor::Level&) { levels.emplace_back(c, l); });
    if (levels.empty())
        return;
    std::vector<std::string> keywords;
    std::vector<std::pair<brennor::ValueAddress, std::string>> done;
    std::size_t edits = 0;
    for (std::size_t i = 0; i < bytes.size() && edits < 8; i += 7) {
        const auto pick = static_cast<unsigned char>(bytes[i]);
        const auto [c, l] = levels[pick % levels.size()];
        const char* key = pick % 3 == 0 ? "cost" : pick % 3 == 1 ? "construction" : "recruit.1";
        brennor::ValueAddress at{c, l, *brennor::parseValueKey(key)};
        const std::optional<std::string> was = brennor::valueAt(model, at);
        if (!was)
            continue; // a line the level does not have: a value set there would be a new line
        if (!brennor::setValue(model, at, std::to_string(pick + 1000)).ok)
            continue;
        done.emplace_back(at, std::to_string(pick + 1000));
        keywords.push_back(pick % 3 == 2 ? "recruit" : key);
        ++edits;
    }
    const std::string saved = brennor::saveBuildingData(model);
    std::size_t removed = 0;
    for (const brennor::LineChange& change : brennor::lineChanges(bytes, saved)) {
        if (change.kind == brennor::LineChange::Kind::Added)
            continue; // an edited line is written in the editor's layout, which may take several lines
        bool named = false;
        for (const std::string& keyword : keywords)
            named = named || change.text.find(keyword) != std::string::npos;
        if (!named)
            __builtin_trap(); // a line no edit names was changed
        removed += change.kind == brennor::LineChange::Kind::Removed;
    }
    if (removed > edits)
        __builtin_trap();
    brennor::BuildingModel again;
    if (!brennor::readBuildingData(saved, again).complete() || brennor::saveBuildingData(again) != saved)
        __builtin_trap();
    // What was saved reads back as the edits left it (the last edit of a place wins).
    if (again.complexes.size() == model.complexes.size())
        for (const auto& [at, value] : done)
            if (brennor::valueAt(again, at) != brennor::valueAt(model, at))
                __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        brennor::BuildingModel model;
        // (UTF-16 beyond 8 bits is not opened: there is nothing to save then.)
        if (brennor::readBuildingData(bytes, model).opened && brennor::saveBuildingData(model) != bytes)
            __builtin_trap(); // a save without an edit must give the file back
    }
    checkEdits(bytes);
    brennor::ReadResult result;
    const std::string first = rewrite(bytes, result);
    if (result.stopped && (result.stopLineNumber < 1 || result.stopLine.size() > size))
        __builtin_trap();
    if (result.notKept.size() > static_cast<std::size_t>(brennor::ReadResult::kMaxNotKeptListed) ||
        result.notKeptCount < static_cast<int>(result.notKept.size()) ||
        result.remarks.size() > static_cast<std::size_t>(brennor::ReadResult::kMaxRemarksListed) ||
        result.remarkCount < static_cast<int>(result.remarks.size()))
        __builtin_trap();
    // Every input line is written once, and each line can give at most one level block of the writer's
    // layout (some 330 bytes) or a building's frame: the output grows with the input, never faster.
    if (first.size() > 512 * (size + 1))
        __builtin_trap();
    if (result.stopped)
        return 0; // what was read is not the whole file: its rewrite is not meant to settle
    brennor::ReadResult again;
    const std::string second = rewrite(first, again);
    if (again.stopped || second.size() > 2 * first.size() + 1024)
        __builtin_trap();
    const std::string third = rewrite(second, again);
    if (third != second)
        __builtin_trap();
    return 0;
}
