// Any byte sequence must read as a unit data file, and what the store writes from it must read again
// into the same units and write the same text.
#include "ostrel/fill_steps.h"
#include "ostrel/unit_reader.h"
#include "ostrel/unit_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    ostrel::UnitData data;
    if (!ostrel::read_unit_text(text, data).ok) {
        std::abort();
    }
    (void)ostrel::fill_steps(data);
    const std::string written = ostrel::unit_file_text(data);

    ostrel::UnitData again;
    ostrel::read_unit_text(written, again);
    if (again.units.size() != data.units.size()) {
        std::abort(); // every unit written must read back as a unit
    }
    // Once written, a collection writes the same text again: nothing drifts from store to store.
    if (ostrel::unit_file_text(again) != written) {
        std::abort();
    }
    return 0;
}
