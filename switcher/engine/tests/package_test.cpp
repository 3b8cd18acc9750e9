/*
 * Checks the package format from both ends: records and contents go through packageBytes and are
 * compared with bytes assembled by hand, and altered copies of such bytes go through readPackage,
 * which must report the right error. One 78-byte reference package feeds the damage tests, so its
 * offsets (record count at 44, first record at 48, data length at 71) recur there. The stored path
 * tests check which paths a record may carry, first alone and then as a set.
 */
#include "lantrix/package.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace lantrix {
namespace {

// Builds the word lowest byte first by shifting, so the expected bytes do not depend on the byte
// order of the host: 71 gives 47 00 00 00.
std::string u32(std::uint32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return b;
}

// The 78-byte package of a mod named m, version 1.0, holding data\a.txt = "abc".
std::string workedExample() {
    std::string bytes("RMDV", 4);
    // Position of the data length word, counted from the start of the file: 48 header bytes, 12
    // fixed record bytes and 11 path bytes make 71.
    bytes += u32(71);
    bytes += std::string("m") + std::string(31, '\0');
    // The bytes of 1.0f, lowest first. The explicit length is needed because a string built from a
    // bare literal would stop at the leading zero byte and shift everything after it.
    bytes += std::string("\x00\x00\x80\x3F", 4);
    bytes += u32(1);
    bytes += u32(5) + u32(3) + std::string("\xFF\xFF\xFF\xFF", 4);
    bytes += std::string("data\\a.txt\0", 11);
    // The data length counts its own four bytes as well as the content: 4 + 3 = 7.
    bytes += u32(7);
    bytes += "abc";
    return bytes;
}

// Leaves the size at 0, since packageBytes fills it in from the contents it is given; the 3 in the
// reference package comes from "abc".
Record file(std::string path) {
    return Record{kFileRecord, 0, kReservedWord, std::move(path)};
}
Record rec(std::uint32_t type, std::string path) {
    return Record{type, 0, kReservedWord, std::move(path)};
}

TEST(PackageFormat, WorkedExampleIsWrittenByteForByte) {
    const std::string expected = workedExample();
    ASSERT_EQ(expected.size(), 78u);
    EXPECT_EQ(packageBytes("m", 1.0f, {file("data\\a.txt")}, {"abc"}), expected);
}

TEST(PackageFormat, WorkedExampleReadsBack) {
    const PackageRead read = readPackage(workedExample());
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(read.package->header.name(), "m");
    EXPECT_EQ(read.package->header.version, 1.0f);
    EXPECT_EQ(read.package->header.displayText(), "m v1.00");
    ASSERT_EQ(read.package->records.size(), 1u);
    EXPECT_EQ(read.package->records[0], (Record{5, 3, 0xFFFFFFFFu, "data\\a.txt"}));
    EXPECT_EQ(read.package->dataLengthPosition, 71u);
    EXPECT_EQ(read.package->dataLength, 7u);
    EXPECT_EQ(read.package->contentOffset(0), 75u);
}

TEST(PackageFormat, TwoFilesAndNothingElse) {
    const std::string bytes = packageBytes("two", 2.0f, {file("data\\ten.txt"), file("data\\twenty.txt")},
                                           {std::string(10, 'x'), std::string(20, 'y')});
    // Each record takes 12 fixed bytes plus its path and NUL, so the table ends at 48 + 25 + 28 =
    // 101, which is where the length word sits.
    const std::uint32_t p = 48 + (12 + 13) + (12 + 16);
    EXPECT_EQ(bytes.substr(4, 4), u32(p));
    EXPECT_EQ(bytes.substr(p, 4), u32(34));
    EXPECT_EQ(bytes.size(), p + 34u);
    EXPECT_EQ(bytes.substr(p + 4), std::string(10, 'x') + std::string(20, 'y'));
}

TEST(PackageFormat, RunAndRemovalRecordsOwnNoBytesAndReservedIsAllOnes) {
    // Four records but a single content: contents are matched with file records alone, so "#!"
    // goes to the second record and the run and removal records around it take none.
    const std::string bytes =
        packageBytes("mod", 1.5f,
                     {rec(kUninstallRunRecord, "data\\u.sh"), file("data\\u.sh"),
                      rec(kInstallRunRecord, "data\\u.sh"), rec(kRemovalRecord, "data\\old.txt")},
                     {"#!"});
    const PackageRead read = readPackage(bytes);
    ASSERT_TRUE(read) << read.error;
    const std::vector<std::uint32_t> sizes = {0, 2, 0, 0};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(read.package->records[i].size, sizes[i]) << i;
        EXPECT_EQ(read.package->records[i].reserved, kReservedWord) << i;
    }
    EXPECT_EQ(read.package->dataLength, 6u);
}

TEST(PackageFormat, ModNameFieldIsZeroFilledAndCutTo31Bytes) {
    // The names cover empty, short, 30 letters and over-long. The 40-letter one keeps 31 letters,
    // which leaves the last of the 32 bytes zero as the terminator.
    for (const std::string& name :
         std::vector<std::string>{"", "a", "Legions of Bronze", std::string(30, 'n'), std::string(40, 'z')}) {
        const std::string bytes = packageBytes(name, 0.0f, {}, {});
        const std::string field = bytes.substr(8, 32);
        const std::string kept = name.substr(0, 31);
        EXPECT_EQ(field, kept + std::string(32 - kept.size(), '\0')) << name;
    }
}

TEST(PackageFormat, EmptyTableIs52BytesAndReads) {
    const std::string bytes = packageBytes("", 0.0f, {}, {});
    ASSERT_EQ(bytes.size(), 52u);
    EXPECT_EQ(bytes.substr(48), u32(4));
    const PackageRead read = readPackage(bytes);
    ASSERT_TRUE(read) << read.error;
    EXPECT_TRUE(read.package->records.empty());
    EXPECT_EQ(read.package->header.displayText(), " v0.00");
}

TEST(PackageFormat, MagicIsNotChecked) {
    std::string bytes = workedExample();
    bytes.replace(0, 4, "XXXX");
    EXPECT_TRUE(readPackage(bytes));
}

TEST(PackageFormat, DisplayText) {
    const struct {
        const char* name;
        float version;
        const char* text;
    } cases[] = {{"unamedmod", 0.0f, "unamedmod v0.00"},
                 {"unamedmod", 1.5f, "unamedmod v1.50"},
                 {"Legions of Bronze", 1.0f, "Legions of Bronze v1.00"},
                 {"m", 2.999f, "m v3.00"},
                 {"neg", -1.25f, "neg v-1.25"}};
    for (const auto& c : cases) {
        EXPECT_EQ(displayText(c.name, c.version), c.text);
    }
    // A name field without NUL shows all 32 bytes.
    PackageHeader header;
    header.modName.fill('q');
    EXPECT_EQ(header.name(), std::string(32, 'q'));
}

struct BadPackage {
    const char* what;
    std::string bytes;
    std::string_view error;
};

std::vector<BadPackage> badPackages() {
    const std::string good = workedExample();
    std::string negative = good;
    negative.replace(44, 4, u32(0xFFFFFFFFu));
    std::string huge = good;
    huge.replace(44, 4, u32(0x7FFFFFFF));
    std::string twoRecords = good;
    // The second record would start at 71, where only 7 bytes are left, fewer than the 12 of its
    // fixed part.
    twoRecords.replace(44, 4, u32(2));
    std::string sizeTooBig = good;
    sizeTooBig.replace(52, 4, u32(4)); // content runs past the data
    std::string sizeHuge = good;
    // Added in 32 bits to the content offset, this would wrap round: 75 + 0xFFFFFFF0 gives 59,
    // which lies inside the file. The bounds check has to hold for such sizes too.
    sizeHuge.replace(52, 4, u32(0xFFFFFFF0u));
    std::string noNul = good.substr(0, 48) + u32(5) + u32(0) + u32(kReservedWord) + "data\\a.txt";
    noNul.replace(44, 4, u32(1));
    // The cuts land in different parts of the layout: 47 is one byte short of the header, 55 is
    // within the 12 fixed bytes that start at 48, 65 within the path, 73 within the length word at
    // 71, and 77 one byte short of the whole. An extra byte is refused as well, so the lengths
    // must account for the whole file.
    return {
        {"empty file", "", kBadHeaderFp},
        {"shorter than a header", good.substr(0, 47), kBadHeaderFp},
        {"header only", good.substr(0, 48), kBadRecordFp},
        {"truncated in the fixed part", good.substr(0, 55), kBadRecordFp},
        {"truncated in the path", good.substr(0, 65), kBadDataOffsets},
        {"truncated before the data length", good.substr(0, 73), kBadDataOffsets},
        {"truncated content", good.substr(0, 77), kBadDataOffsets},
        {"one byte appended", good + "x", kBadDataOffsets},
        {"negative record count", negative, kBadRecordFp},
        {"record count past the end", huge, kBadRecordFp},
        {"second record past the end", twoRecords, kBadRecordFp},
        {"content size past the data", sizeTooBig, kBadDataOffsets},
        {"content size near 4 GiB", sizeHuge, kBadDataOffsets},
        {"path without NUL at the end", noNul, kBadDataOffsets},
        {"garbage", std::string(200, '\xA5'), kBadRecordFp},
        {"zeros", std::string(100, '\0'), kBadDataOffsets},
    };
}

TEST(PackageReader, RefusesDamagedPackages) {
    for (const BadPackage& bad : badPackages()) {
        const PackageRead read = readPackage(bad.bytes);
        EXPECT_FALSE(read) << bad.what;
        EXPECT_EQ(read.error, bad.error) << bad.what;
    }
}

TEST(PackageReader, ReadsFromFile) {
    testing::TempDir dir;
    testing::writeFile(dir / "m.rmd", workedExample());
    EXPECT_TRUE(readPackageFile(dir / "m.rmd"));
    // A missing file and a folder give the same error as a file too short for a header, so callers
    // need no separate case.
    EXPECT_EQ(readPackageFile(dir / "missing.rmd").error, kBadHeaderFp);
    EXPECT_EQ(readPackageFile(dir.path()).error, kBadHeaderFp);
    ASSERT_TRUE(readHeader(dir / "m.rmd"));
    EXPECT_EQ(readHeader(dir / "m.rmd")->displayText(), "m v1.00");
    testing::writeFile(dir / "short.rmd", "RMDV");
    EXPECT_FALSE(readHeader(dir / "short.rmd"));
}

TEST(StoredPaths, LantrixOwnNamesAreReserved) {
    // Only the first real component counts, compared without regard to case or slash direction and
    // after "." components are dropped. It must match whole, so lantrix2 is free, and so is
    // data\lantrix\lock.
    const struct {
        const char* path;
        bool reserved;
    } cases[] = {
        {"lantrix", true},
        {"lantrix\\lock", true},
        {"LANTRIX/journal", true},
        {".\\lantrix\\.\\record-0123456789abcdef.txt", true},
        {"lantrix\\", true},
        {"switcher.ini", true},
        {"Switcher.INI", true},
        {"errorLog.txt", true},
        {".\\ERRORLOG.TXT", true},
        {"data\\lantrix\\lock", false},
        {"data\\switcher.ini", false},
        {"lantrix2\\lock", false},
        {"lantri", false},
        {"switcher.ini.txt", false},
        {"data\\errorLog.txt", false},
        {"switcher.ini\\x.txt", true},
        {"errorlog.txt/x", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isReservedStoredPath(c.path), c.reserved) << c.path;
        EXPECT_EQ(checkStoredPaths({Record{kFileRecord, 1, kReservedWord, c.path}}).empty(), !c.reserved)
            << c.path;
    }
}

TEST(StoredPaths, UnsafePathsAreRefused) {
    // A ".." is refused only as a whole component, so data\..x\a passes, while a colon is refused
    // in a later component too. The backup suffix is refused at the end of a component, a folder's
    // included, in either case; with .txt behind it the name is an ordinary one.
    const struct {
        const char* path;
        bool safe;
    } cases[] = {
        {"data\\a.txt", true},
        {"data/sub/b.txt", true},
        {"data\\..x\\a", true},
        {"data\\x..\\a", true},
        {"", false},
        {"\\data\\a.txt", false},
        {"/etc/passwd", false},
        {"C:\\Windows\\a", false},
        {"c:data\\a", false},
        {"data\\a:stream", false},
        {"..\\a.txt", false},
        {"data\\..\\..\\a", false},
        {"data/../../a", false},
        {"data\\..", false},
        {".", false},
        {"data\\.\\a.txt", true},
        {"data\\units.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", false},
        {"data/units.txt_backup_by_installer_donot_delete", false},
        {"data\\maps_BACKUP_BY_INSTALLER_DONOT_DELETE\\a.tga", false},
        {"data\\units.txt_BACKUP_BY_INSTALLER_DONOT_DELETE.txt", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSafeStoredPath(c.path), c.safe) << c.path;
        const std::string bytes = packageBytes("m", 1.0f, {rec(kRemovalRecord, c.path)}, {});
        const PackageRead read = readPackage(bytes);
        if (c.safe) {
            EXPECT_TRUE(read) << c.path << ": " << read.error;
        } else {
            EXPECT_EQ(read.error, std::string(kUnsafePath) + c.path);
            EXPECT_EQ(readPackage(bytes, ReadChecks::TableOnly).error, std::string(kUnsafePath) + c.path);
        }
    }
}

TEST(StoredPaths, DuplicateTargetsAreRefused) {
    // Paths clash when they fold to the same key, and the error quotes the later one as written.
    // For nesting it quotes the inner path whichever record comes first, and the outer must match
    // whole components: maps_old does not lie in maps.
    const struct {
        std::vector<Record> records;
        std::string error;
    } cases[] = {
        {{file("data\\a.txt"), file("data\\A.TXT")}, std::string(kDuplicatePath) + "data\\A.TXT"},
        {{file("data\\a.txt"), file("data/a.txt")}, std::string(kDuplicatePath) + "data/a.txt"},
        {{file("data\\a.txt"), rec(kRemovalRecord, "DATA\\a.txt")},
         std::string(kDuplicatePath) + "DATA\\a.txt"},
        {{rec(kRemovalRecord, "data\\x"), rec(kRemovalRecord, "data\\\\x")},
         std::string(kDuplicatePath) + "data\\\\x"},
        // A program is run from the file its package installs: no duplicate.
        {{file("data\\setup.sh"), rec(kInstallRunRecord, "data\\setup.sh"),
          rec(kUninstallRunRecord, "data\\setup.sh")},
         ""},
        {{file("data\\a.txt"), file("data\\b.txt")}, ""},
        {{file("data\\maps\\a.tga"), rec(kRemovalRecord, "Data\\Maps")},
         std::string(kNestedPath) + "data\\maps\\a.tga"},
        {{rec(kRemovalRecord, "data\\sub"), file("data\\Sub\\new\\c.txt")},
         std::string(kNestedPath) + "data\\Sub\\new\\c.txt"},
        {{file("data\\maps_old\\a.tga"), rec(kRemovalRecord, "data\\maps")}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkStoredPaths(c.records), c.error);
    }
    EXPECT_EQ(storedPathKey("Data/Sub\\\\A.TXT"), "data\\sub\\a.txt");
}

TEST(PackageWriter, FailingContentFailsTheWrite) {
    std::ostringstream out;
    std::vector<Record> records = {file("data\\a.txt")};
    // The record promises three bytes that the callback never delivers; its false has to reach the
    // caller as a failed write.
    records[0].size = 3;
    EXPECT_FALSE(writePackage(out, "m", 1.0f, records, [](std::size_t, std::ostream&) { return false; }));
}

} // namespace
} // namespace lantrix
