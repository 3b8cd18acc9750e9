#include "commands.h"

#include "brennor/description_editing.h"
#include "brennor/descriptions_file.h"

#include <cstdio>
#include <string>

namespace brennor::cli {

namespace {

bool wantsHelp(const std::vector<std::string>& args) {
    return args.size() == 1 && (args[0] == "--help" || args[0] == "-h");
}

// Open Descr without its dialog: a file that is missing or empty is an error here, as there is no list
// from before to keep.
bool readList(const std::string& in, DescriptionList& list) {
    const DescriptionsReadResult read = readDescriptionsFile(in, list);
    switch (read.status) {
    case DescriptionsReadStatus::Read:
        return true;
    case DescriptionsReadStatus::Empty:
        std::fprintf(stderr, "brennor-cli: \"%s\" is empty\n", in.c_str());
        return false;
    case DescriptionsReadStatus::NotFound:
        std::fprintf(stderr, "brennor-cli: \"%s\" does not exist\n", in.c_str());
        return false;
    case DescriptionsReadStatus::Unreadable:
    case DescriptionsReadStatus::TooManyEntries:
        std::fprintf(stderr, "brennor-cli: %s\n", read.error.c_str());
        return false;
    }
    return false;
}

} // namespace

int descrRewrite(const std::vector<std::string>& args) {
    if (wantsHelp(args)) {
        std::puts(
            "usage: brennor-cli descr-rewrite IN OUT\n"
            "Reads the building descriptions file IN (UTF-16LE, UTF-8 or Windows-1252) and writes it to OUT\n"
            "as Save Descr does: UTF-16LE with byte-order mark, CR LF line ends.");
        return 0;
    }
    if (args.size() != 2) {
        std::fputs("usage: brennor-cli descr-rewrite IN OUT\n", stderr);
        return 2;
    }
    DescriptionList list;
    if (!readList(args[0], list))
        return 1;
    const DescriptionsWriteResult written = writeDescriptionsFile(args[1], list);
    if (!written.ok) {
        std::fprintf(stderr, "brennor-cli: %s\n", written.error.c_str());
        return 1;
    }
    return 0;
}

int enums(const std::vector<std::string>& args) {
    if (wantsHelp(args)) {
        std::puts("usage: brennor-cli enums IN OUT\n"
                  "Reads the building descriptions file IN and writes every key to OUT as Build Enums does: "
                  "without\n"
                  "braces, one a line, CR LF, in the 8-bit code page Windows-1252.");
        return 0;
    }
    if (args.size() != 2) {
        std::fputs("usage: brennor-cli enums IN OUT\n", stderr);
        return 2;
    }
    DescriptionList list;
    if (!readList(args[0], list))
        return 1;
    const EnumFileWriteResult written = writeEnumFile(args[1], list);
    if (!written.ok) {
        std::fprintf(stderr, "brennor-cli: %s\n", written.error.c_str());
        return 1;
    }
    if (written.keysWithReplacements > 0)
        std::fprintf(stderr,
                     "brennor-cli: %zu of %zu keys hold characters that Windows-1252 cannot hold; they were "
                     "written with '?' in their place\n",
                     written.keysWithReplacements, written.keysWritten);
    return 0;
}

} // namespace brennor::cli
