/*
 * Checks the naming rules of the link: which strings validTopic accepts as topics, how lobby and
 * board section parts and full section names are built on a per-user prefix, and how linkFolder
 * creates, tightens or refuses the folder named by kFolderVariable. FolderTest points that
 * variable into a fresh temporary directory before each test and unsets it afterwards, so
 * linkFolder only ever sees that path.
 */
#include "shared/link/names.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/link/section.h"

namespace boardlink::detail {
namespace {

TEST(TopicTest, OnlyShortPlainTopicsAreTopics) {
    struct Case {
        std::string topic;
        bool valid;
    };
    // Up to 64 characters pass and 65 fail; empty, a leading dot, "..", separators, spaces,
    // backslashes, control characters, an embedded NUL and non-ASCII text are all refused.
    const Case cases[] = {
        {"IGO12_3451", true},
        {"SHOGI3_1.2-x", true},
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"", false},
        {".hidden", false},
        {"a/b", false},
        {"a b", false},
        {"a\\b", false},
        {"a\nb", false},
        {std::string("a\0b", 3), false},
        {"対局", false},
        {"..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(validTopic(c.topic), c.valid) << c.topic;
}

TEST(SectionNameTest, TheProtocolNamesFollowThePrivatePrefixAndTheBoard) {
    // The board part puts "C" between topic and number, and the lobby part appends the number
    // directly, so "IGO5_31" with 0 gives "IGO5_310".
    EXPECT_EQ(lobbySectionPart("T", 15), "T15");
    EXPECT_EQ(boardSectionPart("T", 15), "TC15");
    EXPECT_EQ(lobbySectionPart("IGO5_31", 0), "IGO5_310");
    EXPECT_EQ(boardSectionPart("IGO5_31", 65535), "IGO5_31C65535");

    const std::string prefix = sectionPrefix("/run/user/0/suiban-link");
    // The prefix starts with "/suiban-<euid>-", ends in '-' and holds no second slash, and it is
    // the same for the same folder but differs between folders.
    EXPECT_EQ(prefix.rfind("/suiban-" + std::to_string(::geteuid()) + "-", 0), 0u);
    EXPECT_EQ(prefix.back(), '-');
    EXPECT_EQ(prefix.find('/', 1), std::string::npos);
    EXPECT_NE(prefix, sectionPrefix("/tmp/other"));
    EXPECT_EQ(prefix, sectionPrefix("/run/user/0/suiban-link"));
    // Two boards with the same topic (two lobbies on one machine) never share a name.
    EXPECT_NE(sectionName(prefix, 100, "T15"), sectionName(prefix, 101, "T15"));
    // The full name is the prefix, the number, '-' and the part.
    EXPECT_EQ(sectionName(prefix, 100, "T15"), prefix + "100-T15");
}

class FolderTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv(kFolderVariable, path().toLocal8Bit()); }
    void TearDown() override { qunsetenv(kFolderVariable); }
    QString path() const { return root_.path() + "/link"; }
    mode_t mode() const {
        struct stat st {};
        // lstat reports a symlink's own mode rather than its target's, and 0 stands for a missing
        // path.
        return ::lstat(path().toLocal8Bit().constData(), &st) == 0 ? st.st_mode : 0;
    }
    QTemporaryDir root_;
};

TEST_F(FolderTest, IsCreatedPrivate) {
    EXPECT_EQ(linkFolder(), path().toStdString());
    EXPECT_TRUE(S_ISDIR(mode()));
    EXPECT_EQ(mode() & 0777, 0700u);
}

TEST_F(FolderTest, AnOpenFolderIsMadePrivate) {
    ASSERT_TRUE(QDir().mkdir(path()));
    ASSERT_EQ(::chmod(path().toLocal8Bit().constData(), 0777), 0);
    EXPECT_EQ(linkFolder(), path().toStdString());
    EXPECT_EQ(mode() & 0777, 0700u);
}

TEST_F(FolderTest, ALinkOrAFileIsNotAFolder) {
    // The link points at a real directory and is still refused, as is a plain file in its place.
    ASSERT_EQ(::symlink(root_.path().toLocal8Bit().constData(), path().toLocal8Bit().constData()), 0);
    EXPECT_EQ(linkFolder(), "");
    ASSERT_EQ(::unlink(path().toLocal8Bit().constData()), 0);
    FILE* f = std::fopen(path().toLocal8Bit().constData(), "w");
    std::fclose(f);
    EXPECT_EQ(linkFolder(), "");
}

TEST_F(FolderTest, APathTooLongForAnEndpointIsRefused) {
    // A 125-character absolute path is refused, and so is a relative one.
    qputenv(kFolderVariable, QByteArray("/tmp/") + QByteArray(120, 'x'));
    EXPECT_EQ(linkFolder(), "");
    qputenv(kFolderVariable, QByteArray("relative/folder"));
    EXPECT_EQ(linkFolder(), "");
}

}  // namespace
}  // namespace boardlink::detail
