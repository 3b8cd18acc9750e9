#pragma once
// The engine's messages in the languages of the programs: English for ostrel-cli, Simplified Chinese for
// the Ostrel window. The reason the system gives for a failed read or write is appended as it is.

#include "ostrel/unit_reader.h"
#include "ostrel/unit_writer.h"

#include <string>
#include <vector>

namespace ostrel {

enum class Language { English, Chinese };

// Why a file could not be read (ReadResult::ok is false).
std::string readErrorText(const ReadResult& result, const std::string& path, Language language);

// The read report: one line per key and reason not written back as read, one per missing line or value,
// and a last line for those beyond the listed ones. Empty when everything was read as written.
std::vector<std::string> readReportLines(const ReadResult& result, Language language);

// Why a store failed (WriteResult::ok is false).
std::string writeErrorText(const WriteResult& result, Language language);

// What the output file holds before a store, said to the user: empty when the store may replace it unasked.
std::string outputStateText(OutputState state, const std::string& readPath, Language language);

} // namespace ostrel
