/*
 * Backs the two subcommands that work on a building descriptions file. Both load the whole list
 * through readList and then hand it to a single engine call that writes OUT. The list is local to
 * each call, so nothing carries over between commands. A failed read returns 1 before the writer
 * is called, which leaves OUT as it was.
 */
#include "commands.h"

#include "brennor/description_editing.h"
#include "brennor/descriptions_file.h"

#include <cstdio>
#include <string>

namespace brennor::cli {

namespace {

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
    // These two states share a branch because the reader supplies the reason in read.error, while
    // the cases above word their own message.
    case DescriptionsReadStatus::Unreadable:
    case DescriptionsReadStatus::TooManyEntries:
        std::fprintf(stderr, "brennor-cli: %s\n", read.error.c_str());
        return false;
    }
    return false;
}

} // namespace

int descrRewrite(const std::string& in, const std::string& out, bool canonical) {
    DescriptionList list;
    if (!readList(in, list))
        return 1;
    const DescriptionsWriteResult written = writeDescriptionsFile(
        out, list, canonical ? DescriptionsLayout::Canonical : DescriptionsLayout::KeptAsRead);
    if (!written.ok) {
        std::fprintf(stderr, "brennor-cli: %s\n", written.error.c_str());
        return 1;
    }
    return 0;
}

int enums(const std::string& in, const std::string& out) {
    DescriptionList list;
    if (!readList(in, list))
        return 1;
    const EnumFileWriteResult written = writeEnumFile(out, list);
    if (!written.ok) {
        std::fprintf(stderr, "brennor-cli: %s\n", written.error.c_str());
        return 1;
    }
    // Replaced characters are a warning, not a failure: the file has been written by now and the
    // status stays 0. A caller that needs exact keys has to watch stderr.
    if (written.keysWithReplacements > 0)
        std::fprintf(stderr,
                     "brennor-cli: %zu of %zu keys hold characters that Windows-1252 cannot hold; they were "
                     "written with '?' in their place\n",
                     written.keysWithReplacements, written.keysWritten);
    return 0;
}

} // namespace brennor::cli
