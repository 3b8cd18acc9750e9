// ostrel-cli: the unit editor's engine on the command line.
// - `rewrite IN` does what Browse and then the store button do: read the unit data file IN and write it to
//   IN.OSTREL, every line as read (`--canonical`: every unit in the writer's full layout).
// - `set FILE SELECTOR EDIT...` changes values of the units selected and writes FILE.OSTREL as the store
//   does, through the same edit operation as the window's boxes.
// An IN.OSTREL that holds earlier work (anything but the file as read or what this run writes) is not
// replaced unless --force is given; then it is kept as IN.OSTREL.bak.
#include "ostrel/unit_edit.h"
#include "ostrel/unit_messages.h"
#include "ostrel/unit_reader.h"
#include "ostrel/unit_values.h"
#include "ostrel/unit_writer.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Printed after command line errors and shown as the footer of --help, so the two stay the same.
const char* const kUsageLine =
    "usage: ostrel-cli rewrite IN [--canonical] [--force]\n"
    "       ostrel-cli set FILE (--unit TYPE | --owned-by FACTION | --category CAT | "
    "--all) (--set KEY.N=VALUE | --scale KEY.N=FACTOR)... [--force]";

// Prints the reason itself and returns false, so callers only turn that into exit code 1.
bool readFile(const std::string& in, ostrel::UnitData& data) {
    const ostrel::ReadResult read = ostrel::readUnitFile(in, data);
    if (!read.ok) {
        std::fprintf(stderr, "ostrel-cli: %s\n",
                     ostrel::readErrorText(read, in, ostrel::Language::English).c_str());
        return false;
    }
    // Remarks on a file that was read successfully. They do not stop the run and go to stderr,
    // which keeps stdout for the list of changes.
    for (const std::string& line : ostrel::readReportLines(read, ostrel::Language::English)) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (data.units.empty()) {
        // A file without a `type` line is no unit data file: storing it would say nothing is wrong.
        std::fprintf(stderr, "ostrel-cli: %s holds no unit (no type line); nothing written\n", in.c_str());
        return false;
    }
    return true;
}

// Writes IN.OSTREL unless it holds earlier work and --force was not given.
int store(const std::string& in, const ostrel::UnitData& data, bool canonical, bool force) {
    // Compares an output that already exists with the data about to be stored, so this has to run
    // after the edits and before the write.
    const ostrel::OutputCheck check = ostrel::checkOutput(in, data);
    const std::string out = ostrel::outputPath(in);
    // With --force the run goes on to the write; the backup below is made only for an output that
    // could be read and differs.
    if (check.state == ostrel::OutputState::Unreadable && !force) {
        std::fprintf(stderr, "ostrel-cli: %s\n", check.error.c_str());
        return 1;
    }
    if (check.state == ostrel::OutputState::Differs) {
        if (!force) {
            std::fprintf(stderr,
                         "ostrel-cli: %s holds earlier work (it is not %s as read): not replaced; "
                         "--force replaces it and keeps it as %s.bak\n",
                         out.c_str(), in.c_str(), out.c_str());
            return 1;
        }
        // The copy comes before the write, and a failed copy ends the run, so readable earlier
        // work is not replaced unless it was kept.
        const ostrel::WriteResult backup = ostrel::backupOutput(in);
        if (!backup.ok) {
            std::fprintf(stderr, "ostrel-cli: %s\n", backup.error.c_str());
            return 1;
        }
    }
    const ostrel::WriteResult written = ostrel::writeUnitFile(
        in, data, canonical ? ostrel::StoreLayout::Canonical : ostrel::StoreLayout::AsRead);
    if (!written.ok) {
        std::fprintf(stderr, "ostrel-cli: %s\n", written.error.c_str());
        return 1;
    }
    return 0;
}

int rewrite(const std::string& in, bool canonical, bool force) {
    ostrel::UnitData data;
    if (!readFile(in, data)) {
        return 1;
    }
    return store(in, data, canonical, force);
}

// One --set or --scale argument after parsing. value holds the text after the equals sign in both
// cases; factor counts only when scale is true.
struct Change {
    bool scale = false;
    ostrel::ValueAddress address;
    std::string value;
    double factor = 1;
};

// KEY.N=VALUE (or KEY.N=FACTOR).
bool parseChange(const std::string& text, bool scale, Change& change) {
    // The first equals sign divides the text, so a value may contain more of them: KEY.1=a=b sets
    // value 1 to a=b.
    const std::size_t equals = text.find('=');
    std::string error;
    if (equals == std::string::npos) {
        std::fprintf(stderr, "ostrel-cli: '%s' is not KEY.N=%s\n%s\n", text.c_str(),
                     scale ? "FACTOR" : "VALUE", kUsageLine);
        return false;
    }
    const std::optional<ostrel::ValueAddress> address =
        ostrel::parseValueAddress(text.substr(0, equals), error);
    if (!address) {
        std::fprintf(stderr, "ostrel-cli: %s\n", error.c_str());
        return false;
    }
    // change is filled before the factor is checked, so its contents mean nothing when this
    // function returns false.
    change.scale = scale;
    change.address = *address;
    change.value = text.substr(equals + 1);
    if (scale) {
        const char* first = change.value.data();
        const char* last = first + change.value.size();
        // from_chars ignores the locale, so 1.5 is read the same everywhere, and it skips no
        // leading blanks. It stops at the first character that does not fit, hence the test of
        // end: 1.5x is refused. It also accepts inf and nan, which isfinite turns away.
        const auto [end, failure] = std::from_chars(first, last, change.factor, std::chars_format::general);
        if (change.value.empty() || failure != std::errc{} || end != last || !std::isfinite(change.factor)) {
            std::fprintf(stderr, "ostrel-cli: '%s' is not a factor (a number such as 1.5)\n",
                         change.value.c_str());
            return false;
        }
    }
    return true;
}

// An empty string means that the option was not given. main lets exactly one of the four through,
// so the fields are not combined.
struct Selector {
    std::string unit, ownedBy, category;
    bool all = false;
};

// The first selector that is set decides; ownership is what remains when the other three are not
// in use.
bool selected(const ostrel::UnitData& data, const ostrel::UnitRecord& unit, const Selector& selector) {
    if (selector.all) {
        return true;
    }
    if (!selector.unit.empty()) {
        return unit.type == selector.unit;
    }
    if (!selector.category.empty()) {
        // The unit stores a number and the word comes from the lists in data; a number without a
        // word gives null and matches nothing.
        const std::string* word = data.lists.category.wordAt(unit.category);
        // linesRead has one bit for each piece of a unit. Testing the category bit keeps out units
        // whose file has no category line, whatever number the field holds. The shift binds more
        // tightly than the &, so the bit is moved down first.
        return (unit.linesRead >> static_cast<unsigned>(ostrel::UnitPiece::category) & 1u) != 0 &&
               word != nullptr && *word == selector.category;
    }
    // A unit may belong to several factions; one matching name is enough.
    for (std::int32_t faction : unit.ownership) {
        const std::string* word = data.lists.ownership.wordAt(faction);
        if (word != nullptr && *word == selector.ownedBy) {
            return true;
        }
    }
    return false;
}

// Edits are made in memory and stored once at the end. Returns 2 when an edit is refused, 1 when
// reading, selecting or storing fails, and 0 when the output was written.
int set(const std::string& file, const Selector& selector, const std::vector<Change>& changes, bool force) {
    ostrel::UnitData data;
    if (!readFile(file, data)) {
        return 1;
    }
    int matched = 0;
    int changedValues = 0;
    for (std::int32_t i = 0; i < data.units.size(); ++i) {
        if (!selected(data, data.units.at(i), selector)) {
            continue;
        }
        ++matched;
        // Each change sees the result of those before it: KEY.1=10 followed by a scale of 1.5 on
        // KEY.1 multiplies the 10, not the value in the file.
        for (const Change& change : changes) {
            const ostrel::SetResult result = change.scale
                                                 ? ostrel::scaleValue(data, i, change.address, change.factor)
                                                 : ostrel::setValue(data, i, change.address, change.value);
            // Looked up after the edit, so the messages show the type as it now stands in data.
            const std::string& type = data.units.at(i).type;
            // A missing line is no error, so --all can be used on a file where only some units
            // have the line. It is tested before ok, which would end the run.
            if (result.skipped) {
                std::printf("%s: %s skipped: the unit has no such line\n", type.c_str(),
                            change.address.name().c_str());
                continue;
            }
            if (!result.ok) {
                std::fprintf(stderr, "ostrel-cli: %s: %s: %s; nothing written\n", type.c_str(),
                             change.address.name().c_str(), result.error.c_str());
                // Leaves before store is reached, so one refused value keeps the whole output
                // unwritten, even if changes to earlier units were already printed.
                return 2;
            }
            // A successful result without an edit is neither printed nor counted, so the total can
            // be lower than units times changes.
            if (result.edit) {
                ++changedValues;
                std::printf("%s: %s %s -> %s\n", type.c_str(), change.address.name().c_str(),
                            result.change.before.c_str(), result.change.after.c_str());
            }
        }
    }
    // Only an empty selection is an error; units that were selected but needed no change still
    // lead to a write.
    if (matched == 0) {
        std::fprintf(stderr, "ostrel-cli: no unit of %s is selected; nothing written\n", file.c_str());
        return 1;
    }
    const int stored = store(file, data, false, force);
    if (stored == 0) {
        // Said only after the store succeeded. The plural endings follow the numbers: 1 gives "1
        // value changed in 1 unit selected".
        std::printf("%d value%s changed in %d unit%s selected; written to %s\n", changedValues,
                    changedValues == 1 ? "" : "s", matched, matched == 1 ? "" : "s",
                    ostrel::outputPath(file).c_str());
    }
    return stored;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Ostrel's unit data engine on the command line: Browse and store of the unit editor, and "
                 "scripted edits.",
                 "ostrel-cli"};
    app.set_version_flag("--version", "ostrel-cli " OSTREL_VERSION);
    // At least one and at most one subcommand, so after a successful parse either rewrite or set
    // was given.
    app.require_subcommand(1, 1);
    app.footer(std::string(kUsageLine));
    // Both subcommands bind their file argument to this variable, which works because only one of
    // them can be parsed.
    std::string in;
    bool canonical = false;
    bool force = false;
    CLI::App* rewriteCommand = app.add_subcommand(
        "rewrite", "Read the unit data file IN and write it to IN.OSTREL, every line as read.");
    rewriteCommand->add_option("IN", in, "the unit data file (export_descr_unit.txt)")->required();
    rewriteCommand->add_flag(
        "--canonical", canonical,
        "write every unit in the writer's full layout instead of the file's lines as read");
    rewriteCommand->add_flag("--force", force, "replace an IN.OSTREL that holds earlier work (kept as .bak)");

    Selector selector;
    std::vector<std::string> sets, scales;
    bool setForce = false;
    CLI::App* setCommand = app.add_subcommand(
        "set", "Change values of the selected units of FILE and write FILE.OSTREL as the store does.");
    setCommand->add_option("FILE", in, "the unit data file (export_descr_unit.txt)")->required();
    CLI::Option* unitOption = setCommand->add_option("--unit", selector.unit, "the unit whose type is TYPE");
    CLI::Option* ownedOption =
        setCommand->add_option("--owned-by", selector.ownedBy, "every unit whose ownership names FACTION");
    CLI::Option* categoryOption =
        setCommand->add_option("--category", selector.category, "every unit of the category CAT");
    CLI::Option* allOption = setCommand->add_flag("--all", selector.all, "every unit");
    // Covers all six pairs of the four selectors, 3 + 2 + 1, as an exclusion works in both
    // directions. It cannot notice that none was given; the count after parsing does that.
    unitOption->excludes(ownedOption)->excludes(categoryOption)->excludes(allOption);
    ownedOption->excludes(categoryOption)->excludes(allOption);
    categoryOption->excludes(allOption);
    setCommand->add_option("--set", sets,
                           "KEY.N=VALUE: value N of the KEY line (rebalance.KEY.N: of the rebalanced block)");
    setCommand->add_option("--scale", scales, "KEY.N=FACTOR: value N of the KEY line multiplied by FACTOR");
    setCommand->add_flag("--force", setForce, "replace a FILE.OSTREL that holds earlier work (kept as .bak)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help and --version as exceptions with exit code 0, and app.exit prints
        // their text.
        if (error.get_exit_code() == 0) {
            return app.exit(error); // --help, --version
        }
        // A first argument that is neither an option nor a known command is named in the message,
        // in place of the parser's own text.
        const std::string first = argc >= 2 ? argv[1] : "";
        if (!first.empty() && first[0] != '-' && first != "rewrite" && first != "set") {
            std::fprintf(stderr, "ostrel-cli: unknown command '%s'\n%s\n", first.c_str(), kUsageLine);
        } else {
            std::fprintf(stderr, "ostrel-cli: %s\n%s\n", error.what(), kUsageLine);
        }
        return 2;
    }
    if (rewriteCommand->parsed()) {
        return rewrite(in, canonical, force);
    }
    if (unitOption->count() + ownedOption->count() + categoryOption->count() + allOption->count() != 1) {
        std::fprintf(stderr, "ostrel-cli: set takes one of --unit, --owned-by, --category and --all\n%s\n",
                     kUsageLine);
        return 2;
    }
    // Without this, set would read the file and write it out again with nothing changed.
    if (sets.empty() && scales.empty()) {
        std::fprintf(stderr, "ostrel-cli: set takes at least one --set or --scale\n%s\n", kUsageLine);
        return 2;
    }
    // All arguments are parsed before the file is opened, so a mistyped one ends with code 2
    // before anything is read or written.
    std::vector<Change> changes;
    // In the order given: the --set edits first, then the --scale ones.
    for (const std::string& text : sets) {
        changes.emplace_back();
        if (!parseChange(text, false, changes.back())) {
            return 2;
        }
    }
    for (const std::string& text : scales) {
        changes.emplace_back();
        if (!parseChange(text, true, changes.back())) {
            return 2;
        }
    }
    return set(in, selector, changes, setForce);
}
