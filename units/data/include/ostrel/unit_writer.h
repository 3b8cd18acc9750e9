#pragma once

#include "ostrel/unit_data.h"

#include <cstdint>
#include <string>

namespace ostrel {

struct WriteResult {
    bool ok = false;
    std::string path;              // the file written (or meant to be written)
    std::string error;             // why it failed, when !ok
    std::uint64_t contentHash = 0; // XXH3-64 of the bytes written, when ok
};

// How the store lays out the file it writes.
enum class StoreLayout {
    // The file as read: every line keeps its bytes unless the values it holds were edited; an edited line
    // is written in the writer's layout. A store without an edit is the header and then the input.
    AsRead,
    // The writer's full layout for every unit (also for data that was not read from a file).
    Canonical,
};

// The name the store writes to: the read path with ".OSTREL" appended (".OSTREL" alone when no file was
// read).
std::string outputPath(const std::string& readPath);

// The whole output file in the writer's full layout: the ten header lines, then one block per unit in
// collection order; CR LF breaks.
std::string unitFileText(const UnitData& data);

// The whole output file as the store writes it (StoreLayout::AsRead): the ten header lines, with the line
// break of the file's first line, then the file as read with only the edited lines laid out anew. Data not
// read from a file or text gives unitFileText(). Empty when the file read cannot be read again.
std::string storedUnitText(const UnitData& data);

// Writes the store's output to outputPath(readPath) through a temporary file in the same folder that is
// then renamed over the target, so a failed write leaves what was there. The file that was read is never
// touched; with StoreLayout::AsRead it is read again, and the store fails when it changed since it was read.
WriteResult writeUnitFile(const std::string& readPath, const UnitData& data,
                          StoreLayout layout = StoreLayout::AsRead);

// A float as the file holds it: 6 significant digits, shortest, general notation (1, 1.2, 0.5, 300,
// 1.23457e+06). Independent of the process locale.
std::string formatFloat(float value);

// The address of the project's help page, named in the header of every written file.
inline constexpr const char* kHelpPageAddress = "the Ostrel section of the modding kit's README.md";

} // namespace ostrel
