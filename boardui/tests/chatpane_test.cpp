// The board chat pane on the offscreen platform: lines and colours, the
// spectator filter, the input and the canned phrases.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>

#include "boardui/chatpane.h"

namespace boardui {
namespace {

// Colours as the settings file writes them (red in the low byte).
settings::ChatSettings colourful() {
    settings::ChatSettings s = settings::ChatSettings::defaults(settings::Program::Go);
    // The five slots are text, time, name, one the pane does not use, and system. Because red is
    // the low byte, 0x000080 is red 0x80.
    s.colors = {0x000080, 0x008000, 0x800000, 0x808080, 0x008080};  // text, time, name, -, system
    s.chatWindowColor = 0xE0F0FF;
    s.fontName = "ＭＳ ゴシック";
    s.fontSize = 12;
    // fontStyle 1 is expected below to make the log bold.
    s.fontStyle = 1;
    return s;
}

// The colour of the character at `index` of the log's text.
QColor colourAt(const QTextEdit* log, int index) {
    QTextCursor c(log->document());
    // A cursor's charFormat is that of the character before its position, hence index + 1.
    c.setPosition(index + 1);
    return c.charFormat().foreground().color();
}

TEST(BoardChatPane, ChatLinesInTheChatColours) {
    BoardChatPane pane(SpectatorRule::GuestWord);
    pane.applySettings(colourful());
    pane.addChatLine("12:34", "beta", "よろしくお願いします", false);
    pane.addChatLine("12:35", "gamma", "がんばれ", true);
    const QString text = pane.log()->toPlainText();
    EXPECT_EQ(text, QStringLiteral("12:34 beta >よろしくお願いします\n12:35 gamma*>がんばれ\n"));
    // "12:34 " fills indexes 0 to 5, "beta" starts at 6, and " >" ends at 11, so the text starts
    // at 12. The time colour 0x008000 is green 0x80 either way round.
    EXPECT_EQ(colourAt(pane.log(), 0), QColor(0x00, 0x80, 0x00)) << "time";
    EXPECT_EQ(colourAt(pane.log(), 6), QColor(0x00, 0x00, 0x80)) << "name: 0x800000 is blue";
    EXPECT_EQ(colourAt(pane.log(), 12), QColor(0x80, 0x00, 0x00)) << "text";
    const QTextBlock first = pane.log()->document()->firstBlock();
    // A margin of 8 and a first-line indent of -8 put the first line at the edge and indent the
    // wrapped lines by 8.
    EXPECT_EQ(first.blockFormat().leftMargin(), BoardChatPane::kNameIndent);
    EXPECT_EQ(first.blockFormat().textIndent(), -BoardChatPane::kNameIndent);
    EXPECT_TRUE(pane.log()->font().bold());
    EXPECT_EQ(pane.log()->font().pointSize(), 12);
    // chatwindowcolor 0xE0F0FF reads as red FF, green F0, blue E0.
    EXPECT_EQ(pane.log()->palette().color(QPalette::Base), QColor(0xFF, 0xF0, 0xE0));
    EXPECT_EQ(pane.input()->height(), QFontMetrics(pane.log()->font()).height() + 15);
}

TEST(BoardChatPane, SystemTextInItsOwnColourWithoutIndent) {
    BoardChatPane pane(SpectatorRule::GuestWord);
    pane.applySettings(colourful());
    pane.addChatLine("12:34", "beta", "x", false);
    pane.addSystemText("---対局を開始します---\r\n");
    // Each "\r\n" ends a line, so the trailing pair leaves one empty line in the log.
    pane.addSystemText("終局処理STEP１に入りました\r\n手番の方はﾀﾞﾒ入れして下さい\r\n\r\n");
    const QString text = pane.log()->toPlainText();
    EXPECT_EQ(text, QStringLiteral("12:34 beta >x\n---対局を開始します---\n終局処理STEP１に入りました\n"
                                   "手番の方はﾀﾞﾒ入れして下さい\n\n"));
    const int at = static_cast<int>(text.indexOf(QStringLiteral("---")));
    // The system colour 0x008080 becomes (0x80, 0x80, 0x00).
    EXPECT_EQ(colourAt(pane.log(), at), QColor(0x80, 0x80, 0x00));
    // Block 1 is the first system line, and it carries no hanging margin.
    EXPECT_EQ(pane.log()->document()->findBlockByNumber(1).blockFormat().leftMargin(), 0);
    pane.clearLog();
    EXPECT_TRUE(pane.log()->toPlainText().isEmpty());
}

TEST(BoardChatPane, SpectatorLinesAndTheFilter) {
    struct Case { bool watching, refuse, spectator, shown; };
    const Case cases[] = {
        {false, true, true, false},   // a player who refuses spectators' lines
        {true, true, true, true},     // a watcher sees them all the same
        {false, false, true, true},
        {false, true, false, true},   // players' lines always show
    };
    for (const Case& c : cases) {
        BoardChatPane pane(SpectatorRule::GuestWord);
        pane.setWatching(c.watching);
        pane.setRefuseSpectators(c.refuse);
        EXPECT_EQ(pane.addChatLine("09:00", "gamma", "hi", c.spectator), c.shown);
        EXPECT_EQ(pane.log()->toPlainText().isEmpty(), !c.shown) << c.watching << c.refuse << c.spectator;
    }
}

TEST(BoardChatPane, CommandsFromTheLobby) {
    struct Case { SpectatorRule rule; const char* command; const char* shown; };
    // After the command name come the mark, time, name and text lines. An empty mark is a player.
    // "xyz" is a player under GuestWord and a spectator under AnyMark. A bare "CHAT" gives empty
    // fields, leaving only the separators "  >". A lone "\r" also ends a line.
    const Case cases[] = {
        {SpectatorRule::GuestWord, "CHAT\r\n\r\n12:01\r\nbeta\r\nよろしく", "12:01 beta >よろしく\n"},
        {SpectatorRule::GuestWord, "CHAT\r\nguest\r\n12:02\r\ngamma\r\nがんばれ\r\n", "12:02 gamma*>がんばれ\n"},
        {SpectatorRule::GuestWord, "CHAT\r\nxyz\r\n12:03\r\nbeta\r\nok", "12:03 beta >ok\n"},
        {SpectatorRule::AnyMark, "CHAT\r\nxyz\r\n12:03\r\nbeta\r\nok", "12:03 beta*>ok\n"},
        {SpectatorRule::GuestWord, "CHAT\r\n", "  >\n"},
        {SpectatorRule::GuestWord, "CHATSYS\r\nまもなく終了します", "まもなく終了します\n"},
        {SpectatorRule::GuestWord, "CHAT\rguest\r12:04\rgamma\rok\r", "12:04 gamma*>ok\n"},
    };
    for (const Case& c : cases) {
        BoardChatPane pane(c.rule);
        EXPECT_TRUE(pane.receiveCommand(QString::fromUtf8(c.command))) << c.command;
        EXPECT_EQ(pane.log()->toPlainText(), QString::fromUtf8(c.shown)) << c.command;
    }
    BoardChatPane pane(SpectatorRule::GuestWord);
    // Any other command, and an empty text, are refused and leave the log empty.
    EXPECT_FALSE(pane.receiveCommand(QStringLiteral("MOVE\r\n;;B[DD]")));
    EXPECT_FALSE(pane.receiveCommand(QString()));
    EXPECT_TRUE(pane.log()->toPlainText().isEmpty());
}

TEST(BoardChatPane, EnterSendsTheTrimmedText) {
    BoardChatPane pane(SpectatorRule::GuestWord);
    QSignalSpy sent(&pane, &BoardChatPane::sendRequested);
    // The ideographic space U+3000 also counts as a blank.
    pane.input()->setText(QStringLiteral("  お願いします  "));
    QTest::keyClick(pane.input(), Qt::Key_Return);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).toString(), QStringLiteral("CHAT\r\nお願いします"));
    // The input is cleared after Enter, whether or not anything was sent.
    EXPECT_TRUE(pane.input()->text().isEmpty());
    pane.input()->setText(QStringLiteral(" \t　 "));
    QTest::keyClick(pane.input(), Qt::Key_Return);
    EXPECT_EQ(sent.count(), 1) << "blanks only send nothing";
    EXPECT_TRUE(pane.input()->text().isEmpty());
}

TEST(BoardChatPane, CannedPhrasesGoIntoTheInput) {
    BoardChatPane pane(SpectatorRule::GuestWord);
    pane.show();
    // The window must be active before the focus check near the end can pass.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    // A line without a tab is a heading. Each tab-indented line becomes a phrase under the last
    // heading.
    pane.loadPhrases("挨拶\r\n\tよろしくお願いします\r\n\tありがとうございました\r\n対局\r\n\t待ったをお願いします\r\n");
    QTreeWidget* tree = pane.phraseTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->indentation(), 20);
    QTreeWidgetItem* heading = tree->topLevelItem(0);
    ASSERT_EQ(heading->childCount(), 2);
    EXPECT_FALSE(heading->icon(0).isNull());
    pane.input()->setText(QStringLiteral("typed"));
    emit tree->itemClicked(heading, 0);
    EXPECT_EQ(pane.input()->text(), QStringLiteral("typed")) << "a heading does nothing";
    emit tree->itemClicked(heading->child(1), 0);
    // A phrase replaces the typed text, takes the focus and puts the cursor at its end.
    EXPECT_EQ(pane.input()->text(), QStringLiteral("ありがとうございました"));
    EXPECT_TRUE(pane.input()->hasFocus());
    EXPECT_EQ(pane.input()->cursorPosition(), pane.input()->text().size());
    // Empty phrase text leaves the tree with no items.
    pane.loadPhrases("");
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

TEST(BoardChatPane, LayoutOfThePane) {
    BoardChatPane pane(SpectatorRule::GuestWord);
    EXPECT_EQ(pane.sizeHint().width(), BoardChatPane::kWidth);
    EXPECT_EQ(pane.splitter()->orientation(), Qt::Vertical);
    EXPECT_EQ(pane.splitter()->count(), 2);
    EXPECT_TRUE(pane.log()->isReadOnly());
    // The chat area is the splitter's first pane, above the phrase tree.
    EXPECT_EQ(pane.splitter()->widget(0), pane.chatArea());
}

}  // namespace
}  // namespace boardui
