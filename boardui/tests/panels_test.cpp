// The player panels on the offscreen platform: texts of both programs, the two
// layouts, dragging, saved positions, focus and the side to move.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "boardui/BUnit.h"
#include "boardui/WUnit.h"

namespace boardui {
namespace {

// Taken from the build's SUIBAN_BIN_DIR macro; the panels load their pictures from this folder.
const QString kProgramFolder = QStringLiteral(SUIBAN_BIN_DIR);

// A mouse event at a point of the panel, with the global position the panel's
// own mapping gives (the offscreen screen has no window decorations).
void sendMouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons,
               Qt::MouseButton button = Qt::NoButton) {
    // The global point comes from the panel's current position. A panel that has moved therefore
    // turns the same local point into a new global point.
    const QPoint global = target->mapToGlobal(local);
    // "button" is the one that changed (press or release); "buttons" is the set held during the
    // event. Moves pass Qt::NoButton as the changed button.
    QMouseEvent e(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

TEST(PlayerPanels, DesignTextsOfBothPrograms) {
    struct Case {
        BoardGame game;
        bool white;
        const char* name;
        const char* info[3];
        bool visible[3];
        const char* summary;
    };
    // Go panels show all three info lines and "---" as the summary. Shogi panels show only the
    // elapsed-time line, and the summary repeats it. The compact name is "---" for every case.
    const Case cases[] = {
        {BoardGame::Go, false, "黒 ： ---", {"時間 00:00:00", "考慮回数 0回", "ｱｹﾞ石：0"}, {true, true, true}, "---"},
        {BoardGame::Go, true, "白 ： ---", {"時間 00:00:00", "考慮回数 0回", "ｱｹﾞ石：0"}, {true, true, true}, "---"},
        {BoardGame::Shogi, false, "先手 ： ---", {"経過時間 00:00:00", "考慮回数 0回", "残り時間 00:00:00"},
         {true, false, false}, "経過時間 00:00:00"},
        {BoardGame::Shogi, true, "後手 ： ---", {"経過時間 00:00:00", "考慮回数 0回", "残り時間 00:00:00"},
         {true, false, false}, "経過時間 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both panel kinds are driven through the PlayerPanel base, so one table covers black and
        // white alike.
        std::unique_ptr<PlayerPanel> panel;
        if (c.white)
            panel = std::make_unique<TFormWPanel>(c.game, kProgramFolder);
        else
            panel = std::make_unique<TFormBPanel>(c.game, kProgramFolder);
        EXPECT_EQ(panel->nameLine(), QString::fromUtf8(c.name));
        EXPECT_EQ(panel->compactNameLine(), QStringLiteral("---"));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(panel->infoLine(i), QString::fromUtf8(c.info[i])) << i;
            EXPECT_EQ(panel->infoVisible(i), c.visible[i]) << i;
        }
        EXPECT_EQ(panel->summary(), QString::fromUtf8(c.summary));
        // The pictures of the program folder are behind the labels.
        EXPECT_EQ(panel->fullPicture().size(), PlayerPanel::kFullSize);
        EXPECT_EQ(panel->compactPicture().size(), PlayerPanel::kCompactSize);
    }
}

TEST(PlayerPanels, AWindowOfItsOwnAboveTheBoard) {
    TFormBPanel panel(BoardGame::Go, kProgramFolder);
    EXPECT_TRUE(panel.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowStaysOnTopHint);
    // 200/255 is about 0.784. The 0.01 tolerance allows for the platform rounding window opacity.
    EXPECT_NEAR(panel.windowOpacity(), 200.0 / 255.0, 0.01);
    EXPECT_EQ(panel.font().pixelSize(), 12);
    EXPECT_EQ(panel.font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    // Names in the compact layout are drawn in white and the summary in black.
    EXPECT_EQ(panel.nameLabel(true)->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(panel.summaryLabel()->palette().color(QPalette::WindowText), QColor(Qt::black));
}

TEST(PlayerPanels, ChangeFlagSwitchesLayoutAndSize) {
    TFormBPanel black(BoardGame::Go, kProgramFolder);
    TFormWPanel white(BoardGame::Go, kProgramFolder);
    black.show();
    white.show();
    for (PlayerPanel* p : {static_cast<PlayerPanel*>(&black), static_cast<PlayerPanel*>(&white)}) {
        // A shown panel starts in the full layout: the full name label is visible and the compact
        // one is hidden.
        EXPECT_FALSE(p->ChangeFLG());
        EXPECT_EQ(p->size(), PlayerPanel::kFullSize);
        EXPECT_TRUE(p->nameLabel(false)->isVisible());
        EXPECT_FALSE(p->nameLabel(true)->isVisible());
    }
    // The menu item switches both panels at once.
    for (PlayerPanel* p : {static_cast<PlayerPanel*>(&black), static_cast<PlayerPanel*>(&white)})
        p->setProperty("ChangeFLG", true);
    for (PlayerPanel* p : {static_cast<PlayerPanel*>(&black), static_cast<PlayerPanel*>(&white)}) {
        EXPECT_TRUE(p->ChangeFLG());
        // In the compact layout the panel shrinks to kCompactSize. The summary replaces the info
        // lines.
        EXPECT_EQ(p->size(), PlayerPanel::kCompactSize);
        EXPECT_TRUE(p->summaryLabel()->isVisible());
        EXPECT_FALSE(p->infoLabel(0)->isVisible());
    }
    // The setter switches back to the full layout, and the size follows.
    black.setChangeFLG(false);
    EXPECT_EQ(black.size(), PlayerPanel::kFullSize);
}

TEST(PlayerPanels, TextsReachBothLayouts) {
    TFormBPanel panel(BoardGame::Go, kProgramFolder);
    panel.setNameLine(QStringLiteral("黒：ALPHA 三段"));
    panel.setInfoLine(0, QStringLiteral("時間 00:09:58"));
    // An index outside 0..2 is ignored when set and reads back as an empty string.
    panel.setInfoLine(7, QStringLiteral("ignored"));
    panel.setSummary(QStringLiteral("時間00:09:58 ｱｹﾞ石2 考慮回数5回"));
    EXPECT_EQ(panel.nameLabel(false)->text(), QStringLiteral("黒：ALPHA 三段"));
    EXPECT_EQ(panel.nameLabel(true)->text(), QStringLiteral("黒：ALPHA 三段"));
    EXPECT_EQ(panel.infoLine(0), QStringLiteral("時間 00:09:58"));
    EXPECT_EQ(panel.infoLine(7), QString());
    EXPECT_EQ(panel.summary(), QStringLiteral("時間00:09:58 ｱｹﾞ石2 考慮回数5回"));
    // Long texts shrink to fit rather than lose their end; short ones keep the panel font.
    for (QLabel* l : {panel.summaryLabel(), panel.nameLabel(false)}) {
        // Each label's text, measured in the label's own font, must fit the label's width. A long
        // text gets a smaller font instead of being cut off.
        EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
        // Shrinking stops at 9 pixels.
        EXPECT_GE(l->font().pixelSize(), 9);
    }
    panel.setSummary(QStringLiteral("---"));
    // A short text brings the font back to the panel's 12 pixels.
    EXPECT_EQ(panel.summaryLabel()->font().pixelSize(), 12);
}

TEST(PlayerPanels, DraggingAnywhereMovesAndStoresThePlace) {
    TFormBPanel panel(BoardGame::Go, kProgramFolder);
    panel.placeAt(QPoint(300, 200));
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy stored(&panel, &PlayerPanel::positionStored);
    // A press on the time label (labels let the press through to the panel).
    const QPoint onLabel = panel.infoLabel(0)->geometry().center();
    // childAt returning null shows that labels and pictures are transparent to the mouse. A press
    // anywhere reaches the panel itself.
    EXPECT_EQ(panel.childAt(onLabel), nullptr) << "labels and pictures take no presses";
    sendMouse(&panel, QEvent::MouseButtonPress, onLabel, Qt::LeftButton, Qt::LeftButton);
    sendMouse(&panel, QEvent::MouseMove, onLabel + QPoint(30, 20), Qt::LeftButton);
    sendMouse(&panel, QEvent::MouseMove, onLabel + QPoint(10, 30), Qt::LeftButton);
    // sendMouse maps through the panel's position after the previous move. Each local offset from
    // onLabel is therefore one global step: x = 300+30+10 = 340, y = 200+20+30 = 250.
    EXPECT_EQ(panel.pos(), QPoint(300 + 30 + 10, 200 + 20 + 30)) << "each move shifts by the pointer's movement";
    // The saved place stays at the placeAt value while the drag is still in progress.
    EXPECT_EQ(panel.savedPosition(), QPoint(300, 200)) << "stored on release only";
    sendMouse(&panel, QEvent::MouseButtonRelease, onLabel, Qt::NoButton, Qt::LeftButton);
    // A release emits positionStored once, with the final top-left corner as its argument.
    ASSERT_EQ(stored.count(), 1);
    EXPECT_EQ(stored.at(0).at(0).toPoint(), QPoint(340, 250));
    EXPECT_EQ(panel.savedPosition(), QPoint(340, 250));
    // Moving without the button, or with the right one, moves nothing.
    sendMouse(&panel, QEvent::MouseMove, onLabel + QPoint(50, 50), Qt::NoButton);
    sendMouse(&panel, QEvent::MouseButtonPress, onLabel, Qt::RightButton, Qt::RightButton);
    sendMouse(&panel, QEvent::MouseMove, onLabel + QPoint(50, 50), Qt::RightButton);
    EXPECT_EQ(panel.pos(), QPoint(340, 250));
}

TEST(PlayerPanels, TheWhitePanelReturnsToItsSavedPlaceWhenShown) {
    TFormWPanel panel(BoardGame::Go, kProgramFolder);
    panel.placeAt(QPoint(120, 80));
    // move() changes the window but not the saved place. show() then brings the panel back to the
    // placeAt point.
    panel.move(QPoint(500, 500));
    panel.show();
    EXPECT_EQ(panel.pos(), QPoint(120, 80));
    panel.hide();
    // shiftBy works while the panel is hidden and also updates the saved place: 120+5 = 125, 80-5
    // = 75.
    panel.shiftBy(QPoint(5, -5));
    EXPECT_EQ(panel.savedPosition(), QPoint(125, 75)) << "following the main window keeps the new place";
}

TEST(PlayerPanels, KeysAndShowingGiveTheFocusBack) {
    QWidget main;
    auto* target = new QLineEdit(&main);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    TFormBPanel panel(BoardGame::Go, kProgramFolder);
    panel.setFocusTarget(target);
    panel.show();
    // The focus is returned from the event loop, so pending events are processed before checking.
    QCoreApplication::processEvents();
    EXPECT_TRUE(target->hasFocus());
    // Clearing the focus first proves that the key press, not the earlier show, gives it back.
    target->clearFocus();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&panel, &key);
    QCoreApplication::processEvents();
    EXPECT_TRUE(target->hasFocus());
    // The key sent to the panel only returns the focus. It is not forwarded to the line edit.
    EXPECT_TRUE(target->text().isEmpty()) << "the key itself is not typed anywhere";
}

TEST(PlayerPanels, TheSideToMoveIsBold) {
    TFormBPanel first(BoardGame::Shogi, kProgramFolder);
    TFormWPanel second(BoardGame::Shogi, kProgramFolder);
    // The first argument is the side to move: both of its name labels turn bold and the other
    // panel's do not.
    markSideToMove(first, second);
    EXPECT_TRUE(first.nameLabel(false)->font().bold());
    EXPECT_TRUE(first.nameLabel(true)->font().bold());
    EXPECT_FALSE(second.nameLabel(false)->font().bold());
    markSideToMove(second, first);
    EXPECT_FALSE(first.nameLabel(false)->font().bold());
    EXPECT_FALSE(first.nameLabel(true)->font().bold());
    EXPECT_TRUE(second.nameLabel(true)->font().bold());
    // Only the name labels change weight; the info lines keep the regular font.
    EXPECT_FALSE(second.infoLabel(0)->font().bold());
}

TEST(PlayerPanels, SavedPlacesAreBroughtOntoTheScreen) {
    // The bounds are screen minus panel: 1280-184 = 1096 for x and 1024-90 = 934 for y.
    const QSize screen(1280, 1024), panel(184, 90);
    struct Case { QPoint saved, placed; };
    // Negative coordinates clamp to 0 and coordinates past the bounds clamp to 1096 or 934. A
    // place exactly on the bound, like (1096, 934), is kept.
    const Case cases[] = {
        {{100, 100}, {100, 100}},
        {{-20, -5}, {0, 0}},
        {{1200, 10}, {1096, 10}},
        {{10, 5000}, {10, 934}},  // saved below the bottom: the lower edge on the screen's
        {{1096, 934}, {1096, 934}},
    };
    for (const Case& c : cases) EXPECT_EQ(keepOnScreen(c.saved, panel, screen), c.placed) << c.saved.x() << "," << c.saved.y();
}

TEST(PlayerPanels, MissingPicturesLeavePlainPanels) {
    TFormBPanel panel(BoardGame::Go, QStringLiteral("/nonexistent-folder"));
    // A folder without pictures leaves the picture null but does not stop the panel from being
    // built.
    EXPECT_TRUE(panel.fullPicture().isNull());
    panel.show();
    const QImage shot = panel.grab().toImage();
    // grab() returns device pixels, so the expected size is the full layout scaled by the device
    // pixel ratio.
    EXPECT_EQ(shot.size(), PlayerPanel::kFullSize * shot.devicePixelRatio());
}

}  // namespace
}  // namespace boardui
