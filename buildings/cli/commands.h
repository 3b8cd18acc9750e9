#pragma once

#include <string>
#include <vector>

namespace brennor {
struct BuildingModel;
}

// Each command reads IN and writes OUT and returns the exit status: 0 success, 1 failure. Messages go to
// stderr.
namespace brennor::cli {

// canonical: every line in the editor's layout (else as Save writes: only what an edit changed).
int rewrite(const std::string& in, const std::string& out, bool canonical = false);
int descrRewrite(const std::string& in, const std::string& out, bool canonical = false);
int enums(const std::string& in, const std::string& out);

// Reads a building data file for a command that saves it, and says on stderr what needs a look (lines not
// kept, remarks); false, with the reason said, when it cannot be read whole.
bool readForSave(const std::string& in, BuildingModel& model);

// brennor-cli set: which levels, and what to set or scale in each.
struct SetRequest {
    std::string level;    // --level NAME
    std::string building; // --building NAME
    bool allLevels = false;
    std::vector<std::string> sets;   // KEY=VALUE
    std::vector<std::string> scales; // KEY=FACTOR
};
// 0 done, 1 failure (nothing written), 2 wrong usage (nothing read or written).
int set(const std::string& in, const std::string& out, const SetRequest& request);

} // namespace brennor::cli
