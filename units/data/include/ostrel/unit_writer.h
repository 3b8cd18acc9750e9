#pragma once

#include "ostrel/unit_data.h"

#include <string>

namespace ostrel {

struct WriteResult {
    bool ok = false;
    std::string path;  // the file written (or meant to be written)
    std::string error; // why it failed, when !ok
};

// The name the store writes to: the read path with ".OSTREL" appended (".OSTREL" alone when no file was
// read).
std::string outputPath(const std::string& readPath);

// The whole output file: the ten header lines, then one block per unit in collection order; CR LF breaks.
std::string unitFileText(const UnitData& data);

// Writes unitFileText() to outputPath(readPath) through a temporary file in the same folder that is then
// renamed over the target, so a failed write leaves what was there. The file that was read is never touched.
WriteResult writeUnitFile(const std::string& readPath, const UnitData& data);

// A float as the file holds it: 6 significant digits, shortest, general notation (1, 1.2, 0.5, 300,
// 1.23457e+06). Independent of the process locale.
std::string formatFloat(float value);

// The address of the project's help page, named in the header of every written file.
inline constexpr const char* kHelpPageAddress = "the Ostrel section of the modding kit's README.md";

} // namespace ostrel
