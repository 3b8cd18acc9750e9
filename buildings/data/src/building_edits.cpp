/*
 * Edits the building model in steps that can be undone, reads, sets and scales single values of a
 * level by key, and works out which lines differ between two texts. recordEdit runs an edit and
 * returns a step with copies of the changed complexes; ModelEditHistory keeps such steps and puts
 * the copies back on undo and redo. Steps name complexes by index, so they fit only a model in the
 * state their neighbours left, and changes made outside the history upset that. setValue and
 * scaleValue write straight to the model and record nothing themselves, so a caller who wants undo
 * runs them inside recordEdit.
 */
#include "brennor/building_edits.h"

#include "brennor/building_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace brennor {

// --- Steps ----------------------------------------------------------------------------------------------

namespace {

ModelEdit::Selection selectionOf(const BuildingModel& model) {
    return {model.currentComplexIndex, model.currentLevelIndex, model.levelSelected};
}

// Sets the indexes without checking them, so the complexes they were taken with must be back in
// place first; undo, redo and a failed edit all call it last.
void select(BuildingModel& model, const ModelEdit::Selection& selection) {
    model.currentComplexIndex = selection.complex;
    model.currentLevelIndex = selection.level;
    model.levelSelected = selection.levelSelected;
}

// The sign is tested before the cast, since a negative index would turn into a huge unsigned one.
bool inside(const BuildingModel& model, Index index) {
    return index >= 0 && static_cast<std::size_t>(index) < model.complexes.size();
}

} // namespace

// A step that only moved the selection counts as nothing, so push() drops it.
bool ModelEdit::changesNothing() const {
    return complexes.empty() && hiddenResourcesBefore == hiddenResourcesAfter;
}

// The edit may change the current complex, the complexes in touched and the hidden resources, and
// may append complexes at the end. A change to another complex is neither recorded nor rolled
// back, so each one the edit will write to must be named in touched. Returns no step when the edit
// returns false.
std::optional<ModelEdit> recordEdit(BuildingModel& model, std::string what, const std::function<bool()>& edit,
                                    const std::vector<Index>& touched) {
    ModelEdit step;
    step.what = std::move(what);
    step.selectionBefore = selectionOf(model);
    step.hiddenResourcesBefore = model.hiddenResources;
    std::vector<Index> indexes;
    if (inside(model, model.currentComplexIndex))
        indexes.push_back(model.currentComplexIndex);
    // An index not yet in the model is passed over: a complex the edit appends has no earlier
    // state to copy and is found by its position afterwards.
    for (Index index : touched)
        if (inside(model, index))
            indexes.push_back(index);
    // The current complex may also stand in touched. Without removing duplicates it would be
    // copied twice and stored in the step as two changes.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    std::vector<Complex> before;
    before.reserve(indexes.size());
    for (Index index : indexes)
        before.push_back(model.complexes[static_cast<std::size_t>(index)]);
    // Marks the border between complexes that existed before the edit and those it appends.
    const std::size_t size = model.complexes.size();

    const bool done = edit();
    if (!done) {
        // Put back what the edit may have begun.
        model.complexes.resize(std::min(size, model.complexes.size()));
        for (std::size_t i = 0; i < indexes.size(); ++i)
            if (static_cast<std::size_t>(indexes[i]) < model.complexes.size())
                model.complexes[static_cast<std::size_t>(indexes[i])] = before[i];
        model.hiddenResources = step.hiddenResourcesBefore;
        select(model, step.selectionBefore);
        return std::nullopt;
    }
    // Copies were taken on suspicion; only complexes that really differ enter the step. With 2 and
    // 5 copied and only 5 changed, the step holds 5 alone.
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        const auto at = static_cast<std::size_t>(indexes[i]);
        if (at >= model.complexes.size() || model.complexes[at] == before[i])
            continue;
        step.complexes.push_back({indexes[i], std::move(before[i]), model.complexes[at]});
    }
    // An empty before marks an appended complex: undo erases it and redo inserts it again.
    for (std::size_t at = size; at < model.complexes.size(); ++at)
        step.complexes.push_back({static_cast<Index>(at), std::nullopt, model.complexes[at]});
    step.hiddenResourcesAfter = model.hiddenResources;
    step.selectionAfter = selectionOf(model);
    return step;
}

// Goes through the changes backwards because appended complexes stand last in ascending order.
// With 7 and 8 appended, 8 is erased first, so index 7 still points at the right complex.
void undoModelEdit(BuildingModel& model, const ModelEdit& step) {
    for (auto change = step.complexes.rbegin(); change != step.complexes.rend(); ++change) {
        const auto at = static_cast<std::size_t>(change->index);
        if (change->before) {
            if (at < model.complexes.size())
                model.complexes[at] = *change->before;
        } else if (at < model.complexes.size()) {
            model.complexes.erase(model.complexes.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    model.hiddenResources = step.hiddenResourcesBefore;
    select(model, step.selectionBefore);
}

// Goes forwards, the mirror of undo: each appended complex is inserted before the one that follows
// it, so every index is valid when its turn comes.
void redoModelEdit(BuildingModel& model, const ModelEdit& step) {
    for (const ModelEdit::ComplexChange& change : step.complexes) {
        const auto at = static_cast<std::size_t>(change.index);
        if (change.before) {
            if (at < model.complexes.size())
                model.complexes[at] = change.after;
        } else {
            model.complexes.insert(model.complexes.begin() +
                                       static_cast<std::ptrdiff_t>(std::min(at, model.complexes.size())),
                                   change.after);
        }
    }
    model.hiddenResources = step.hiddenResourcesAfter;
    select(model, step.selectionAfter);
}

// An emptied history counts as saved at position 0, so this belongs with a model that has no
// unsaved changes.
void ModelEditHistory::clear() {
    steps_.clear();
    at_ = 0;
    saved_ = 0;
}

// at_ is the number of steps now applied: those below it can be undone, those from it on can be
// redone. A step that changes nothing returns before the redo steps are dropped, so they survive
// it.
void ModelEditHistory::push(ModelEdit step) {
    if (step.changesNothing())
        return;
    steps_.resize(at_);
    // Say the model was saved at 3, then undone to 1. Two new steps would bring at_ to 3 again
    // with a different model, which would pass for the saved one if saved_ kept its value.
    if (saved_ > at_)
        saved_ = std::numeric_limits<std::size_t>::max(); // the saved state can no longer be reached
    steps_.push_back(std::move(step));
    ++at_;
}

bool ModelEditHistory::undo(BuildingModel& model) {
    if (!canUndo())
        return false;
    // at_ goes down first, as the last applied step is at at_ - 1; redo reads at at_ and then goes
    // up.
    undoModelEdit(model, steps_[--at_]);
    return true;
}

bool ModelEditHistory::redo(BuildingModel& model) {
    if (!canRedo())
        return false;
    redoModelEdit(model, steps_[at_++]);
    return true;
}

// --- Value edits ----------------------------------------------------------------------------------------

namespace {

constexpr std::array<std::string_view, 6> kSettlementLevels = {"village", "town",       "large_town",
                                                               "city",    "large_city", "huge_city"};

// The keyword a capability line begins with, by which KEY.N finds it.
std::string_view keywordOf(const Capability& capability) {
    // For these kinds the kind itself is the keyword; bonus and upgrade lines are told apart by
    // their name instead.
    if (capability.kind == kRecruit || capability.kind == kAgent || capability.kind == kUpgradeBodyguard)
        return capability.kind.view();
    if (capability.kind == kBonus || capability.kind == kUpgrade)
        return capability.name.view();
    // Other kinds give an empty keyword, which parseValueKey refuses, so no parsed key can reach
    // them.
    return {};
}

// A blank complex or level is treated like an index out of range, so callers need only test for
// null.
const Level* levelAt(const BuildingModel& model, Index complex, Index level) {
    if (complex < 0 || static_cast<std::size_t>(complex) >= model.complexes.size())
        return nullptr;
    const Complex& c = model.complexes[static_cast<std::size_t>(complex)];
    if (isBlank(c) || level < 0 || static_cast<std::size_t>(level) >= c.levels.size())
        return nullptr;
    const Level& l = c.levels[static_cast<std::size_t>(level)];
    return isBlank(l) ? nullptr : &l;
}

Level* levelAt(BuildingModel& model, Index complex, Index level) {
    // The cast to const picks the other overload; without it this function would call itself
    // without end. Casting const away again is sound because the caller's model is not const.
    return const_cast<Level*>(levelAt(static_cast<const BuildingModel&>(model), complex, level));
}

// The index of the capability line KEY.N names; none when the level has fewer such lines.
std::optional<std::size_t> capabilityIndex(const Level& level, const ValueKey& key) {
    int seen = 0;
    // seen goes up only on a line whose keyword matches, so the ordinal counts lines of that
    // keyword and not all capabilities. KEY.2 on lines A, KEY, B, KEY gives index 3.
    for (std::size_t i = 0; i < level.capabilities.size(); ++i)
        if (keywordOf(level.capabilities[i]) == key.keyword && ++seen == key.ordinal)
            return i;
    return std::nullopt;
}

// Accepts only a text that is a number from end to end: "12.5", "12 " and an empty text give none.
// Twelve characters at most keeps the value far inside long long.
std::optional<long long> wholeNumber(std::string_view text) {
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    long long value = 0;
    const char* first = text.data();
    // std::from_chars takes a minus sign but no plus, so the plus is stepped over here. A lone "+"
    // then leaves no digits and is refused.
    if (*first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

LevelEdit refused(std::string why) {
    LevelEdit edit;
    edit.refusal = std::move(why);
    return edit;
}

} // namespace

// Gives the form parseValueKey reads. A capability key always gets its number, even if it was
// typed without one.
std::string ValueKey::text() const {
    switch (kind) {
    case Kind::Cost:
        return "cost";
    case Kind::Construction:
        return "construction";
    case Kind::SettlementMin:
        return "settlement_min";
    case Kind::Capability:
        break;
    }
    return keyword + "." + std::to_string(ordinal);
}

// error may be null and is written only when the key is refused.
std::optional<ValueKey> parseValueKey(std::string_view text, std::string* error) {
    ValueKey key;
    if (text == "cost") {
        key.kind = ValueKey::Kind::Cost;
        return key;
    }
    if (text == "construction") {
        key.kind = ValueKey::Kind::Construction;
        return key;
    }
    if (text == "settlement_min") {
        key.kind = ValueKey::Kind::SettlementMin;
        return key;
    }
    key.kind = ValueKey::Kind::Capability;
    // The last point splits the text, so a keyword may hold points itself: "a.b.2" is the second
    // line of "a.b". Without a point the whole text is the keyword and the ordinal keeps its
    // default.
    const std::size_t dot = text.rfind('.');
    std::string_view keyword = text;
    if (dot != std::string_view::npos) {
        keyword = text.substr(0, dot);
        const std::string_view ordinal = text.substr(dot + 1);
        int n = 0;
        const auto [end, ec] = std::from_chars(ordinal.data(), ordinal.data() + ordinal.size(), n);
        // The end check refuses "x.2a", and n < 1 refuses "x.0" and "x.-1".
        if (ordinal.empty() || ec != std::errc() || end != ordinal.data() + ordinal.size() || n < 1) {
            if (error)
                *error = "\"" + std::string(text) + "\": the number after the point counts the lines from 1";
            return std::nullopt;
        }
        key.ordinal = n;
    }
    if (keyword.empty() || keyword.find_first_of(" \t{}\";=") != std::string_view::npos) {
        if (error)
            *error = "\"" + std::string(text) +
                     "\" names no value: cost, construction, settlement_min or KEY.N (a capability line)";
        return std::nullopt;
    }
    key.keyword = std::string(keyword);
    return key;
}

// No value can mean a missing level, an empty text or too few capability lines; scaleValue looks
// the level up again to tell the first from the others.
std::optional<std::string> valueAt(const BuildingModel& model, const ValueAddress& address) {
    const Level* level = levelAt(model, address.complex, address.level);
    if (!level)
        return std::nullopt;
    const auto some = [](const Text& text) -> std::optional<std::string> {
        if (text.empty())
            return std::nullopt;
        return text.str();
    };
    switch (address.key.kind) {
    case ValueKey::Kind::Cost:
        return some(level->cost);
    case ValueKey::Kind::Construction:
        return some(level->construction);
    case ValueKey::Kind::SettlementMin:
        return some(level->settlementMinimum);
    case ValueKey::Kind::Capability:
        break;
    }
    if (const std::optional<std::size_t> at = capabilityIndex(*level, address.key))
        return std::to_string(level->capabilities[*at].value);
    return std::nullopt;
}

// Every check comes before the write, so a refused value leaves the model as it was. Cost,
// construction and settlement_min can be set on a level that has none yet, while a capability line
// must already exist.
LevelEdit setValue(BuildingModel& model, const ValueAddress& address, std::string_view value) {
    Level* level = levelAt(model, address.complex, address.level);
    if (!level)
        return refused("There is no such level.");
    const std::string trimmed = trimBlanks(value);
    const std::string what = address.key.text();
    switch (address.key.kind) {
    case ValueKey::Kind::Cost:
    case ValueKey::Kind::Construction: {
        // The number is stored as std::to_string writes it, not as typed: "+0400" becomes "400".
        const std::optional<long long> number = wholeNumber(trimmed);
        if (!number || *number < 0)
            return refused(what + " takes a whole number of 0 or more, not \"" + trimmed + "\".");
        (address.key.kind == ValueKey::Kind::Cost ? level->cost : level->construction) =
            std::to_string(*number);
        break;
    }
    case ValueKey::Kind::SettlementMin:
        // The words must match exactly, in lower case and with underscores.
        if (std::find(kSettlementLevels.begin(), kSettlementLevels.end(), trimmed) == kSettlementLevels.end())
            return refused(
                "settlement_min takes village, town, large_town, city, large_city or huge_city, not \"" +
                trimmed + "\".");
        level->settlementMinimum = trimmed;
        break;
    case ValueKey::Kind::Capability: {
        const std::optional<std::size_t> at = capabilityIndex(*level, address.key);
        if (!at)
            return refused("The level " + level->name.str() + " has no capability line " + what + ".");
        // The model holds the value in 16 bits. Checking the range before the cast below keeps
        // 40000 from being stored as a different number.
        const std::optional<long long> number = wholeNumber(trimmed);
        if (!number || *number < std::numeric_limits<std::int16_t>::min() ||
            *number > std::numeric_limits<std::int16_t>::max())
            return refused(what + " takes a whole number from -32768 to 32767, not \"" + trimmed + "\".");
        level->capabilities[*at].value = static_cast<std::int16_t>(*number);
        break;
    }
    }
    LevelEdit done;
    done.ok = true;
    return done;
}

// Halves go up, towards the larger number, for negative values too: 5 x 0.5 = 2.5 gives 3, and -5
// x 0.5 = -2.5 gives -2.
std::optional<long long> scaledHalfUp(long long value, double factor) {
    const double product = static_cast<double>(value) * factor;
    // Catches an infinite or NaN factor, and keeps the product well inside what long long can
    // hold, since casting a double beyond that range is undefined.
    if (!std::isfinite(product) || std::fabs(product) > 1e15)
        return std::nullopt;
    // The product to a millionth first, so that 25 x 0.3 (7.4999999...) is the half it stands for.
    const double tidy = std::round(product * 1e6) / 1e6;
    return static_cast<long long>(std::floor(tidy + 0.5));
}

// Only a value that is already there can be scaled.
LevelEdit scaleValue(BuildingModel& model, const ValueAddress& address, double factor) {
    if (address.key.kind == ValueKey::Kind::SettlementMin)
        return refused("settlement_min is a word, not a number to scale.");
    const std::optional<std::string> now = valueAt(model, address);
    if (!now) {
        if (!levelAt(model, address.complex, address.level))
            return refused("There is no such level.");
        return refused("The level has no " + address.key.text() + " line to scale.");
    }
    // Cost and construction are kept as text from the file, so they may hold something other than
    // a number.
    const std::optional<long long> number = wholeNumber(*now);
    if (!number)
        return refused(address.key.text() + " holds " + *now + ", not a whole number.");
    const std::optional<long long> scaled = scaledHalfUp(*number, factor);
    if (!scaled)
        return refused(address.key.text() + " times that factor is not a number.");
    // Going through setValue applies its limits to the result: a capability of 30000 times 2 is
    // refused at 60000, and so is a cost that a negative factor takes below 0.
    return setValue(model, address, std::to_string(*scaled));
}

// --- Line changes ---------------------------------------------------------------------------------------

namespace {

// Both lists run in step, one entry per line, and view the text that was split, which must outlive
// them.
struct Lines {
    std::vector<std::string_view> withEnd; // compared
    std::vector<std::string_view> text;    // shown
};

// CR LF, a lone CR and a lone LF each end one line. "a\r\nb" gives "a\r\n" and "b" to compare, "a"
// and "b" to show. A line end at the very end adds no empty line after it.
Lines splitLines(std::string_view text) {
    Lines lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        std::size_t next = end;
        if (next < text.size())
            next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
        lines.withEnd.push_back(text.substr(at, next - at));
        lines.text.push_back(text.substr(at, end - at));
        at = next;
    }
    return lines;
}

} // namespace

// Lines are compared with their line ends, so a change from LF to CR LF alone counts as a change
// although the shown texts look equal. Removed lines carry their number in before, added ones
// their number in after, both from 1.
std::vector<LineChange> lineChanges(std::string_view before, std::string_view after) {
    const Lines a = splitLines(before);
    const Lines b = splitLines(after);
    std::size_t prefix = 0;
    while (prefix < a.withEnd.size() && prefix < b.withEnd.size() && a.withEnd[prefix] == b.withEnd[prefix])
        ++prefix;
    // The suffix may not reach into the prefix, or a line would be counted twice. For A A against
    // A the prefix is 1, the suffix stays 0, and one removed line remains.
    std::size_t suffix = 0;
    while (suffix < a.withEnd.size() - prefix && suffix < b.withEnd.size() - prefix &&
           a.withEnd[a.withEnd.size() - 1 - suffix] == b.withEnd[b.withEnd.size() - 1 - suffix])
        ++suffix;
    // n and m are the lengths of the differing middles; the search works in 0-based positions
    // there, and prefix is added back when the changes are built.
    const auto n = static_cast<long>(a.withEnd.size() - prefix - suffix);
    const auto m = static_cast<long>(b.withEnd.size() - prefix - suffix);
    const auto lineA = [&](long i) { return a.withEnd[prefix + static_cast<std::size_t>(i)]; };
    const auto lineB = [&](long j) { return b.withEnd[prefix + static_cast<std::size_t>(j)]; };

    // Myers' shortest edit script over the middle; the furthest reach of each diagonal is kept for every
    // step d, which is room d^2: past kMaxSteps the middle is shown as removed and added whole.
    constexpr long kMaxSteps = 1500;
    const long max = std::min(n + m, kMaxSteps);
    std::vector<std::vector<long>> trace;
    // v[offset + k] is the furthest x reached on diagonal k = x - y. The spare entry at each end
    // lets k - 1 and k + 1 be read at the outermost diagonals, and the zeros start step 0 at x =
    // 0.
    std::vector<long> v(static_cast<std::size_t>(2 * max + 3), 0);
    const long offset = max + 1;
    long found = -1;
    for (long d = 0; d <= max && found < 0; ++d) {
        // Diagonals of one step lie two apart, so the neighbours read here still hold the values
        // of step d - 1 while v is overwritten in place.
        for (long k = -d; k <= d; k += 2) {
            // Coming from k + 1 keeps x and adds a line of after; coming from k - 1 raises x and
            // removes a line of before. The neighbour that got further wins, and on a tie the
            // removal.
            long x = (k == -d || (k != d && v[static_cast<std::size_t>(offset + k - 1)] <
                                                v[static_cast<std::size_t>(offset + k + 1)]))
                         ? v[static_cast<std::size_t>(offset + k + 1)]
                         : v[static_cast<std::size_t>(offset + k - 1)] + 1;
            long y = x - k;
            while (x < n && y < m && lineA(x) == lineB(y)) {
                ++x;
                ++y;
            }
            v[static_cast<std::size_t>(offset + k)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
        // Keeps only diagonals -(d + 1) to d + 1, the ones the walk back from step d + 1 reads. At
        // the full 1500 steps that makes about 2.26 million entries in all.
        trace.emplace_back(v.begin() + offset - d - 1, v.begin() + offset + d + 2);
    }

    // The script from its end back to its start: each step is one removed or one added line; a run of
    // equal lines between steps ends a group, and each group lists its removed lines before its added ones,
    // as a unified diff does.
    struct Step {
        bool same = false; // an equal line (or several) stood here
        bool removed = false;
        long line = 0; // 0-based, in the middle
    };
    std::vector<Step> steps;
    if (found < 0) {
        // Steps are collected from the end backwards and reversed later, so the added lines go in
        // first to come out after the removed ones.
        for (long j = m; j-- > 0;)
            steps.push_back({false, false, j});
        for (long i = n; i-- > 0;)
            steps.push_back({false, true, i});
    } else {
        long x = n;
        long y = m;
        for (long d = found; d > 0; --d) {
            const std::vector<long>& prev = trace[static_cast<std::size_t>(d - 1)];
            // prev holds the diagonals -d .. d of step d - 1 (those outside -(d-1) .. d-1 untouched).
            const auto reach = [&](long k) { return prev[static_cast<std::size_t>(k + d)]; };
            const long k = x - y;
            // Must be the same choice as in the forward search, on the same values, or the walk
            // back leaves the path that was found.
            const bool down = k == -d || (k != d && reach(k - 1) < reach(k + 1));
            const long prevK = down ? k + 1 : k - 1;
            const long prevX = reach(prevK);
            // x beyond the point where the step landed means equal lines followed it. One marker
            // for the whole run is enough to split the groups.
            if (x > prevX + (down ? 0 : 1))
                steps.push_back({true, false, 0});
            while (x > prevX + (down ? 0 : 1)) {
                --x;
                --y;
            }
            if (down)
                steps.push_back({false, false, --y});
            else
                steps.push_back({false, true, --x});
        }
    }
    std::reverse(steps.begin(), steps.end());
    // Removed lines go straight into changes while added ones wait in adds until the group ends.
    // For A B C against A X C the result is removed 2 "B", then added 2 "X".
    std::vector<LineChange> changes;
    std::vector<LineChange> adds;
    const auto endGroup = [&] {
        changes.insert(changes.end(), adds.begin(), adds.end());
        adds.clear();
    };
    for (const Step& step : steps) {
        if (step.same) {
            endGroup();
            continue;
        }
        const auto at = prefix + static_cast<std::size_t>(step.line);
        if (step.removed)
            changes.push_back({LineChange::Kind::Removed, static_cast<int>(at + 1), std::string(a.text[at])});
        else
            adds.push_back({LineChange::Kind::Added, static_cast<int>(at + 1), std::string(b.text[at])});
    }
    // The last group has no equal lines after it to close it, so its added lines would be lost
    // without this call.
    endGroup();
    return changes;
}

namespace detail {
std::vector<LineChange> changedLinesOfSave(BuildingModel& model);
}

std::vector<LineChange> changedLinesOfSave(BuildingModel& model) {
    return detail::changedLinesOfSave(model);
}

} // namespace brennor
