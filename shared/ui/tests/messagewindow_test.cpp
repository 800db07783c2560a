/*
 * Checks TmessForm and MessageRegister. A message window shows its caption and text on top without
 * being modal, closes with OK and deletes itself. Its text width is clamped between given bounds,
 * and long text wraps between characters without losing or cutting anything. The register tracks a
 * fixed number of windows oldest first, frees a place when one closes, and closes its windows when
 * asked or destroyed. The fixture closes every message window after each test and runs the pending
 * deletes, so one test's windows never count in the next.
 */
#include "shared/ui/messagewindow.h"
#include "shared/ui/wrappedlabel.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using ui::MessageRegister;
using ui::TmessForm;

// Closed message windows delete themselves later; running the deferred deletes now makes QPointers
// null and removes the windows from the top-level list.
void deleteClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Every message window showing, tracked or not.
int showingWindows() {
    // Windows are counted from the top-level widgets rather than from the register, so untracked
    // windows count too.
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TmessForm*>(w); m && m->isVisible()) ++n;
    return n;
}

TmessForm* open(MessageRegister& reg, const QString& text) {
    auto* form = new TmessForm(QStringLiteral("情報"), text);
    // The window is tracked before it is shown, as the register expects its windows to be handed
    // over when they are made.
    reg.track(form);
    form->show();
    return form;
}

class MessageWindow : public ::testing::Test {
protected:
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<TmessForm*>(w)) m->close();
        deleteClosed();
    }
};

TEST_F(MessageWindow, ShowsCaptionAndTextOnTopWithoutBlockingAndOkClosesIt) {
    QPointer<TmessForm> form = new TmessForm(QStringLiteral("警告"), QStringLiteral("一行目\r\n二行目"));
    form->show();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("警告"));
    // The Windows line break "\r\n" must become a single "\n".
    EXPECT_EQ(form->text(), QStringLiteral("一行目\n二行目")) << "a Windows line break is one newline";
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(form->isModal());
    QTest::mouseClick(form->okButton(), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    deleteClosed();
    EXPECT_TRUE(form.isNull()) << "a closed message deletes itself";
}

TEST_F(MessageWindow, TextWidthFollowsTheLongestLineWithinItsBounds) {
    struct Case {
        const char* what;
        QString text;
        int least, most;
    };
    const QString longLine(200, QChar(u'あ'));
    // The third case has wide bounds so the clamp does not apply and only the choice of line is
    // tested. Its last line, 20 あ, is wider than 短い.
    for (const Case& c : {Case{"short text gets the least width", QStringLiteral("はい"), 240, 480},
                          Case{"a long line is held to the most", longLine, 240, 480},
                          Case{"the longest of several lines counts", QStringLiteral("短い\n") + longLine.left(20), 100, 2000}}) {
        TmessForm form(QStringLiteral("c"), c.text);
        form.fitTextWidth(c.least, c.most);
        const auto* label = form.findChild<QLabel*>(QStringLiteral("messageText"));
        ASSERT_NE(label, nullptr);
        // In every case the last line is also the widest, so it stands for the longest line.
        const int widest = label->fontMetrics().horizontalAdvance(c.text.split('\n').last());
        // The label gets 8 pixels beyond its widest line, and then the bounds apply: a short text
        // such as はい is raised to 240, and 200 あ are held to 480.
        const int expected = std::clamp(widest + 8, c.least, c.most);
        EXPECT_EQ(label->minimumWidth(), expected) << c.what;
        EXPECT_GE(label->minimumWidth(), c.least) << c.what;
        EXPECT_LE(label->minimumWidth(), c.most) << c.what;
    }
}

TEST_F(MessageWindow, RegisterTracksUpToItsPlacesAndCloseAllLeavesTheRest) {
    MessageRegister reg;
    std::vector<TmessForm*> forms;
    // This fills every tracked place.
    for (int i = 0; i < MessageRegister::kTracked; ++i) forms.push_back(open(reg, QString::number(i)));
    auto* extra = new TmessForm(QStringLiteral("情報"), QStringLiteral("extra"));
    // A full register refuses the window; it still shows, but untracked.
    EXPECT_FALSE(reg.track(extra)) << "no place beyond the tracked count";
    extra->show();
    EXPECT_EQ(reg.openCount(), MessageRegister::kTracked);
    // The untracked window is counted here but not by the register.
    EXPECT_EQ(showingWindows(), MessageRegister::kTracked + 1);
    const QList<TmessForm*> tracked = reg.openWindows();
    ASSERT_EQ(tracked.size(), MessageRegister::kTracked);
    EXPECT_EQ(tracked.front()->text(), "0") << "oldest first";
    EXPECT_EQ(tracked.back()->text(), QString::number(MessageRegister::kTracked - 1));

    // A closed window frees its place.
    QTest::mouseClick(forms[5]->okButton(), Qt::LeftButton);
    // The place is freed as soon as the window closes, before it is deleted.
    EXPECT_EQ(reg.openCount(), MessageRegister::kTracked - 1);
    deleteClosed();
    auto* again = new TmessForm(QStringLiteral("情報"), QStringLiteral("again"));
    EXPECT_TRUE(reg.track(again));
    again->show();
    // A newly tracked window goes to the back, after the older ones.
    EXPECT_EQ(reg.openWindows().back(), again);

    reg.closeAll();
    deleteClosed();
    EXPECT_EQ(reg.openCount(), 0);
    // closeAll closes only tracked windows; the untracked one stays visible.
    EXPECT_EQ(showingWindows(), 1) << "the untracked window stays";
    EXPECT_TRUE(extra->isVisible());
}

TEST_F(MessageWindow, RegisterClosesItsWindowsWhenItGoes) {
    QPointer<TmessForm> form;
    {
        MessageRegister reg;
        form = open(reg, QStringLiteral("x"));
        ASSERT_TRUE(form->isVisible());
    }
    // The register's destructor closes its windows. Deletion may still be pending, so the window
    // is either gone or hidden.
    EXPECT_TRUE(form.isNull() || !form->isVisible());
    deleteClosed();
    EXPECT_TRUE(form.isNull());
}

// Long lines wrap between characters, a run without any break breaks anywhere,
// and the window is tall enough for every line: nothing is cut or lost.
TEST_F(MessageWindow, LongTextWrapsBetweenCharactersAndEveryLineFits) {
    struct Case {
        const char* what;
        QString text;
    };
    // The 90 x's make a run with no break opportunity, which has to be broken anywhere.
    const QString path = QStringLiteral("/home/taro/棋譜/") + QString(90, QChar(u'x')) + QStringLiteral("/0573_0905.sgf");
    const Case cases[] = {
        {"a long Japanese sentence",
         QStringLiteral("ログインの手続きができません。お手数ですが、サポート窓口までご連絡ください。"
                        "段級位に相違があると当社が判断した場合、段級位の変更、もしくは接続の拒否を行う場合がございます。")},
        {"a path without break opportunities", QStringLiteral("棋譜を読み込めませんでした。\n") + path},
        {"short lines stay whole", QStringLiteral("一行目\n\n三行目")},
    };
    for (const Case& c : cases) {
        auto* form = new TmessForm(QStringLiteral("Message"), c.text);
        form->fitTextWidth(240, 480);
        form->show();
        // Processing events lets the layout settle, so the label has its final width before its
        // lines are measured.
        QCoreApplication::processEvents();
        const auto* label = form->findChild<ui::WrappedLabel*>(QStringLiteral("messageText"));
        ASSERT_NE(label, nullptr);
        // These are the lines as the label wraps them at its current width.
        const QStringList lines = label->linesAt(label->width());
        const QFontMetrics metrics(label->font());
        for (const QString& line : lines) {
            // Trailing spaces at a wrap take no room, so each line is measured trimmed.
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), label->width()) << c.what << ": " << line.toStdString();
            EXPECT_FALSE(line.startsWith(QStringLiteral("。")) || line.startsWith(QStringLiteral("、")))
                << c.what << ": a line never starts with a full stop or comma";
        }
        // Joining the wrapped lines must give back the text without its newlines, so wrapping
        // neither drops nor adds characters.
        EXPECT_EQ(lines.join(QString()), QString(c.text).remove('\n')) << c.what << ": no character is lost";
        // The label must be at least as tall as its own height for that width, so no line is cut
        // off at the bottom.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << c.what << ": every line is inside";
        // The window may exceed the 480-pixel text bound only by its margins and frame, up to 560
        // pixels.
        EXPECT_LE(form->width(), 560) << c.what;
        // Only the two long cases must wrap; the short-lines case has fewer than 60 characters.
        if (c.text.size() > 60) {
            EXPECT_GT(lines.size(), c.text.count(QLatin1Char('\n')) + 1) << c.what << ": long lines wrap";
        }
        QDir().mkpath(QStringLiteral(SUIBAN_TEST_OUTPUT));
        // Only the path case is saved as a picture for a person to look at.
        if (&c == &cases[1]) form->grab().save(QStringLiteral(SUIBAN_TEST_OUTPUT "/message-long-path.png"));
        // The closed window deletes itself later; the fixture's TearDown runs the deletes.
        form->close();
    }
}

}  // namespace
