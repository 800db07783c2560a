// TokiGo's report: the position, the record and the move times of its game.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "go/boardreport.h"
#include "go/engine/game.h"

namespace goui {
namespace {

TEST(BoardReport, WritesThePositionAndTheMoveTimes) {
    QTemporaryDir dir;
    go::Game game;
    game.loadRecord(";FF[4]SZ[9]KM[6.5]");
    // Black (3,2) and White (7,8) appear below as the X in column 3 of row 2 and the O in column 7
    // of row 8; turn is B again.
    game.clickPlay({3, 2});
    game.clickPlay({7, 8});
    BoardReport r;
    r.setPath(dir.filePath("IGO2_10-1.txt"));
    r.noteSent(1, 100);
    r.noteReceived(2, 250);
    BoardReportState s;
    s.game = &game;
    s.localSide = 1;
    s.lastSent = "MOVE\r\n;B[CB]";
    r.write(boardReportLines(s));
    QFile f(r.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith("TokiGo board report\nside=1\n"));
    EXPECT_TRUE(text.contains("moves=2\n"));
    EXPECT_TRUE(text.contains("turn=B\n"));
    EXPECT_TRUE(text.contains("row=.........\nrow=..X......\n"));
    EXPECT_TRUE(text.contains("row=......O..\n"));
    // The CRLF inside the last sent text is written as ||, keeping it on one report line.
    EXPECT_TRUE(text.contains("lastsent=MOVE||;B[CB]\n"));
    EXPECT_TRUE(text.contains("sent=1:100\nreceived=2:250\n"));
    // No .part file is left beside the report once write returns.
    EXPECT_FALSE(QFile::exists(r.path() + ".part"));
}

}  // namespace
}  // namespace goui
