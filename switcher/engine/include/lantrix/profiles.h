#pragma once
// Profiles: named sets of installed packages in their order, kept in the game folder's "lantrix" folder, and
// the switch from the installed set to a profile's set as one journalled change (layers.h).
//
// A profile is the file "lantrix/profile-" + 16 hex digits + ".txt" (the XXH3-64 hash of its name), text with
// lines ended by LF and fields separated by one TAB, escaped as the install records are ('%', TAB, CR, LF and
// other bytes below 0x20 as '%' + two hex digits):
//
//   lantrix profile 1
//   name<TAB>NAME
//   package<TAB>PACKAGE<TAB>DISPLAY        one line per package, bottom first
//   end<TAB>N                              N = the number of package lines
//
// PACKAGE is the package's file name when it lies in the game folder (so a moved or copied game folder keeps
// its profiles), else its full path; DISPLAY is its display text when the profile was saved. A reader refuses
// another first line, a missing or wrong "end" line and fields that do not read.
//
// A switch uninstalls, top first, the installed packages the profile does not keep and installs the rest of
// the profile's packages in order. The installed packages that stay are the longest start of the profile's
// list whose packages are installed in that order (they need not lie next to each other: a package between
// them is uninstalled from under the upper one). A profile whose package files to install are gone or
// unreadable is refused before anything changes, naming the file.

#include "lantrix/error_log.h"
#include "lantrix/game_operations.h"
#include "lantrix/progress.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lantrix {

inline constexpr std::string_view kProfileFirstLine = "lantrix profile 1";
inline constexpr std::size_t kMaxProfileName = 100;

struct ProfilePackage {
    std::string package;     // file name in the game folder, else full path
    std::string displayText; // when saved

    bool operator==(const ProfilePackage&) const = default;
};

struct Profile {
    std::string name;
    std::vector<ProfilePackage> packages; // bottom first

    bool operator==(const Profile&) const = default;
};

std::string formatProfile(const Profile& profile);
struct ProfileRead {
    std::optional<Profile> profile;
    std::string error;
    explicit operator bool() const { return profile.has_value(); }
};
ProfileRead parseProfile(std::string_view bytes);

// Where the profile of this name lies, whether or not it exists.
std::filesystem::path profileFile(const std::filesystem::path& gameFolder, std::string_view name);
// A profile's package as switcher.ini holds it (game folder + name for a package of the game folder).
std::string profilePackagePath(const std::filesystem::path& gameFolder, const ProfilePackage& package);
// Why a name cannot name a profile (empty, too long, control bytes), or empty.
std::string profileNameProblem(std::string_view name);

struct ProfileResult {
    bool ok = false;
    std::string message; // what was done, or why not
    Profile profile;
};

// Saves the installed packages, in their order, as the profile NAME (replacing one of that name).
ProfileResult saveProfile(const std::filesystem::path& gameFolder, const std::string& name, ErrorLog& log);
ProfileResult readProfile(const std::filesystem::path& gameFolder, const std::string& name);
ProfileResult deleteProfile(const std::filesystem::path& gameFolder, const std::string& name, ErrorLog& log);

struct ProfileListing {
    std::vector<Profile> profiles;     // by name
    std::vector<std::string> problems; // profile files that do not read, with the reason
};
ProfileListing listProfiles(const std::filesystem::path& gameFolder);

// Switches the installed set to the profile's set as one change: a failure or a kill before it commits
// leaves the old set byte for byte, one after it the new set.
OperationResult switchProfile(const std::filesystem::path& gameFolder, const std::string& name, ErrorLog& log,
                              Progress* progress = nullptr);

// The change a switch from `installed` (as switcher.ini holds them, bottom first) to `wanted` makes: the
// packages to uninstall, top first, and the ones to install, bottom first.
struct SwitchSteps {
    std::vector<std::string> uninstall;
    std::vector<std::string> install;
};
SwitchSteps switchSteps(const std::filesystem::path& gameFolder, const std::vector<std::string>& installed,
                        const std::vector<std::string>& wanted);

} // namespace lantrix
