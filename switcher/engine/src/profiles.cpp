/*
 * Saves, reads, lists and deletes named lists of installed packages, and switches a game folder to
 * such a list. Each profile is a tab-separated text file in the lantrix folder, written by
 * formatProfile and checked by parseProfile. Its file name comes from a hash of the profile name,
 * so the name inside the file decides whose it is. Saving and deleting hold the game folder lock
 * while they check and change the file; reading and listing take no lock of their own. Switching
 * gives runLayerChange a callback that turns the profile into uninstall and install steps.
 */
#include "lantrix/profiles.h"

#include "game_lock.h"
#include "lantrix/folder_changes.h"
#include "lantrix/inspection.h"
#include "lantrix/install_record.h"
#include "lantrix/layers.h"
#include "lantrix/package.h"
#include "lantrix/path_resolver.h"
#include "lantrix/state.h"
#include "lantrix/switcher.h"
#include "layer_support.h"
#include "text_fields.h"

#include "kit/files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <sys/stat.h>
#include <xxhash.h>

namespace lantrix {

namespace fs = std::filesystem;
using layer_support::samePackageFile;

namespace {

bool onDisk(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

std::string notFound(std::string_view name) {
    return "No profile named \"" + std::string(name) + "\".";
}

} // namespace

// The end line carries the number of packages, which lets parseProfile refuse a file that lost
// some of its lines. Two packages give five lines: the first line, the name, two packages, and
// "end" with a 2.
std::string formatProfile(const Profile& profile) {
    std::string out(kProfileFirstLine);
    out += "\nname\t" + escapeField(profile.name) + "\n";
    for (const ProfilePackage& p : profile.packages) {
        out += "package\t" + escapeField(p.package) + "\t" + escapeField(p.displayText) + "\n";
    }
    out += "end\t" + std::to_string(profile.packages.size()) + "\n";
    return out;
}

ProfileRead parseProfile(std::string_view bytes) {
    ProfileRead read;
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find('\n', pos);
        // Each line must end in a line break, the last one included, so a file cut off inside a
        // line is caught here.
        if (end == std::string_view::npos) {
            read.error = "damaged profile (cut short)";
            return read;
        }
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 1;
    }
    if (lines.empty() || lines.front() != kProfileFirstLine) {
        // A first line that starts correctly but ends differently is reported as an unknown
        // version, not as damage.
        read.error = lines.empty() || lines.front().rfind("lantrix profile ", 0) != 0
                         ? "damaged profile (first line)"
                         : "profile of an unknown version (" + std::string(lines.front()) + ")";
        return read;
    }
    Profile profile;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string_view> f = splitFields(lines[i]);
        std::vector<std::string> text;
        for (std::size_t k = 1; k < f.size(); ++k) {
            // The fields after the first are unescaped before the kind of line is looked at, so a
            // bad escape fails a line of any kind.
            std::optional<std::string> t = unescapeField(f[k]);
            if (!t) {
                read.error = "damaged profile (line " + std::to_string(i + 1) + ")";
                return read;
            }
            text.push_back(std::move(*t));
        }
        // The name must pass the same check as in saveProfile, so a file edited by hand cannot
        // bring in a name that could not be saved.
        if (i == 1 && f[0] == "name" && text.size() == 1 && profileNameProblem(text[0]).empty()) {
            profile.name = text[0];
        } else if (i > 1 && f[0] == "package" && text.size() == 2 && !text[0].empty() &&
                   !profile.name.empty()) {
            profile.packages.push_back({text[0], text[1]});
        } else if (i > 1 && i + 1 == lines.size() && f[0] == "end" && f.size() == 2 &&
                   !profile.name.empty()) {
            std::size_t count = 0;
            const auto [ptr, ec] = std::from_chars(f[1].data(), f[1].data() + f[1].size(), count);
            // The whole field must be a number that equals the packages read. For "2x" from_chars
            // stops before the end of the field, and "3" after two package lines is the wrong
            // count.
            if (ec != std::errc() || ptr != f[1].data() + f[1].size() || count != profile.packages.size()) {
                read.error = "damaged profile (end line)";
                return read;
            }
            read.profile = std::move(profile);
            return read;
        } else {
            read.error = "damaged profile (line " + std::to_string(i + 1) + ")";
            return read;
        }
    }
    read.error = "damaged profile (no end line)";
    return read;
}

// Hashing gives a file name of fixed length whatever characters the profile name holds, slashes
// included. The 8 + 16 + 4 characters and the closing null fit well in 40 bytes. Changing the hash
// or the format would leave profiles already saved unfindable by name, and listProfiles depends on
// the same length.
fs::path profileFile(const fs::path& game, std::string_view name) {
    char file[40];
    std::snprintf(file, sizeof file, "profile-%016llx.txt",
                  static_cast<unsigned long long>(XXH3_64bits(name.data(), name.size())));
    return lantrixFolder(game) / file;
}

// Text without a slash goes through packagePathText to become a path; text with a slash is taken
// as a path already.
std::string profilePackagePath(const fs::path& game, const ProfilePackage& package) {
    if (package.package.find('/') == std::string::npos) {
        return packagePathText(game, package.package);
    }
    return package.package;
}

std::string profileNameProblem(std::string_view name) {
    if (name.empty()) {
        return "A profile needs a name.";
    }
    if (name.size() > kMaxProfileName) {
        return "A profile name may be at most " + std::to_string(kMaxProfileName) + " bytes long.";
    }
    // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be negative
    // there and pass for control characters.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        return "A profile name may not hold a line break, a tab or other control characters.";
    }
    return {};
}

// A missing file and a file that holds another name give the same message. saveProfile compares
// against that text to tell a hash clash from a damaged file, so the two must stay the same.
ProfileResult readProfile(const fs::path& game, const std::string& name) {
    ProfileResult result;
    const fs::path file = profileFile(game, name);
    if (!onDisk(file)) {
        result.message = notFound(name);
        return result;
    }
    const kit::files::ReadResult bytes = kit::files::readWholeFile(file);
    if (!bytes.ok) {
        result.message = bytes.error;
        return result;
    }
    ProfileRead read = parseProfile(bytes.bytes);
    if (!read) {
        result.message = read.error + ": " + file.string();
        return result;
    }
    if (read.profile->name != name) {
        // Another name with the same hash: the file is that profile's.
        result.message = notFound(name);
        return result;
    }
    result.ok = true;
    result.profile = std::move(*read.profile);
    return result;
}

ProfileResult saveProfile(const fs::path& game, const std::string& name, ErrorLog& log) {
    ProfileResult result;
    if (std::string problem = profileNameProblem(name); !problem.empty()) {
        result.message = problem;
        return result;
    }
    if (!isGameFolder(game)) {
        result.message = notGameFolderMessage(gameFolderText(game));
        return result;
    }
    std::string lockError;
    // The lock is held until the function returns, so the check for an existing file, the reading
    // of the state and the write are covered by it together.
    std::optional<GameFolderLock> lock = GameFolderLock::acquire(game, kLockWait, lockError);
    if (!lock) {
        result.message = lockError;
        return result;
    }
    const fs::path file = profileFile(game, name);
    if (onDisk(file)) {
        const ProfileResult existing = readProfile(game, name);
        // The file was just seen on disk, so "not found" here means that it holds another
        // profile's name. Any other failure is passed on and the file is left as it is; a readable
        // profile of this name is replaced.
        if (!existing.ok && existing.message != notFound(name)) {
            result.message = existing.message;
            return result;
        }
        if (!existing.ok) {
            result.message = "Another profile's file has the name this profile would get: " + file.string();
            return result;
        }
    }
    const SwitcherState state = readState(game);
    Profile profile;
    profile.name = name;
    // The order of the installed list is kept, because switchSteps compares lists by order as well
    // as by content.
    for (const std::string& installed : state.installed) {
        ProfilePackage p;
        p.package = packageKey(game, installed);
        const InstallRecordRead record = readInstallRecord(installRecordFile(game, installed));
        // The install record is asked first and the package's own header is the fallback; if
        // neither can be read, the package is still saved, without that text.
        if (record) {
            p.displayText = record.record->displayText;
        } else if (const std::optional<PackageHeader> header = readHeader(installed)) {
            p.displayText = header->displayText();
        }
        profile.packages.push_back(std::move(p));
    }
    if (std::string error = changes::replaceWholeFile(file, formatProfile(profile)); !error.empty()) {
        log.error(error);
        result.message = error;
        return result;
    }
    log.info("Saved profile " + name);
    result.ok = true;
    result.message = "Saved profile \"" + name + "\" (" + std::to_string(profile.packages.size()) +
                     (profile.packages.size() == 1 ? " package)." : " packages).");
    result.profile = std::move(profile);
    return result;
}

ProfileResult deleteProfile(const fs::path& game, const std::string& name, ErrorLog& log) {
    ProfileResult result;
    std::string lockError;
    std::optional<GameFolderLock> lock = GameFolderLock::acquire(game, kLockWait, lockError);
    if (!lock) {
        result.message = lockError;
        return result;
    }
    // Reading first makes sure that the file holds this very name: one that cannot be parsed, or
    // that belongs to another name, is not removed. The profile read here is also what the caller
    // gets back.
    ProfileResult existing = readProfile(game, name);
    if (!existing.ok) {
        result.message = existing.message;
        return result;
    }
    const fs::path file = profileFile(game, name);
    if (const int rc = changes::removeFile(file); rc != 0) {
        result.message = kit::files::reasonOf(rc) + ": " + file.string();
        log.error(result.message);
        return result;
    }
    changes::flushFolder(lantrixFolder(game));
    log.info("Deleted profile " + name);
    result.ok = true;
    result.message = "Deleted profile \"" + name + "\".";
    result.profile = std::move(existing.profile);
    return result;
}

ProfileListing listProfiles(const fs::path& game) {
    ProfileListing listing;
    std::error_code ec;
    for (fs::directory_iterator it(lantrixFolder(game), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length is 8 for "profile-", 16 for the hash and 4 for ".txt", as profileFile builds
        // it.
        if (name.rfind("profile-", 0) != 0 || name.size() != 8 + 16 + 4 ||
            name.compare(name.size() - 4, 4, ".txt") != 0) {
            continue;
        }
        const kit::files::ReadResult bytes = kit::files::readWholeFile(it->path());
        ProfileRead read = bytes.ok ? parseProfile(bytes.bytes) : ProfileRead{std::nullopt, bytes.error};
        if (!read) {
            // A file that cannot be read or parsed becomes a problem line, and the remaining
            // profiles are still listed.
            listing.problems.push_back(read.error + ": " + it->path().string());
            continue;
        }
        listing.profiles.push_back(std::move(*read.profile));
    }
    // Directory order is unspecified, so both lists are sorted to give a steady result.
    std::sort(listing.profiles.begin(), listing.profiles.end(),
              [](const Profile& a, const Profile& b) { return a.name < b.name; });
    std::sort(listing.problems.begin(), listing.problems.end());
    return listing;
}

// With A, B, C installed and A, C, D wanted, A and C stay, B is uninstalled and D is installed.
// With C, A wanted, only C stays: the search for A starts after C and finds nothing, so A is
// uninstalled and then installed again.
SwitchSteps switchSteps(const fs::path& game, const std::vector<std::string>& installed,
                        const std::vector<std::string>& wanted) {
    // The packages that stay: the longest start of the wanted list found in the installed list in order.
    std::vector<bool> stays(installed.size(), false);
    std::size_t kept = 0;
    std::size_t from = 0;
    for (; kept < wanted.size(); ++kept) {
        std::size_t at = from;
        while (at < installed.size() && !samePackageFile(game, installed[at], wanted[kept])) {
            ++at;
        }
        if (at == installed.size()) {
            // The first wanted package not found ends the part that stays. Those after it are
            // installed anew even if they are present, since otherwise they would come before it
            // in the order.
            break;
        }
        stays[at] = true;
        from = at + 1;
    }
    SwitchSteps steps;
    // Removals run from the end of the installed list to its start. Testing i before the decrement
    // keeps the unsigned index from wrapping at zero.
    for (std::size_t i = installed.size(); i-- > 0;) {
        if (!stays[i]) {
            steps.uninstall.push_back(installed[i]);
        }
    }
    steps.install.assign(wanted.begin() + static_cast<std::ptrdiff_t>(kept), wanted.end());
    return steps;
}

OperationResult switchProfile(const fs::path& game, const std::string& name, ErrorLog& log,
                              Progress* progress) {
    LayerChange change;
    change.operation = "switch";
    change.name = name;
    change.failedMessage =
        "Failed to switch to profile \"" + name + "\"! Check errorlog.txt for more details.";
    // The steps are worked out inside the callback, from the installed list it is given, not from
    // one read beforehand. A returned text is the reason why the switch cannot be made; an empty
    // one means that the change has been filled in.
    OperationResult result =
        runLayerChange(game, change, log, progress,
                       [&](const std::vector<std::string>& installed, LayerChange& c) -> std::string {
                           const ProfileResult profile = readProfile(game, name);
                           if (!profile.ok) {
                               return profile.message;
                           }
                           std::vector<std::string> wanted;
                           for (const ProfilePackage& p : profile.profile.packages) {
                               wanted.push_back(profilePackagePath(game, p));
                           }
                           const SwitchSteps steps = switchSteps(game, installed, wanted);
                           c.uninstall = steps.uninstall;
                           for (const std::string& p : steps.install) {
                               // Each package to install is looked for before the callback returns
                               // success, so a missing file is named up front. Packages that stay
                               // are not looked for.
                               if (!onDisk(p)) {
                                   return "The profile names a package file that is gone: " + p;
                               }
                               c.install.emplace_back(p);
                           }
                           return {};
                       });
    if (result.ok) {
        // A switch concerns a whole profile, so the result carries its name and no single package
        // path.
        result.displayText = name;
        result.packagePath.clear();
    }
    return result;
}

} // namespace lantrix
