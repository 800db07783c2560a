#pragma once
// Helpers of the Go window tests: a private copy of the program folder (so that
// no test writes into the build's settings file), a window on it with the file
// dialogs replaced, and clicks on the board and the toolbar.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "go/Unit1.h"
#include "go/messageUnit2.h"
#include "shared/settings/inifile.h"

// Readable QString values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace goui::testing {

inline std::string dataPath(const std::string& name) { return std::string(SUIBAN_TEST_DATA) + "/" + name; }

// A copy of the program folder's pictures, sounds and settings file.
class ProgramFolder {
public:
    ProgramFolder() {
        namespace fs = std::filesystem;
        const fs::path bin = SUIBAN_BIN_DIR;
        for (const char* sub : {"Img", "img", "wav"})
            fs::copy(bin / sub, path() / sub, fs::copy_options::recursive);
        fs::copy_file(bin / "suiban.ini", iniPath());
        set("wind", "windowmax", "0");
    }
    std::filesystem::path path() const { return dir_.path().toStdString(); }
    std::filesystem::path iniPath() const { return path() / "suiban.ini"; }
    void set(const char* section, const char* key, const std::string& value) {
        settings::IniFile ini = settings::IniFile::load(iniPath());
        ini.writeString(section, key, value);
        ini.save(iniPath());
    }
    std::string value(const char* section, const char* key) const {
        return settings::IniFile::load(iniPath()).readString(section, key, "<none>");
    }
    QByteArray iniBytes() const {
        QFile f(QString::fromStdString(iniPath().string()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
};

// Every message window that is showing, in no particular order.
inline std::vector<TmessForm*> openMessages() {
    std::vector<TmessForm*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TmessForm*>(w); m && m->isVisible()) found.push_back(m);
    return found;
}

inline void closeMessages() {
    for (TmessForm* m : openMessages()) m->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The save question that is showing, or null.
inline QMessageBox* saveQuestion() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->objectName() == "saveQuestion")
            return box;
    return nullptr;
}

// Presses a button of the save question: "saveAnswer", "discardAnswer" or "cancelAnswer".
inline bool answerSaveQuestion(const char* button) {
    QMessageBox* box = saveQuestion();
    if (!box) return false;
    QTest::mouseClick(box->findChild<QPushButton*>(button), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

// A record-mode window on the folder, shown at a fixed size. The file dialogs
// answer with `chosenFile`.
struct Window {
    explicit Window(const ProgramFolder& folder, QSize size = QSize(1000, 760), const QString& recordFile = {}) {
        StartOptions options;
        options.programFolder = folder.path();
        options.recordFile = recordFile;
        form = std::make_unique<TForm1>(options);
        form->setFileChooser([this](bool save, const QString& filter, const QString&) {
            (save ? saveFilter : openFilter) = filter;
            return chosenFile;
        });
        form->setWindowState(Qt::WindowNoState);
        form->resize(size);
        form->show();
        QCoreApplication::processEvents();
        form->layoutBoard();
    }
    ~Window() {
        form.reset();
        closeMessages();
    }
    const go::Game& game() const { return form->game(); }
    void click(go::Point p, Qt::MouseButton button = Qt::LeftButton) {
        BoardGrid* grid = form->boardGrid();
        QTest::mouseClick(grid, button, Qt::NoModifier, grid->cellCentre(p));
    }
    // Clicks the toolbar button of the command; false when it is not showing.
    bool command(Command c) {
        QCoreApplication::processEvents();
        QAction* action = form->commandAction(c);
        QWidget* button = form->toolBar()->widgetForAction(action);
        if (!action->isVisible() || !button || !button->isVisible()) return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    std::vector<std::string> viewLines() const { return game().moves().viewLines(); }

    std::unique_ptr<TForm1> form;
    QString chosenFile;
    QString openFilter, saveFilter;  // what the dialogs offered last
};

}  // namespace goui::testing
