// Qt's standard dialogs and buttons in Japanese, the save question of the
// board programs and the record-file argument.
#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include "shared/ui/recordargument.h"
#include "shared/ui/savequestion.h"
#include "shared/ui/translations.h"

namespace {

// Button texts without their mnemonics: "はい(&Y)" reads "はい".
QStringList buttonTexts(const QWidget* w) {
    QStringList texts;
    for (const QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        // Buttons that a dialog holds but does not show are skipped, so only what the user sees is
        // compared.
        if (!b->isVisible()) continue;
        QString t = b->text().remove('&');
        // The paren > 0 test keeps a text that starts with "(" whole; only a trailing part such as
        // "(Y)" after a word is cut.
        if (const qsizetype paren = t.indexOf('('); paren > 0 && t.endsWith(')')) t.truncate(paren);
        texts << t;
    }
    return texts;
}

QStringList labelTexts(const QWidget* w) {
    QStringList texts;
    for (const QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisible()) texts << l->text().remove('&');
    return texts;
}

class JapaneseDialogs : public ::testing::Test {
protected:
    // The translations are installed once for the suite. The result is kept so that each test
    // fails with a message instead of comparing English texts.
    static void SetUpTestSuite() { loaded_ = ui::installJapaneseTranslations(); }
    void SetUp() override { ASSERT_TRUE(loaded_) << "Qt's Japanese translations are not installed"; }
    static inline bool loaded_ = false;
};

TEST_F(JapaneseDialogs, StandardButtonsSpeakJapanese) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), QStringLiteral("よろしいですか？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Open | QMessageBox::Save);
    box.show();
    const QStringList texts = buttonTexts(&box);
    for (const char* expected : {"はい", "いいえ", "キャンセル", "開く", "保存"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected << " in " << texts.join(',').toStdString();
    // The translation setup is also expected to switch the default locale to Japanese.
    EXPECT_EQ(QLocale().language(), QLocale::Japanese);
}

TEST_F(JapaneseDialogs, FileAndColourDialogsSpeakJapanese) {
    QTemporaryDir dir;
    // Two empty files give the file list entries, one of them with a Japanese name.
    for (const char* name : {"0573_0905.sgf", "対局.sgf"}) QFile(dir.filePath(QString::fromUtf8(name))).open(QIODevice::WriteOnly);
    QFileDialog files(nullptr, QString(), dir.path(), QStringLiteral("朱鷺囲碁棋譜ﾌｧｲﾙ (*.sgf);;すべてのファイル (*)"));
    // Qt's own dialog is used because a native dialog has no child widgets to inspect.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptOpen);
    files.resize(640, 420);
    files.show();
    // Running the events lets the dialog lay itself out and fill its view before its texts are
    // read.
    QCoreApplication::processEvents();
    const QStringList fileButtons = buttonTexts(&files);
    EXPECT_TRUE(fileButtons.contains(QStringLiteral("開く"))) << fileButtons.join(',').toStdString();
    EXPECT_TRUE(fileButtons.contains(QStringLiteral("キャンセル"))) << fileButtons.join(',').toStdString();
    const QString labels = labelTexts(&files).join('|');
    EXPECT_TRUE(labels.contains(QStringLiteral("ファイル名"))) << labels.toStdString();
    QDir().mkpath(QStringLiteral(SUIBAN_TEST_OUTPUT));
    // The picture is only saved for a person to look at; nothing is asserted on it.
    files.grab().save(QStringLiteral(SUIBAN_TEST_OUTPUT "/japanese-file-dialog.png"));

    QColorDialog colours;
    // As with the file dialog, only Qt's own widgets can be searched for labels and buttons.
    colours.setOption(QColorDialog::DontUseNativeDialog);
    colours.show();
    const QString colourLabels = labelTexts(&colours).join('|');
    EXPECT_TRUE(colourLabels.contains(QStringLiteral("赤"))) << colourLabels.toStdString();
    EXPECT_TRUE(buttonTexts(&colours).contains(QStringLiteral("キャンセル")));
}

// The save question answers once with the button pressed; Escape cancels.
TEST(SaveQuestion, EachButtonGivesItsAnswer) {
    struct Case {
        const char* button;  // object name, or empty for Escape
        ui::SaveAnswer answer;
    };
    // There are four cases: each of the three buttons found by its object name, and Escape, which
    // must answer like キャンセル.
    for (const Case& c : {Case{"saveAnswer", ui::SaveAnswer::Save}, Case{"discardAnswer", ui::SaveAnswer::Discard},
                          Case{"cancelAnswer", ui::SaveAnswer::Cancel}, Case{"", ui::SaveAnswer::Cancel}}) {
        // Each case gets a fresh, shown parent, so the question is window-modal over a real
        // window.
        QWidget parent;
        parent.show();
        int calls = 0;
        std::optional<ui::SaveAnswer> got;
        QPointer<QMessageBox> box = ui::askToSave(&parent, [&](ui::SaveAnswer a) {
            ++calls;
            got = a;
        });
        ASSERT_TRUE(box && box->isVisible());
        EXPECT_EQ(box->windowModality(), Qt::WindowModal) << "the window waits; the event loop does not";
        EXPECT_EQ(box->text(), QString::fromUtf8(ui::kSaveQuestionText));
        // No answer may come before any input, because askToSave returns as soon as the box is
        // open.
        EXPECT_EQ(calls, 0);
        if (*c.button)
            QTest::mouseClick(box->findChild<QPushButton*>(QString::fromLatin1(c.button)), Qt::LeftButton);
        else
            QTest::keyClick(box, Qt::Key_Escape);
        // The box deletes itself through a deferred delete when it closes; running those now lets
        // the QPointer become null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(calls, 1) << c.button;
        EXPECT_EQ(got, c.answer) << c.button;
        EXPECT_TRUE(box.isNull()) << "the question deletes itself";
    }
}

// Only an argument that names an existing regular file counts as a record.
TEST(RecordArgument, OnlyAnExistingFileIsARecord) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("棋譜.kif"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_TRUE(ui::namesRecordFile(file));
    EXPECT_FALSE(ui::namesRecordFile(dir.path())) << "a folder";
    EXPECT_FALSE(ui::namesRecordFile(dir.filePath(QStringLiteral("missing.kif"))));
    // A lobby topic is not a path to any existing file, so it stays a topic.
    EXPECT_FALSE(ui::namesRecordFile(QStringLiteral("IGO123_451"))) << "a game topic";
    // An empty argument is rejected before any file lookup.
    EXPECT_FALSE(ui::namesRecordFile(QString()));
}

}  // namespace
