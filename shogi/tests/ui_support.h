#pragma once
// Helpers of the window tests: a throw-away program folder (pictures and
// sounds borrowed from the build's program folder, a settings file of the
// test's own) and mouse driving in board coordinates.
#include <QMessageBox>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "shogi/mainUnit.h"

namespace darido::testing {

class ProgramFolder {
public:
    // `ini` is the settings file's text (UTF-8; written as Shift-JIS).
    explicit ProgramFolder(const QString& ini = QStringLiteral("[wind]\nwindowmax=0\n"));
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    QString settingsFile() const { return file(QStringLiteral("suiban.ini")); }
    // The settings file as UTF-8 text.
    QString settingsText() const;

private:
    QTemporaryDir dir_;
};

// A window on the folder, shown at `size` and laid out.
std::unique_ptr<TSGForm> openForm(const ProgramFolder& folder, QSize size = {900, 640});

// Board cell of a file (1..9) and rank (1..9) as the first seat reads them.
QPoint cellOf(const TSGForm& form, int file, int rank);
// Drags with the left button from one point of the board view to another.
void drag(TSGForm& form, QPoint from, QPoint to);
// A press and release at one point.
void click(TSGForm& form, QPoint at);
// Waits (bounded) until no slide runs.
bool waitForAnimation(TSGForm& form);
// The test data folder and the test output folder.
QString dataFile(const char* name);
QString outputFile(const QString& name);
// The save question that is showing, or null.
QMessageBox* saveQuestion();
// Presses a button of the save question: "saveAnswer", "discardAnswer" or "cancelAnswer".
bool answerSaveQuestion(const char* button);
// The piece byte at a file and rank.
int pieceAt(const TSGForm& form, int file, int rank);

}  // namespace darido::testing
