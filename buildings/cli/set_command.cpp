// brennor-cli set: the value edits of the editor (brennor/building_edits.h) on the levels the options name,
// saved as Save saves (only the lines that changed).
#include "commands.h"

#include "brennor/building_edits.h"
#include "brennor/building_model.h"
#include "brennor/building_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace brennor::cli {

namespace {

// One parsed --set or --scale, applied in turn to each level chosen. The flag scale decides which
// field counts: scaleValue is given factor, setValue is given value. For a scale, value still
// holds the text that factor was read from.
struct Change {
    ValueKey key;
    bool scale = false;
    std::string value; // KEY=VALUE
    double factor = 1; // KEY=FACTOR
};

// KEY=VALUE or KEY=FACTOR; none (with the message said) when it is neither.
std::optional<Change> parseChange(const std::string& text, bool scale) {
    // The first equals sign splits the text, so a later one belongs to the value: "cost=a=b" gives
    // the key cost and the value "a=b".
    const std::size_t equals = text.find('=');
    const char* option = scale ? "--scale" : "--set";
    if (equals == std::string::npos) {
        std::fprintf(stderr, "brennor-cli: %s %s: KEY=%s expected\n", option, text.c_str(),
                     scale ? "FACTOR" : "VALUE");
        return std::nullopt;
    }
    std::string error;
    const std::optional<ValueKey> key = parseValueKey(text.substr(0, equals), &error);
    if (!key) {
        std::fprintf(stderr, "brennor-cli: %s %s: %s\n", option, text.c_str(), error.c_str());
        return std::nullopt;
    }
    Change change;
    change.key = *key;
    change.scale = scale;
    change.value = text.substr(equals + 1);
    if (scale) {
        // from_chars ignores the locale and stops at the first character it cannot use, so the end
        // pointer has to be compared with last: "0.5x" parses as 0.5 but is refused. It also
        // accepts "inf" and "nan", which the isfinite test turns away. A factor of 0 is allowed.
        const char* first = change.value.data();
        const char* last = first + change.value.size();
        const auto [end, ec] = std::from_chars(first, last, change.factor);
        if (change.value.empty() || ec != std::errc() || end != last || !std::isfinite(change.factor) ||
            change.factor < 0) {
            std::fprintf(stderr, "brennor-cli: --scale %s: the factor is a number of 0 or more\n",
                         text.c_str());
            return std::nullopt;
        }
    }
    return change;
}

} // namespace

int set(const std::string& in, const std::string& out, const SetRequest& request) {
    // --level and --building together count as one selector, since they narrow each other. The sum
    // is 0 when nothing was named and 2 when --all-levels is mixed with a name; both are wrong
    // usage.
    const int selectors =
        (request.allLevels ? 1 : 0) + (!request.level.empty() || !request.building.empty() ? 1 : 0);
    if (selectors != 1 || (request.allLevels && (!request.level.empty() || !request.building.empty()))) {
        std::fprintf(stderr, "brennor-cli: set needs --level NAME, --building NAME (both: that level of that "
                             "building) or --all-levels\n");
        return 2;
    }
    if (request.sets.empty() && request.scales.empty()) {
        std::fprintf(stderr, "brennor-cli: set needs at least one --set KEY=VALUE or --scale KEY=FACTOR\n");
        return 2;
    }
    // All changes are parsed before the file is opened, so a malformed one returns 2 with nothing
    // read. Sets come before scales whatever their order on the command line: --scale cost=2 --set
    // cost=100 first sets 100 and then doubles it to 200.
    std::vector<Change> changes;
    for (const std::string& text : request.sets) {
        std::optional<Change> change = parseChange(text, false);
        if (!change)
            return 2;
        changes.push_back(std::move(*change));
    }
    for (const std::string& text : request.scales) {
        std::optional<Change> change = parseChange(text, true);
        if (!change)
            return 2;
        changes.push_back(std::move(*change));
    }

    BuildingModel model;
    if (!readForSave(in, model))
        return 1;

    // The levels the options name.
    std::vector<std::pair<Index, Index>> levels;
    // Runs parallel to levels, entry for entry, and serves the message about an ambiguous level
    // name.
    std::vector<std::string> buildingsOfLevel;
    // Starts true when no building was asked for. It is tracked apart from levels so that an
    // unknown building gets its own message, instead of one about a missing level.
    bool buildingFound = request.building.empty();
    forEachLiveLevel(model, [&](Index c, Index l, const Complex& complex, const Level& level) {
        const bool building = request.building.empty() || complex.name == request.building;
        buildingFound = buildingFound || building;
        if (request.allLevels || (building && (request.level.empty() || level.name == request.level))) {
            levels.emplace_back(c, l);
            buildingsOfLevel.push_back(complex.name.str());
        }
    });
    if (!buildingFound) {
        std::fprintf(stderr, "brennor-cli: %s has no building %s\n", in.c_str(), request.building.c_str());
        return 1;
    }
    if (levels.empty()) {
        std::fprintf(stderr, "brennor-cli: %s has no level %s%s%s\n", in.c_str(), request.level.c_str(),
                     request.building.empty() ? "" : " in building ", request.building.c_str());
        return 1;
    }
    // A bare level name has to pick out one level. The size test also guarantees that entries 0
    // and 1 exist for the message. With --building given, this check does not apply.
    if (!request.level.empty() && request.building.empty() && levels.size() > 1) {
        std::fprintf(stderr,
                     "brennor-cli: the level name %s stands in more than one building (%s, %s): name the "
                     "building with --building\n",
                     request.level.c_str(), buildingsOfLevel[0].c_str(), buildingsOfLevel[1].c_str());
        return 1;
    }

    // A level named one by one must have each line; the bulk forms pass over levels without it.
    const bool bulk = request.allLevels || request.level.empty();
    int changed = 0;
    // Counts pairs of level and change, not levels: two levels that both lack recruit.1 and
    // law_bonus.1 add 4.
    int skipped = 0;
    for (const auto& [c, l] : levels) {
        const Complex& complex = model.complexes[static_cast<std::size_t>(c)];
        const std::string where = "building " + complex.name.str() + " level " +
                                  complex.levels[static_cast<std::size_t>(l)].name.str();
        for (const Change& change : changes) {
            const ValueAddress address{c, l, change.key};
            const std::optional<std::string> before = valueAt(model, address);
            // Setting a key that is not a capability goes on to setValue even where the level has
            // no value yet. A scale needs an old value to multiply, and a capability key needs its
            // line, so without one these are passed over in bulk and left to the engine to refuse
            // for a single level.
            const bool settable = change.key.kind != ValueKey::Kind::Capability && !change.scale;
            if (!before && !settable && bulk) {
                ++skipped;
                continue;
            }
            const LevelEdit edit = change.scale ? scaleValue(model, address, change.factor)
                                                : setValue(model, address, change.value);
            // Edits made so far exist only in the model, so returning here leaves OUT untouched
            // even when earlier changes have already been listed on stdout.
            if (!edit) {
                std::fprintf(stderr, "brennor-cli: %s: %s\n", where.c_str(), edit.refusal.c_str());
                std::fprintf(stderr, "nothing was written\n");
                return 1;
            }
            // Read back from the model, so the list shows the stored result and not the request:
            // cost 805 scaled by 0.5 is listed as 403. A value that comes out the same, such as 0
            // times 2, is neither listed nor counted.
            const std::string after = valueAt(model, address).value_or("");
            if (before.value_or("") == after)
                continue;
            ++changed;
            std::printf("%s: %s %s -> %s\n", where.c_str(), change.key.text().c_str(),
                        before ? before->c_str() : "(none)", after.c_str());
        }
    }
    // The same trim as in rewrite, done just before saving so that both commands treat the hidden
    // resources alike.
    model.hiddenResources = trimBlanks(model.hiddenResources);
    const WriteResult written = writeBuildingDataFile(out, model);
    if (!written) {
        std::fprintf(stderr, "brennor-cli: %s\n", written.error.c_str());
        return 1;
    }
    std::printf("%d value%s changed", changed, changed == 1 ? "" : "s");
    if (skipped > 0)
        std::printf(", %d passed over (the level has no such line)", skipped);
    std::printf("\n");
    return 0;
}

} // namespace brennor::cli
