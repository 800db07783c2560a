// The diagnostics both boards share: which entry the autoplay list gives, the
// report's lines and times, and where the report may be written.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "boardui/boardreport.h"

namespace boardui {
namespace {

// An unreadable file gives an empty text, so the comparisons that follow fail instead of crashing.
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

TEST(BoardReport, AutoplayEntriesByMoveNumberWithTheWatcherGate) {
    BoardReport r;
    r.setAutoplay({"DD", "PP", "*", "-", "CC"});
    struct Case {
        int index;
        bool found;
        const char* entry;
        bool gated;
    };
    // Entries are numbered by move with "*" skipped: index 2 passes over "*" and gives "-". Every
    // entry after a "*" is gated until someone watches. Index 4 lies past the four real entries,
    // and -1 lies before the first.
    const Case cases[] = {{0, true, "DD", false}, {1, true, "PP", false}, {2, true, "-", true},
                          {3, true, "CC", true},  {4, false, "", true},   {-1, false, "", false}};
    for (const Case& c : cases) {
        QString entry;
        bool gated = false;
        EXPECT_EQ(r.autoplayMove(c.index, entry, gated), c.found) << c.index;
        if (!c.found) continue;
        EXPECT_EQ(entry, c.entry) << c.index;
        EXPECT_EQ(gated, c.gated) << c.index;
    }
}

TEST(BoardReport, EachAutoplayEntryIsHandedOutOnceAndGatedUntilWatched) {
    BoardReport r;
    r.setAutoplay({"7g7f", "*", "3c3d", "resign"});
    struct Step {
        int index;
        bool watched;
        bool given;
        const char* entry;
    };
    // Once an index is handed out, that index and every earlier one are never given again, whether
    // or not the move was accepted.
    const Step steps[] = {
        {0, false, true, "7g7f"},
        {0, false, false, ""},       // the same position again (a redraw): not twice
        {1, false, false, ""},       // behind "*" without a watcher
        {1, true, true, "3c3d"},     // the watcher came
        {1, true, false, ""},        // refused by the rules: not repeated
        {0, true, false, ""},        // moves taken back: nothing earlier again
        {2, true, true, "resign"},
        {3, true, false, ""},        // past the end
    };
    for (const Step& s : steps) {
        QString entry;
        EXPECT_EQ(r.takeAutoplayMove(s.index, s.watched, entry), s.given) << s.index << " " << s.watched;
        if (s.given) {
            EXPECT_EQ(entry, s.entry);
        }
    }
}

TEST(BoardReport, LinesStayLinesAndTheTimesFollowThem) {
    ReportLines lines("Test board report");
    lines.add("text", "MOVE\r\nBW[B]");
    lines.add("sent", "MOVE\r\nBW[B]", '|');
    lines.add("number", -42);
    lines.add("flag", true);
    BoardReport r;
    r.noteSent(1, 100);
    r.noteSent(3, 300);
    r.noteReceived(2, 250);
    // In a plain value "\r\n" becomes two spaces, while a given separator replaces each character,
    // giving "||". true is written as 1. Sent and received times follow as number:time pairs in
    // the order they were noted.
    EXPECT_EQ(r.text(lines),
              "Test board report\n"
              "text=MOVE  BW[B]\n"
              "sent=MOVE||BW[B]\n"
              "number=-42\n"
              "flag=1\n"
              "sent=1:100,3:300\n"
              "received=2:250\n");
}

TEST(BoardReport, WritesTheWholeFileAndReplacesItAtomically) {
    QTemporaryDir dir;
    BoardReport r;
    EXPECT_FALSE(r.reporting());
    r.write(ReportLines("nothing"));  // no path: nothing written, no failure
    r.setPath(dir.filePath("SHOGI2_7-1.txt"));
    ASSERT_TRUE(r.reporting());
    ReportLines first("first");
    first.add("moves", 1);
    r.write(first);
    ReportLines second("second");
    second.add("moves", 2);
    r.write(second);
    // Only the second write's content remains, and the sent and received lines are present even
    // when empty.
    EXPECT_EQ(readAll(r.path()), "second\nmoves=2\nsent=\nreceived=\n");
    // No ".part" file remains and the folder holds one file, so each write goes through a
    // temporary file that then replaces the report.
    EXPECT_FALSE(QFile::exists(r.path() + ".part"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    // A folder that does not exist: nothing written, no failure.
    r.setPath(dir.filePath("missing/SHOGI2_7-1.txt"));
    r.write(second);
    // The failed write must not create the file or its folder.
    EXPECT_FALSE(QFile::exists(r.path()));
}

TEST(BoardReport, TheEnvironmentNamesTheFileOnlyForAPlainTopic) {
    QTemporaryDir dir;
    // Here the topic is "IGO1_3.a-b", and ASCII letters, digits, "_", "." and "-" are accepted. A
    // slash, an empty topic or non-ASCII letters turn reporting off.
    qputenv("SUIBAN_BOARD_REPORT", dir.path().toLocal8Bit());
    // Commas and blanks both separate entries and the outer blanks are dropped, giving 7g7f, 3c3d,
    // *, resign. That is why index 2 is "resign" and gated.
    qputenv("SUIBAN_BOARD_AUTOPLAY", " 7g7f,3c3d  * resign ");
    const QString pid = QString::number(QCoreApplication::applicationPid());
    struct Case {
        const char* topic;
        bool reported;
    };
    const Case cases[] = {{"SHOGI2_12", true}, {"IGO1_3.a-b", true}, {"../escape", false},
                          {"a/b", false},      {"", false},          {"名前", false}};
    for (const Case& c : cases) {
        const BoardReport r = BoardReport::fromEnvironment(QString::fromUtf8(c.topic));
        EXPECT_EQ(r.reporting(), c.reported) << c.topic;
        if (c.reported) {
            // The file name is the topic, "-", the process id and ".txt".
            EXPECT_EQ(r.path(), QDir(dir.path()).filePath(QString::fromUtf8(c.topic) + "-" + pid + ".txt"));
        }
    }
    const BoardReport r = BoardReport::fromEnvironment("SHOGI2_12");
    QString entry;
    bool gated = false;
    ASSERT_TRUE(r.autoplayMove(2, entry, gated));
    EXPECT_EQ(entry, "resign");
    EXPECT_TRUE(gated);
    EXPECT_FALSE(r.autoplayMove(3, entry, gated));

    qunsetenv("SUIBAN_BOARD_REPORT");
    qunsetenv("SUIBAN_BOARD_AUTOPLAY");
    // With both variables unset, neither reporting nor autoplay is on.
    const BoardReport off = BoardReport::fromEnvironment("SHOGI2_12");
    EXPECT_FALSE(off.reporting());
    EXPECT_FALSE(off.autoplaying());
}

}  // namespace
}  // namespace boardui
