#pragma once
// The package builder: turns a mod's data folder into one mod package. It scans the folder, validates the
// author's input, orders the records so that the mod's programs run at the right moment at install and at
// uninstall, and writes the package. It works on scanned paths with the native separator turned into '\',
// so its "\data" tests, the program-slot matching and the stored paths come out as on Windows.
//
// A window drives it in two steps around its Save dialog: prepareBuild() (messages before the dialog), then
// writePackageFile() with the chosen path. Every message is one of the texts below, shown with an OK button,
// except kSelectDataFolder, which asks with OK and Cancel.

#include "lantrix/package.h"
#include "lantrix/progress.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lantrix {

inline constexpr std::string_view kUnnamedMod = "unamedmod";
inline constexpr std::string_view kSelectDataFolder = "You must first select the mod \"DATA\" folder!";
inline constexpr std::string_view kEmptyDataFolder = "The mod data folder appears to be empty!";
inline constexpr std::string_view kRemovalMustStartAtData =
    "All filenames to be deleted must start at data\\";
inline constexpr std::string_view kPackageOpenFailed = "Failed to open file!";
inline constexpr std::string_view kPackageCreated = "Successfully created RMOD!";
inline constexpr std::string_view kPackageFailed = "Failed to create RMOD!";
inline constexpr std::string_view kBadPath = "Bad path!!";
// "Failed to open file " + path + " Aborting."
std::string sourceFailedMessage(std::string_view path);

// The package format's offsets and sizes are unsigned 32-bit: no file of a package, and no package as a
// whole, can pass 4294967295 bytes (4 GiB less one byte).
inline constexpr std::uint64_t kMaxPackageBytes = 0xFFFFFFFFu;
// The reason shown after sourceFailedMessage() for a source file too big for a package:
// "File PATH is SIZE bytes, over the RMOD format's limit of 4294967295 bytes (4 GiB) for one file."
std::string sourceTooBigMessage(std::string_view path, std::uint64_t size);
// The reason shown before kPackageFailed when the file PATH would take the package past the limit:
// "With file PATH the RMOD would be TOTAL bytes, over the RMOD format's limit of 4294967295 bytes (4 GiB)."
std::string packageTooBigMessage(std::string_view path, std::uint64_t total);

// The fields of the package creation window.
struct BuildOptions {
    std::string dataFolder; // native path of the mod's data folder
    std::string modName;    // empty gives "unamedmod"
    std::string versionText;
    std::string preInstall;
    std::string postInstall;
    std::string preUninstall;
    std::string postUninstall;
    std::string filesToRemove; // the "Files to remove:" box, one line each (CR and LF both end a line)
};

// The version as the standard text-to-number conversion reads it: leading white space skipped, the longest
// prefix that reads as a decimal number, 0 when there is none.
float parseVersion(std::string_view text);

// True when the version text is a plain decimal number (white space around it allowed, such as " 1.5" or
// "2"), or empty (version 0). Text such as "v1.2" or "1.2beta" is refused rather than read as its number
// prefix, and so is a number beyond the single-precision range.
bool isVersionNumber(std::string_view text);
// "The mod version \"" + text + "\" is not a number; type it as digits, such as 1.5."
std::string versionNotNumberMessage(std::string_view text);

// Packages hold 8-bit text (Latin-1). The fields as typed, in UTF-8 (a window's text, a command line's
// arguments), are turned into it here; a field holding characters beyond Latin-1 is refused, naming them:
// "The LABEL holds characters that a package cannot store: "罗", "马". Use letters, digits and signs of the
// Western European (Latin-1) set instead." (each character once, in the order they appear). A text that
// is no valid UTF-8 is taken as the bytes it is. The fields are checked in the window's order: mod name,
// mod version, list of files to remove, pre-install, post-install, pre-uninstall, post-uninstall
// executable. Returns the message (`options` unchanged) or an empty text (`options` now Latin-1).
std::string takeTypedTexts(BuildOptions& options);
std::string unstorableTextMessage(std::string_view fieldLabel, std::string_view utf8Text);

// True when the text contains "\data" (ASCII case ignored) after native separators became '\'.
bool containsDataFolder(std::string_view path);

// One entry of the ordered file list: a scanned file (source set) or a program slot (run record).
struct BuildEntry {
    Record record;      // type, stored path; size filled when the package is written
    std::string source; // native path of the mod file for file records, empty for run and removal records
};

struct BuildPlan {
    std::string modName;
    float version = 0.0f;
    std::vector<BuildEntry> entries; // table order: files and run records, then removal records
};

struct BuildPreparation {
    enum class Status {
        Ready,        // plan is filled; ask for the package file name next
        SelectFolder, // the folder lacks "\data": ask kSelectDataFolder with OK/Cancel
        Refused,      // show `message` and stop
    };
    Status status = Status::Refused;
    std::string message;
    BuildPlan plan;
};

// Everything of making a package before the Save dialog: read the fields, scan the folder, order the records,
// take the removal lines.
BuildPreparation prepareBuild(const BuildOptions& options);

// Full paths of all regular files below the folder, depth first, in the order the file system lists them;
// a sub-folder's files appear where the sub-folder was met. Everything that is not a folder counts as a file
// (the write refuses what is no regular file); a folder that links back to one being scanned is skipped.
std::vector<std::filesystem::path> scanFolder(const std::filesystem::path& folder);
// The same list as native path texts (the folder's text, a '/' unless it ends with one, the names below).
std::vector<std::string> scanFolderTexts(const std::string& folder);

struct BuildResult {
    bool ok = false;
    // The messages to show, in order: {kPackageCreated} on success; on failure e.g.
    // {sourceFailedMessage(path), kPackageFailed}, {kPackageOpenFailed + "\ncannot write PATH: REASON"},
    // {"cannot write PATH: REASON", kPackageFailed} when writing or flushing it fails, at the format's size
    // limit {sourceFailedMessage(path), sourceTooBigMessage(path, size), kPackageFailed} or
    // {packageTooBigMessage(path, total), kPackageFailed}.
    std::vector<std::string> messages;
};

// Writes the package to `packagePath` (replacing an existing file without asking) through the kit's safe
// write (kit::files::TemporaryFile): a temporary file beside it, flushed, given the replaced package's
// permissions, renamed into place, the folder flushed; a failed or killed build leaves the package that was
// there as it was. The temporary files of a build that was killed are removed by the next build into that
// folder.
// Each source file is opened once: its size is taken from the open file, its content copied (in the kernel
// where the file systems allow it) behind the place of the table, and the header and table are written last,
// when every size is known. A file too big for the format, or one that would take the package past it,
// stops the write before that file is copied.
// Progress: range 0 .. 5 x entries, +1 per file record, +4 after each file's content, full at the end.
BuildResult writePackageFile(const BuildPlan& plan, const std::filesystem::path& packagePath,
                             Progress* progress = nullptr);

} // namespace lantrix
