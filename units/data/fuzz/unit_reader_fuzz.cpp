// Any byte sequence must read as a unit data file. What the store writes from it must read again into the
// same units, with nothing left that is not kept, and write the same text: nothing drifts from store to
// store. When the first read kept everything, every field survives the store.
#include "ostrel/unit_reader.h"
#include "ostrel/unit_writer.h"

#include "unit_view.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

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
