/*
 * Turns a journal into text and back, and keeps it as one file in the lantrix folder. The text is
 * a first line, tab-separated lines for the operation, the earlier state and the steps, then
 * "plan-end" and, for a finished install, "committed". Those two end lines carry the meaning: the
 * first shows that the plan was written whole, the second that the install must no longer be
 * undone. The writer and the parser have to change together, as field order and step words are
 * fixed in both.
 */
#include "journal.h"

#include "game_folder_access.h"
#include "lantrix/folder_changes.h"
#include "lantrix/install_record.h"
#include "text_fields.h"

#include "kit/files.h"

#include <cerrno>

namespace lantrix::detail {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJournalFirstLine = "lantrix journal 1";
constexpr std::string_view kJournalName = "journal";

// These words are the file format: parseJournal compares against the same literals, so a changed
// word makes existing journals unreadable.
std::string_view stepName(StepKind kind) {
    switch (kind) {
    case StepKind::MakeFolder:
        return "mkdir";
    case StepKind::Create:
        return "create";
    case StepKind::Replace:
        return "replace";
    case StepKind::Move:
        return "move";
    case StepKind::Run:
        return "run";
    }
    return "run";
}

} // namespace

std::string formatJournal(const Journal& j) {
    std::string out(kJournalFirstLine);
    out += "\noperation\t" + j.operation + "\t" + escapeField(j.packagePath) + "\t" +
           escapeField(j.recordName) + "\n";
    // The old switcher.ini is stored whole, so that rollBack can restore it byte for byte;
    // "absent" records that there was none and that rollBack should delete the file.
    out += j.stateBefore ? "state\t" + escapeField(*j.stateBefore) + "\n" : std::string("state\tabsent\n");
    for (const Step& s : j.steps) {
        out += "step\t";
        out += stepName(s.kind);
        out += "\t" + escapeField(s.target);
        // The kind decides the number of fields after "step": four for replace (kind, target,
        // temporary, backup), three for move (kind, target, backup), two for the others.
        // parseJournal refuses any other count.
        if (s.kind == StepKind::Replace) {
            out += "\t" + escapeField(s.temporary);
        }
        if (s.kind == StepKind::Replace || s.kind == StepKind::Move) {
            out += "\t" + escapeField(s.backup);
        }
        out += "\n";
    }
    out += "plan-end\n";
    if (j.committed) {
        out += "committed\n";
    }
    return out;
}

namespace {

// A relative path of a journal: inside the game folder, as the record's targets are.
bool insideGame(std::string_view path) {
    if (path.empty() || path.front() == '/') {
        return false;
    }
    // Whole parts are compared, so "data/../x" is refused although it would stay inside the game
    // folder, while a name such as "a..b" passes.
    for (std::string_view part : kit::files::splitPath(path)) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

} // namespace

// There are three results: `error` set for a journal that does not read, `complete` false without
// an error for one cut short, and `complete` true for a usable one. The journal may be partly
// filled in the first case, so `complete` has to be checked before its steps are used.
JournalRead parseJournal(std::string_view bytes) {
    JournalRead read;
    read.present = true;
    std::size_t pos = 0;
    std::vector<std::string_view> lines;
    // Only text ended by a newline counts as a line: "a\nb\nc" gives "a" and "b", and the
    // unfinished "c" is dropped. A half-written "plan-end" or "committed" is therefore never taken
    // for the real one.
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) {
            break; // a line cut short
        }
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 1;
    }
    if (lines.empty() || lines.front() != kJournalFirstLine) {
        read.error = "the journal's first line is not \"" + std::string(kJournalFirstLine) + "\"";
        return read;
    }
    // Requiring two lines leaves at least the first line after the pop, so the back() below is
    // never called on an empty list.
    const bool committed = lines.size() >= 2 && lines.back() == "committed";
    if (committed) {
        lines.pop_back();
    }
    if (lines.back() != "plan-end") {
        return read; // cut short while it was written: nothing had changed yet
    }
    Journal& j = read.journal;
    // Skips the first line and the closing "plan-end": with four lines, only indexes 1 and 2 are
    // parsed.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::vector<std::string_view> f = splitFields(lines[i]);
        std::vector<std::string> text;
        // The keyword in f[0] is not unescaped, so text[k - 1] holds field k: for a step, text[0]
        // is the kind and text[1] the target.
        for (std::size_t k = 1; k < f.size(); ++k) {
            std::optional<std::string> t = unescapeField(f[k]);
            if (!t) {
                read.error = "the journal's line " + std::to_string(i + 1) + " does not read";
                return read;
            }
            text.push_back(std::move(*t));
        }
        if (f[0] == "operation" && text.size() == 3 && (text[0] == "install" || text[0] == "uninstall")) {
            j.operation = text[0];
            j.packagePath = text[1];
            j.recordName = text[2];
        } else if (f[0] == "state" && text.size() == 1) {
            if (f[1] != "absent") {
                j.stateBefore = text[0];
            }
        } else if (f[0] == "step" && !text.empty()) {
            Step s;
            const std::string& kind = text[0];
            // The size test comes first so that text[1] is read only when it exists; the later
            // checks rely on `ok` in the same way.
            bool ok = text.size() >= 2 && insideGame(text[1]);
            if (kind == "mkdir" || kind == "create" || kind == "run") {
                s.kind = kind == "mkdir"    ? StepKind::MakeFolder
                         : kind == "create" ? StepKind::Create
                                            : StepKind::Run;
                ok = ok && text.size() == 2;
            } else if (kind == "replace") {
                s.kind = StepKind::Replace;
                ok = ok && text.size() == 4 && insideGame(text[2]) && insideGame(text[3]);
            } else if (kind == "move") {
                s.kind = StepKind::Move;
                ok = ok && text.size() == 3 && insideGame(text[2]);
            } else {
                ok = false;
            }
            if (!ok) {
                read.error = "the journal's line " + std::to_string(i + 1) + " does not read";
                return read;
            }
            s.target = text[1];
            if (s.kind == StepKind::Replace) {
                s.temporary = text[2];
                s.backup = text[3];
            } else if (s.kind == StepKind::Move) {
                s.backup = text[2];
            }
            j.steps.push_back(std::move(s));
        } else {
            read.error = "the journal's line " + std::to_string(i + 1) + " does not read";
            return read;
        }
    }
    // rollBack joins the record name to the lantrix folder and removes that file, so an empty name
    // or one with a slash is refused.
    if (j.operation.empty() || j.recordName.find('/') != std::string::npos || j.recordName.empty()) {
        read.error = "the journal names no operation";
        return read;
    }
    if (committed && j.operation != "install") {
        read.error = "the journal of an uninstall is marked committed";
        return read;
    }
    j.committed = committed;
    read.complete = true;
    return read;
}

fs::path journalFile(const fs::path& game) {
    return lantrixFolder(game) / std::string(kJournalName);
}

std::string writeJournal(const fs::path& game, const Journal& journal) {
    changes::flushFolder(game); // the lantrix folder itself is on disk before anything relies on it
    return changes::replaceWholeFile(journalFile(game), formatJournal(journal));
}

std::string removeJournal(const fs::path& game, ErrorLog& log) {
    const fs::path file = journalFile(game);
    std::string error;
    // A journal that is already gone counts as removed, so calling this twice is harmless.
    if (const int rc = changes::removeFile(file); rc != 0 && rc != ENOENT) {
        error = causeLine(rc, file);
        log.error(error);
    }
    // Flushes the folder because the removal is a change to the folder, not to the file; otherwise
    // the journal could reappear after a power loss.
    changes::flushFolder(lantrixFolder(game));
    return error;
}

} // namespace lantrix::detail
