/*
 * Helpers the window tests share. ProgramFolder makes a temporary program folder whose Img and wav
 * entries link to the built program's folders, with a settings file written from UTF-8 text as
 * Shift-JIS with CR LF line ends. openForm opens a window on such a folder at a given size. The
 * remaining helpers drive the board view with simulated mouse input, find and answer the save
 * question, wait for animation, and build test paths. cellOf and pieceAt take notation
 * coordinates, with files numbered 9 to 1 across the board and ranks from 1, and turn them into
 * zero-based column and row.
 */
#include "shogi/tests/ui_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "shared/text/sjis.h"

namespace darido::testing {

ProgramFolder::ProgramFolder(const QString& ini) {
    namespace fs = std::filesystem;
    const fs::path bin = SUIBAN_BIN_DIR;
    const fs::path here = dir_.path().toStdString();
    std::error_code ec;
    // The error code keeps a failed link from throwing, and the failure is not reported.
    fs::create_directory_symlink(bin / "Img", here / "Img", ec);
    fs::create_directory_symlink(bin / "wav", here / "wav", ec);
    QFile f(settingsFile());
    if (f.open(QIODevice::WriteOnly)) {
        QString text = ini;
        // The ini text is expected with bare \n line ends; each becomes CR LF before encoding.
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        const std::string bytes = sjis::fromUtf8(text.toStdString());
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
}

QString ProgramFolder::settingsText() const {
    QFile f(settingsFile());
    // A missing or unreadable settings file gives an empty string.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return QString::fromStdString(sjis::toUtf8(std::string(b.constData(), static_cast<std::size_t>(b.size()))));
}

std::unique_ptr<TSGForm> openForm(const ProgramFolder& folder, QSize size) {
    FormOptions options;
    options.programFolder = folder.path();
    auto form = std::make_unique<TSGForm>(options);
    form->showWindow();
    form->showNormal();
    form->resize(size);
    QApplication::processEvents();
    // The board is laid out again after the resize has been processed, so cell centres used by
    // cellOf match the final window size.
    form->boardView()->relayout();
    QApplication::processEvents();
    return form;
}

QMessageBox* saveQuestion() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->objectName() == "saveQuestion")
            return box;
    return nullptr;
}

bool answerSaveQuestion(const char* button) {
    QMessageBox* box = saveQuestion();
    if (!box) return false;
    QTest::mouseClick(box->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    // Pending deferred deletions are delivered so the answered box does not linger among
    // allWidgets.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

// For example, file 7 rank 7 becomes column 2, row 6.
QPoint cellOf(const TSGForm& form, int file, int rank) { return form.boardView()->cellCentre(9 - file, rank - 1); }

void drag(TSGForm& form, QPoint from, QPoint to) {
    QWidget* w = form.boardView();
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    // A move through the midpoint before the release makes the view see a drag, not a plain press
    // and release.
    const QPoint mid = (from + to) / 2;
    QTest::mouseMove(w, mid);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

void click(TSGForm& form, QPoint at) {
    QWidget* w = form.boardView();
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

bool waitForAnimation(TSGForm& form) {
    // Waits at most ten seconds, returning false if the animation is still running.
    return QTest::qWaitFor([&form] { return !form.animating(); }, 10000);
}

QString dataFile(const char* name) { return QDir(QStringLiteral(SUIBAN_TEST_DATA)).filePath(QString::fromUtf8(name)); }

QString outputFile(const QString& name) {
    // The output folder is created on first use.
    QDir().mkpath(QStringLiteral(SUIBAN_TEST_OUTPUT));
    return QDir(QStringLiteral(SUIBAN_TEST_OUTPUT)).filePath(name);
}

int pieceAt(const TSGForm& form, int file, int rank) {
    return form.game().position().board().piece(9 - file, rank - 1);
}

}  // namespace darido::testing
