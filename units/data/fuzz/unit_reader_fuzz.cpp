// Any byte sequence must read as a unit data file. What the store writes from it must read again into the
// same units, with nothing left that is not kept, and write the same text: nothing drifts from store to
// store. When the first read kept everything, every field survives the store.
#include "ostrel/unit_reader.h"
#include "ostrel/unit_writer.h"

#include "unit_view.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    ostrel::UnitData data;
    const ostrel::ReadResult first = ostrel::read_unit_text(text, data);
    if (!first.ok || first.not_kept.size() > ostrel::ReadResult::not_kept_listed) {
        std::abort();
    }
    const std::string written = ostrel::unit_file_text(data);

    ostrel::UnitData again;
    const ostrel::ReadResult second = ostrel::read_unit_text(written, again);
    if (again.units.size() != data.units.size()) {
        std::abort(); // every unit written must read back as a unit
    }
    if (second.not_kept_lines() != 0) {
        std::abort(); // a written file holds only what reads back as written
    }
    if (ostrel::unit_file_text(again) != written) {
        std::abort();
    }
    if (first.not_kept_lines() == 0) {
        for (std::int32_t i = 0; i < data.units.size(); ++i) {
            if (ostrel::testing::view_unit(data.units.at(i), data.lists, true) !=
                ostrel::testing::view_unit(again.units.at(i), again.lists, true)) {
                std::abort();
            }
        }
    }
    return 0;
}
