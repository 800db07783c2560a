// Pictures of the panels and the chat pane for people to look at, written to
// the test output folder: both panel layouts of both programs in play, and a
// chat pane with players' and spectators' lines.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include "boardui/BUnit.h"
#include "boardui/WUnit.h"
#include "boardui/chatpane.h"

namespace boardui {
namespace {

// Taken from the build's SUIBAN_BIN_DIR macro, as in the panel tests, so the real pictures are
// used.
const QString kProgramFolder = QStringLiteral(SUIBAN_BIN_DIR);

// Creates the output folder on every call (mkpath succeeds if it already exists) and names the
// file "boardui-<name>.png".
QString outputFile(const QString& name) {
    QDir().mkpath(SUIBAN_TEST_OUTPUT);
    return QString(SUIBAN_TEST_OUTPUT) + "/boardui-" + name + ".png";
}

// Showing the widget and processing events lets pending layout and resizing happen before grab()
// renders it.
QImage shot(QWidget& w) {
    w.show();
    QCoreApplication::processEvents();
    return w.grab().toImage();
}

// Fills every text of a Go panel with sample values for the black or the white player.
void goTexts(PlayerPanel& p, bool white) {
    p.setNameLine(white ? QStringLiteral("白：BETA 二段") : QStringLiteral("黒：ALPHA 三段"));
    p.setInfoLine(0, white ? QStringLiteral("時間 00:00:27") : QStringLiteral("時間 00:08:41"));
    p.setInfoLine(1, white ? QStringLiteral("考慮回数 3回") : QStringLiteral("考慮回数 5回"));
    p.setInfoLine(2, white ? QStringLiteral("ｱｹﾞ石：4") : QStringLiteral("ｱｹﾞ石：2"));
    p.setSummary(white ? QStringLiteral("時間00:00:27 ｱｹﾞ石4 考慮回数3回")
                       : QStringLiteral("時間00:08:41 ｱｹﾞ石2 考慮回数5回"));
}

TEST(Screenshots, PanelsInBothLayouts) {
    TFormBPanel goBlack(BoardGame::Go, kProgramFolder);
    TFormWPanel goWhite(BoardGame::Go, kProgramFolder);
    TFormBPanel shogiFirst(BoardGame::Shogi, kProgramFolder);
    TFormWPanel shogiSecond(BoardGame::Shogi, kProgramFolder);
    goTexts(goBlack, false);
    goTexts(goWhite, true);
    shogiFirst.setNameLine(QStringLiteral("先手 ： alpha"));
    shogiSecond.setNameLine(QStringLiteral("後手 ： beta"));
    shogiFirst.setInfoLine(0, QStringLiteral("経過時間 00:12:05"));
    shogiSecond.setInfoLine(0, QStringLiteral("経過時間 00:09:50"));
    shogiFirst.setSummary(QStringLiteral("経過時間 00:12:05"));
    shogiSecond.setSummary(QStringLiteral("経過時間 00:09:50"));
    // The first Shogi player is marked as the side to move, so the sheet shows a bold name.
    markSideToMove(shogiFirst, shogiSecond);

    std::vector<std::pair<QImage, QString>> tiles;
    for (PlayerPanel* p : {static_cast<PlayerPanel*>(&goBlack), static_cast<PlayerPanel*>(&goWhite),
                           static_cast<PlayerPanel*>(&shogiFirst), static_cast<PlayerPanel*>(&shogiSecond)}) {
        // Tiles 0 to 3 are taken in the full layout, in the order Go black, Go white, Shogi first,
        // Shogi second.
        p->setChangeFLG(false);
        tiles.push_back({shot(*p), QString()});
    }
    for (PlayerPanel* p : {static_cast<PlayerPanel*>(&goBlack), static_cast<PlayerPanel*>(&goWhite),
                           static_cast<PlayerPanel*>(&shogiFirst), static_cast<PlayerPanel*>(&shogiSecond)}) {
        // Tiles 4 to 7 are the same four panels in the compact layout.
        p->setChangeFLG(true);
        tiles.push_back({shot(*p), QString()});
    }
    // The panels over a board-coloured ground, at their alpha, twice the size.
    const int pad = 12, cellW = 184 + pad, cellH = 90 + pad;
    // The sheet is 12 + 4*196 = 796 pixels wide and 12 + 102 + 30 + 12 = 156 pixels high. It has
    // one row of full panels and a shorter row of compact ones.
    QImage sheet(pad + 4 * cellW, pad + cellH + 30 + pad, QImage::Format_RGB32);
    sheet.fill(QColor(214, 170, 104));
    QPainter p(&sheet);
    for (int i = 0; i < 8; ++i) {
        const QImage& img = tiles[static_cast<std::size_t>(i)].first;
        ASSERT_FALSE(img.isNull());
        // Each tile is painted at kAlpha/255 over the ground colour to show how the translucent
        // panel looks above a board.
        p.setOpacity(PlayerPanel::kAlpha / 255.0);
        // Column is i % 4 and row is i / 4, so the full and compact versions of the same panel sit
        // one above the other.
        p.drawImage(QPoint(pad + (i % 4) * cellW, pad + (i / 4) * cellH), img);
    }
    p.end();
    // Nearest-pixel scaling doubles the sheet to 1592 × 312 without blurring the text.
    const QImage big = sheet.scaled(sheet.size() * 2, Qt::KeepAspectRatio, Qt::FastTransformation);
    ASSERT_TRUE(big.save(outputFile("panels")));
    // Tile 0 is from the full layout and tile 4 from the compact one; both are in device pixels.
    EXPECT_EQ(tiles[0].first.size(), PlayerPanel::kFullSize * tiles[0].first.devicePixelRatio());
    EXPECT_EQ(tiles[4].first.size(), PlayerPanel::kCompactSize * tiles[4].first.devicePixelRatio());
}

TEST(Screenshots, ChatPaneWithPlayersAndSpectators) {
    BoardChatPane pane(SpectatorRule::GuestWord);
    settings::ChatSettings chat = settings::ChatSettings::defaults(settings::Program::Go);
    chat.colors = {0x202020, 0x808080, 0xA04000, 0, 0x2060C0};
    chat.chatWindowColor = 0xF4FAFF;
    chat.fontSize = 10;
    pane.applySettings(chat);
    // A phrase list: a line without a leading tab starts a group, and each tab-indented line is a
    // phrase in that group. Lines end in CR LF.
    std::string text = "挨拶\r\n\tよろしくお願いします\r\n\tありがとうございました\r\n対局中\r\n\t考えます\r\n";
    pane.loadPhrases(text);
    pane.phraseTree()->expandAll();
    pane.addSystemText("---対局を開始します---\r\n");
    // A CHAT command is split on CR LF into the command, a second field (empty for players), a
    // time, the speaker's name and the text.
    pane.receiveCommand(QStringLiteral("CHAT\r\n\r\n21:03\r\nalpha\r\nよろしくお願いします"));
    pane.receiveCommand(QStringLiteral("CHAT\r\n\r\n21:03\r\nbeta\r\nお願いします"));
    // A non-empty second field marks a spectator's line. This long text also shows how wrapped
    // lines are laid out.
    pane.receiveCommand(QStringLiteral("CHAT\r\nguest\r\n21:05\r\ngamma\r\n"
                                       "観戦させていただきます。長い一行は折り返されて、続きの行は少し字下げされます"));
    pane.addSystemText("gammaさんは対局室に入室しました。\r\n");
    pane.addSystemText("終局処理STEP１に入りました\r\n手番の方はﾀﾞﾒ入れして下さい\r\n\r\n");
    // CHATSYS carries one server notice after the command line.
    pane.receiveCommand(QStringLiteral("CHATSYS\r\n22時からサーバーを再起動します"));
    pane.resize(BoardChatPane::kWidth, 520);
    const QImage img = shot(pane);
    ASSERT_FALSE(img.isNull());
    ASSERT_TRUE(img.save(outputFile("chat")));
    // The spectator's name appears in the log followed by "*>", unlike the players' lines.
    EXPECT_TRUE(pane.log()->toPlainText().contains(QStringLiteral("gamma*>")));
}

}  // namespace
}  // namespace boardui
