#pragma once

#include "ostrel/unit_data.h"

#include <cstdint>
#include <string>

namespace ostrel {

enum class WriteProblem : std::uint8_t {
    None,
    CannotWrite,   // the output could not be written
    SourceChanged, // the file read changed since it was read: it is not stored into
};

struct WriteResult {
    bool ok = false;
    WriteProblem problem = WriteProblem::None;
    std::string sourcePath;        // the file read, for SourceChanged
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

// What lies at outputPath(readPath) before a store replaces it.
enum class OutputState {
    Absent,         // nothing: the store makes it
    AsRead,         // a store without an edit of the file as read: nothing of earlier work is in it
    SameAsStore,    // exactly what this store would write
    WrittenThisRun, // what this run's last store wrote (its WriteResult::contentHash)
    Differs,        // anything else: earlier work the store would replace
    Unreadable,     // it cannot be read (see `error`)
};
struct OutputCheck {
    OutputState state = OutputState::Absent;
    std::string error;
};

// Looks at the output file before a store: the store replaces it unasked only when it is Absent, AsRead,
// SameAsStore or WrittenThisRun (`lastWrittenHash`: the contentHash of this run's last store, 0 for none).
OutputCheck checkOutput(const std::string& readPath, const UnitData& data, std::uint64_t lastWrittenHash = 0);

// Whether a store may replace what the check found without asking.
inline bool mayReplaceUnasked(OutputState state) {
    return state == OutputState::Absent || state == OutputState::AsRead ||
           state == OutputState::SameAsStore || state == OutputState::WrittenThisRun;
}

// Copies the output file to `<name>.OSTREL.bak` (replacing an earlier copy), before it is replaced.
WriteResult backupOutput(const std::string& readPath);

// A float as the file holds it: 6 significant digits, shortest, general notation (1, 1.2, 0.5, 300,
// 1.23457e+06). Independent of the process locale.
std::string formatFloat(float value);

// The address of the project's help page, named in the header of every written file.
inline constexpr const char* kHelpPageAddress = "the Ostrel section of the modding kit's README.md";

} // namespace ostrel
