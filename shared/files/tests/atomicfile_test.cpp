// The atomic write: the content, the modes, a read-only target, what is left
// behind, and folders of this user only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "shared/files/atomicfile.h"

namespace files {
namespace {

namespace fs = std::filesystem;

// A unique folder from mkdtemp, removed with its contents on destruction. The owner gets full
// rights on it first, so the folder stays removable.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "filesXXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(AtomicWrite, ReplacesTheWholeFileAndLeavesNothingBehind) {
    TempDir dir;
    fs::path file = dir.path() / "record.sgf";
    ASSERT_EQ(writeAtomically(file, "first"), WriteStatus::Ok);
    // Fifteen bytes with a NUL inside show that the contents are written by length, not as a C
    // string.
    ASSERT_EQ(writeAtomically(file, std::string("second\0with nul", 15)), WriteStatus::Ok);
    EXPECT_EQ(read(file), std::string("second\0with nul", 15));
    ASSERT_EQ(writeAtomically(file, ""), WriteStatus::Ok);
    EXPECT_EQ(read(file), "");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    // Exactly one entry means every temporary file was renamed away rather than left in the
    // folder.
    EXPECT_EQ(entries, 1) << "no temporary file stays";
}

TEST(AtomicWrite, ModesOfNewAndExistingFiles) {
    TempDir dir;
    // A known umask makes the new file's mode predictable: 0644 less 022 stays 0644.
    mode_t old = ::umask(022);
    fs::path open = dir.path() / "picture.bmp";
    fs::path secret = dir.path() / "member.ini";
    EXPECT_EQ(writeAtomically(open, "x"), WriteStatus::Ok);
    EXPECT_EQ(modeOf(open), 0644u);
    EXPECT_EQ(writeAtomically(secret, "pw"), WriteStatus::Ok);
    ::chmod(secret.c_str(), 0640);
    EXPECT_EQ(writeAtomically(secret, "pw2"), WriteStatus::Ok);
    EXPECT_EQ(modeOf(secret), 0640u) << "an existing file keeps its mode";
    EXPECT_EQ(writeAtomically(secret, "pw3", FileAccess::OwnerOnly), WriteStatus::Ok);
    EXPECT_EQ(modeOf(secret), 0600u);
    ::umask(old);
}

TEST(AtomicWrite, RefusesReadOnlyTargetsAndMissingFolders) {
    TempDir dir;
    fs::path file = dir.path() / "locked.kif";
    ASSERT_EQ(writeAtomically(file, "keep"), WriteStatus::Ok);
    ::chmod(file.c_str(), 0444);
    // The read-only target is refused before any temporary file is made, so it still holds "keep".
    EXPECT_EQ(writeAtomically(file, "lost"), WriteStatus::ReadOnly);
    EXPECT_EQ(read(file), "keep");
    // With no parent folder, mkstemp fails and the result is WriteError.
    EXPECT_EQ(writeAtomically(dir.path() / "no" / "such.txt", "x"), WriteStatus::WriteError);
}

TEST(PrivateFolder, CreatesTightensAndRefusesLinks) {
    TempDir dir;
    fs::path mine = dir.path() / "mine";
    ASSERT_TRUE(privateFolder(mine));
    EXPECT_EQ(modeOf(mine), 0700u);
    ::chmod(mine.c_str(), 0755);
    // A folder loosened to 0755 is tightened back to 0700 on the next call.
    ASSERT_TRUE(privateFolder(mine));
    EXPECT_EQ(modeOf(mine), 0700u);
    // A link planted where the folder should be is not followed.
    fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directory(elsewhere);
    fs::path link = dir.path() / "link";
    fs::create_directory_symlink(elsewhere, link);
    EXPECT_FALSE(privateFolder(link));
    // A file is not a folder.
    fs::path file = dir.path() / "file";
    ASSERT_EQ(writeAtomically(file, "x"), WriteStatus::Ok);
    EXPECT_FALSE(privateFolder(file));
    // A missing parent makes mkdir fail with an error other than EEXIST.
    EXPECT_FALSE(privateFolder(dir.path() / "no" / "parent"));
}

}  // namespace
}  // namespace files
