/*
 * Follows a TemporaryFile from open() to its end: by commit(), by a recorded failure, or by
 * destruction without a commit. Each test works in its own folder and counts the entries, since
 * the part file lies beside its target until it is renamed or unlinked. The last test lets the
 * cleaner run while one part is still held open.
 */
#include "kit/temporary_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kit::files;

namespace {

class TemporaryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() / ("kit-temporary-file-test-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder_, ignored);
    }
    // A file that cannot be opened reads as an empty text, so comparing with non-empty content
    // also proves that the file exists.
    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }
    fs::path folder_;
};

TEST_F(TemporaryFileTest, WritesOutOfOrderAndReplacesTheTargetKeepingItsPermissions) {
    const fs::path target = folder_ / "package.rmd";
    std::ofstream(target) << "older";
    // Set explicitly, because the mode of a file made by a stream depends on the umask.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    TemporaryFile file;
    ASSERT_TRUE(file.open(target)) << file.error();
    // The part must share the target's folder, as a rename cannot cross file systems.
    EXPECT_EQ(file.path().parent_path(), folder_);
    EXPECT_TRUE(isPartFileName(file.path().filename().string())) << file.path();
    EXPECT_FALSE(isTemporaryName(file.path().filename().string())) << "recovery must not take it";
    // "body" lands on bytes 4 to 7 and leaves a gap before it; writeAt() then fills bytes 0 to 3,
    // giving "headbody".
    ASSERT_TRUE(file.seek(4));
    ASSERT_TRUE(file.write("body"));
    ASSERT_TRUE(file.writeAt(0, "head"));
    EXPECT_EQ(read(target), "older") << "the target stays until the commit";
    const WriteResult committed = file.commit();
    ASSERT_TRUE(committed.ok) << committed.error;
    EXPECT_EQ(read(target), "headbody");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    // The mask strips the file type: 0100640 becomes 0640.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(TemporaryFileTest, AFileDroppedOrFailedLeavesTheTargetAndNoTemporaryFile) {
    const fs::path target = folder_ / "package.rmd";
    std::ofstream(target) << "older";
    {
        TemporaryFile dropped;
        ASSERT_TRUE(dropped.open(target));
        ASSERT_TRUE(dropped.write("new"));
        // The target and its part file; the destructor at the end of the block unlinks the part.
        EXPECT_EQ(entries(), 2u);
    }
    EXPECT_EQ(entries(), 1u);
    TemporaryFile failed;
    ASSERT_TRUE(failed.open(target));
    // Only records the reason. commit() then skips the rename, reports this first error and
    // discards the part.
    failed.fail(ENOSPC);
    const WriteResult result = failed.commit();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "cannot write " + target.string() + ": " + reasonOf(ENOSPC));
    EXPECT_EQ(read(target), "older");
    EXPECT_EQ(entries(), 1u);

    TemporaryFile onFolder;
    EXPECT_FALSE(onFolder.open(folder_));
    EXPECT_EQ(onFolder.error(), "cannot write " + folder_.string() + ": it is a folder");
    // A device is never replaced by a rename over it.
    TemporaryFile onDevice;
    EXPECT_FALSE(onDevice.open("/dev/null"));
    EXPECT_EQ(onDevice.error(), "cannot write /dev/null: it is no regular file");
    struct stat device {};
    ASSERT_EQ(::stat("/dev/null", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
}

TEST_F(TemporaryFileTest, OnlyPartsNobodyHoldsAreRemoved) {
    // A flock belongs to the open file description, so the cleaner's own open() of this part
    // conflicts with it even within one process.
    TemporaryFile held;
    ASSERT_TRUE(held.open(folder_ / "a.rmd"));
    // A leftover of a writer that is gone: the file, without its lock.
    const std::string abandoned = ".b.rmd.kit-part-0123456789abcdef";
    // The stream takes no lock and is closed at once, so the cleaner gets the lock and may unlink
    // the file.
    std::ofstream(folder_ / abandoned) << "half";
    // Not a part file: a temporary file of replaceFile(), another writer's business.
    const std::string other = ".c.ini.kit-tmp-0123456789abcdef";
    std::ofstream(folder_ / other) << "half";
    EXPECT_EQ(removeAbandonedParts(folder_), std::vector<std::string>{abandoned});
    EXPECT_TRUE(fs::exists(held.path()));
    EXPECT_TRUE(fs::exists(folder_ / other));
    // The rename still finds the part under its name, which shows that the cleaner left it usable.
    EXPECT_TRUE(held.commit().ok);
}

} // namespace
