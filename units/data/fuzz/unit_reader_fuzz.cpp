// Any byte sequence must read as a unit data file. The store without an edit gives the input back after its
// header; a sequence of value edits (picked by the input's last bytes) changes the lines of those values
// and no other. What the full layout writes from it must read again into the same units, with nothing left
// that is not kept, and write the same text: nothing drifts from store to store. When the first read kept
// everything, every field survives the store.
#include "ostrel/unit_reader.h"
#include "ostrel/unit_writer.h"

#include "unit_view.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The lines of a text, each with its break.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            end = text.size();
        } else {
            end += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
        }
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

std::string_view keyOf(std::string_view line) {
    if (line.empty() || line[0] == ' ' || line[0] == '\t' || line[0] == ';') {
        return {};
    }
    return line.substr(0, line.find_first_of(" \t;\r\n"));
}

// One-line values a sequence of edits changes: the key of its line and the field.
struct FuzzEdit {
    const char* key;
    std::int32_t* (*field)(ostrel::UnitRecord&);
};
const FuzzEdit kEdits[] = {
    {"stat_heat", [](ostrel::UnitRecord& u) { return &u.heat; }},
    {"stat_cost", [](ostrel::UnitRecord& u) { return &u.cost[1]; }},
    {"stat_health", [](ostrel::UnitRecord& u) { return &u.healthSoldier; }},
    {"stat_charge_dist", [](ostrel::UnitRecord& u) { return &u.chargeDist; }},
    {"stat_mental", [](ostrel::UnitRecord& u) { return &u.morale; }},
};

// Edits values of units whose block has exactly one line of the value's key (and no rebalanced block),
// then checks that the stored text differs from the input in those lines only.
void editsChangeOnlyTheirLines(std::string_view text, ostrel::UnitData& data) {
    if (data.units.empty() || text.size() < 4) {
        return;
    }
    const std::string_view content =
        text.substr(std::min<std::size_t>(data.source.contentStart, text.size()));
    std::vector<std::pair<std::size_t, std::string_view>> edited; // (byte offset of the line in text, key)
    for (std::size_t i = 0; i < 3; ++i) {
        const auto pick = static_cast<unsigned char>(text[text.size() - 1 - i]);
        const std::int32_t unit = static_cast<std::int32_t>(pick % static_cast<unsigned>(data.units.size()));
        const FuzzEdit& edit = kEdits[pick % std::size(kEdits)];
        const ostrel::UnitSpan& span = data.source.spans[static_cast<std::size_t>(unit)];
        const std::string_view block = text.substr(span.start, span.end - span.start);
        std::size_t count = 0;
        std::size_t offset = 0;
        std::size_t at = span.start;
        for (std::string_view line : linesOf(block)) {
            if (keyOf(line) == edit.key) {
                ++count;
                offset = at;
            }
            if (keyOf(line) == "rebalance_statblock") {
                count = 2;
            }
            at += line.size();
        }
        ostrel::UnitRecord& record = data.units.at(unit);
        if (count != 1 || *edit.field(record) == 1000000) {
            continue;
        }
        *edit.field(record) = 1000000; // a value the line cannot have held: the line changes
        edited.emplace_back(offset, edit.key);
    }
    const std::string stored = ostrel::storedUnitText(data);
    const std::vector<std::string_view> before = linesOf(content);
    std::vector<std::string_view> after = linesOf(stored);
    if (after.size() < before.size()) {
        std::abort();
    }
    after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(after.size() - before.size()));
    std::size_t at = static_cast<std::size_t>(content.data() - text.data());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const bool editedLine =
            std::any_of(edited.begin(), edited.end(), [at](const auto& e) { return e.first == at; });
        if (editedLine) {
            if (after[i] == before[i] || keyOf(after[i]) != keyOf(before[i])) {
                std::abort(); // the edited line is laid out anew, with its key
            }
        } else if (after[i] != before[i]) {
            std::abort(); // every other line keeps its bytes
        }
        at += before[i].size();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    ostrel::UnitData data;
    const ostrel::ReadResult first = ostrel::readUnitText(text, data);
    if (!first.ok || first.notKept.size() > ostrel::ReadResult::kNotKeptListed) {
        std::abort();
    }
    // The store without an edit gives the input back after its header (less a byte-order mark and an
    // earlier store's header, which the reader puts aside).
    const std::string stored = ostrel::storedUnitText(data);
    const std::string_view content =
        text.substr(std::min<std::size_t>(data.source.contentStart, text.size()));
    if (stored.size() < content.size() ||
        std::string_view(stored).substr(stored.size() - content.size()) != content) {
        std::abort();
    }
    const std::string written = ostrel::unitFileText(data);
    {
        ostrel::UnitData edited;
        ostrel::readUnitText(text, edited);
        editsChangeOnlyTheirLines(text, edited);
    }

    ostrel::UnitData again;
    const ostrel::ReadResult second = ostrel::readUnitText(written, again);
    if (again.units.size() != data.units.size()) {
        std::abort(); // every unit written must read back as a unit
    }
    if (second.notKeptLines() != 0) {
        std::abort(); // a written file holds only what reads back as written
    }
    if (ostrel::unitFileText(again) != written) {
        std::abort();
    }
    if (first.notKeptLines() == 0) {
        for (std::int32_t i = 0; i < data.units.size(); ++i) {
            if (ostrel::testing::viewUnit(data.units.at(i), data.lists, true) !=
                ostrel::testing::viewUnit(again.units.at(i), again.lists, true)) {
                std::abort();
            }
        }
    }
    return 0;
}
