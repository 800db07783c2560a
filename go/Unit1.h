#pragma once
// The main window `TForm1` of the Go program: toolbar, menus, status bar, the
// board grid and the move list `KBox` (record mode) or the chat pane (online),
// the player panels and the choice windows. It holds no rules: every stone,
// record and count goes through the game engine, an online game through the
// online game model (go/engine/online.h), whose events the window carries out;
// the window only chooses what to show and which message to give.
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "boardui/boardprinter.h"
#include "go/boardgrid.h"
#include "go/boardpaint.h"
#include "go/boardreport.h"
#include "go/engine/clock.h"
#include "go/engine/game.h"
#include "go/engine/online.h"
#include "go/engine/recordfile.h"
#include "go/messageUnit2.h"
#include "shared/link/commands.h"
#include "shared/settings/settings.h"

class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPagedPaintDevice;
class QSplitter;
class QTimer;
class QToolBar;

namespace boardui {
class BoardChatPane;
class TFormBPanel;
class TFormWPanel;
}

namespace ui {
class SoundPlayer;
}
namespace boardlink {
class THDDEClient;
}

namespace goui {

class TForm2;
class TForm3;
class TForm4;
class TForm5;

struct StartOptions {
    // Base of every relative file name; settings are read from and written here.
    std::filesystem::path programFolder;
    // The link topic given on the command line; empty in record mode.
    QString topic;
    // A record file to open in record mode once the window shows ("open with").
    QString recordFile;
    // The time of the online clocks; null: the machine's steady clock. Tests
    // step their own.
    const go::TimeSource* timeSource = nullptr;
};

// The toolbar commands, in toolbar order.
enum class Command {
    Load, Save, Settings, Restore, Draw, Undo, Pass, Resign, Dame, EndStep, Count, LeaveEnd, Quit,
    First, Back5, Back1, Forward1, Forward5, Last,
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(StartOptions options, QWidget* parent = nullptr);
    ~TForm1() override;

    // Asks for a file name: `save` for the save dialog, with the filter and the
    // name offered. Empty when cancelled. Tests replace the dialogs.
    using FileChooser = std::function<QString(bool save, const QString& filter, const QString& offered)>;
    void setFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }
    // Chooses the printer before printing; false cancels. Tests replace the dialog.
    // Chooses the printer in place of the print dialog (tests); the device is
    // the board printer's.
    using PrintChooser = std::function<bool(QPagedPaintDevice& printer)>;
    void setPrintChooser(PrintChooser chooser) { printChooser_ = std::move(chooser); }

    const go::Game& game() const { return game_; }
    // The online game (null in record mode).
    const go::OnlineGame* online() const { return online_.get(); }
    BoardGrid* boardGrid() const { return grid_; }
    BoardArea* boardArea() const { return area_; }
    QListWidget* moveListView() const { return kbox_; }
    QAction* commandAction(Command c) const;
    QToolBar* toolBar() const { return toolBar_; }
    QToolBar* debugBar() const { return debugBar_; }
    QString statusText(int panel) const;
    MessageWindows& messages() { return messages_; }
    TForm2* settingsDialog();
    QPlainTextEdit* debugMemo();
    TForm3* newGameDialog();
    const settings::BoardSettings& boardSettings() const { return settings_; }
    QString currentFileName() const { return currentFile_; }
    ui::SoundPlayer* sounds() const { return sounds_; }
    // The six check items of 表示, in menu order.
    QAction* viewItem(int i) const { return viewItems_[i]; }
    // The player panels, the chat pane (online only), the choice windows and
    // the busy panel.
    // The panels are made at start for a game and when first asked for in
    // record mode, where they are not shown.
    boardui::TFormBPanel* blackPanel();
    boardui::TFormWPanel* whitePanel();
    boardui::BoardChatPane* chatPane() const { return chat_; }
    TForm4* yesNoWindow() const { return form4_; }
    TForm5* disconnectionWindow() const { return form5_; }
    QLabel* busyPanel() const { return busyPanel_; }
    // The 500 ms clock timer `Timer1` (online only) and its work.
    QTimer* clockTimer() const { return timer1_; }
    void Timer1Timer();
    // The diagnostics of boardreport.h (main sets them from the environment).
    void setBoardReport(BoardReport report);

    // ---- commands (the toolbar, the menus and the board call these)
    // A click on the board by the handler of the current phase.
    void boardClick(go::Point p, Qt::MouseButton button);
    void passCommand();
    void navigate(Command c);
    // 読込 / 保存 without their dialogs (and without the save question). A file
    // that is no record leaves the game as it was and says why; false then.
    bool loadFile(const QString& path);
    bool saveFile(const QString& path);
    // Whether the record has moves that were not saved (record mode only):
    // closing, 読込, 設定 and 新規 ask first.
    bool hasUnsavedMoves() const;
    void restoreCommand();
    void dameCommand();
    void endStepCommand();
    void countCommand();
    void leaveEndCommand();
    // Online only: 引分け, 待った, 投了.
    void drawCommand();
    void takeBackCommand();
    void resignCommand();
    // The new-game and settings dialogs' results.
    void startNewGame(int lines, int handicap, const QString& blackName, const QString& whiteName);
    void applySettings(const settings::IgoGameSettings& chosen);
    // 印刷 onto a printer already chosen.
    bool printTo(QPagedPaintDevice& printer);

    // ---- shared operations
    // Plays the sound of the code and opens a message window ("Message").
    void showMessage(const QString& text, int soundCode);
    void closeAllMessages();
    void closeQuestions();
    void playSound(int code);
    void playStoneSound(bool localMove);

    // Lays out the board in its area and repaints.
    void layoutBoard();

    // ---- the link
    // Connects the window to its link client (online mode): received payloads
    // go to HDDEClient1Recv, the close request closes the window.
    void attachLink(boardlink::THDDEClient* link);
    boardlink::THDDEClient* link() const { return link_; }
    // A payload from the lobby (Shift-JIS), handed on as text.
    void HDDEClient1Recv(const QByteArray& data);
    // The receive handler: splits the command into lines and hands it to the
    // command dispatcher (the debugging replay calls it too).
    void HDDEServer1Recv(const QString& text);
    // The words the board takes from the lobby; a word without a handler is ignored.
    boardlink::CommandDispatcher& linkCommands() { return linkCommands_; }
    // Send to lobby: hands the text (as Shift-JIS) to the link client and keeps a copy.
    void sendToLobby(const QString& text);
    QString lastSentText() const { return lastSent_; }
    // "通信確認", shown from the start of online mode until the game starts.
    TmessForm* preparationWindow() const { return preparation_; }
    // The debugging replay: a transcript of link traffic, stepped block by block.
    bool debugLoadTranscript(const QString& path);
    // Takes the next block; false when the transcript is used up.
    bool debugStep();
    QString lastDebugBlock() const { return lastDebugBlock_; }

signals:
    // The window has closed (the program may end once the link has delivered
    // what was sent last).
    void windowClosed();
    // A text was handed to the link (tests and diagnostics listen).
    void textSent(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createStatusBar();
    void createDebugControls();
    void applyViewItems();
    void loadHeader(const std::string& text);
    void afterLoad();
    void boardChanged();
    void refreshMoveList();
    void refreshStatus();
    void refreshCommands();
    void reportProblems(const go::RecordProblems& problems, bool loaded);
    // Reads a record file into `into` (a copy of the game); false, with the
    // message, when it is no record.
    bool readRecordFile(const QString& path, go::Game& into, go::FileLoadReport& report);
    void adoptRecord(go::Game&& loaded, const go::FileLoadReport& report, const QString& path);
    // Runs `proceed` at once when nothing would be lost, else after the save
    // question: 保存 (and a completed save), 破棄 run it; キャンセル does not.
    void confirmDiscard(std::function<void()> proceed);
    void markSaved();
    bool saveCommand();
    void loadCommand();
    void printCommand();
    void writeExitState();
    void placePanels();
    void makePanels();
    // Online: hands a command to the online game, or a local action, then
    // carries out what the game asks for.
    void applyOnlineEvents();
    void applyOnlineEvent(const go::OnlineEvent& e);
    void refreshPanels();
    void refreshOnlineCommands();
    void showBusy(bool shown, const QString& text);
    void afterOnlineChange();
    void autoplayNext();

    StartOptions options_;
    settings::BoardSettings settings_;
    go::Game game_;
    BoardPictures pictures_;
    bool recordMode_ = true;
    bool firstShown_ = false;
    bool exitStateWritten_ = false;
    bool closeConfirmed_ = false;
    QString currentFile_;
    // The record file text as last loaded, saved or started: moves differ from it when unsaved.
    std::string savedRecord_;

    QToolBar* toolBar_ = nullptr;
    QToolBar* debugBar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    BoardArea* area_ = nullptr;
    BoardGrid* grid_ = nullptr;
    QWidget* sidePane_ = nullptr;
    QListWidget* kbox_ = nullptr;
    QPlainTextEdit* debugMemo_ = nullptr;
    QLabel* busyPanel_ = nullptr;
    QLabel* panels_[5] = {};
    QAction* actions_[19] = {};
    QAction* viewItems_[6] = {};
    QAction* newGameItem_ = nullptr;
    QAction* loadItem_ = nullptr;
    QAction* debugRebuild_ = nullptr;
    bool updatingList_ = false;
    boardui::BoardChatPane* chat_ = nullptr;
    boardui::TFormBPanel* bPanel_ = nullptr;
    boardui::TFormWPanel* wPanel_ = nullptr;
    // Where the panels are put at the first show (white, black), kept for the
    // settings when the panels were never made.
    std::optional<std::pair<QPoint, QPoint>> panelPlaces_;
    QTimer* timer1_ = nullptr;

    go::SteadyTimeSource steadyTime_;
    std::unique_ptr<go::OnlineGame> online_;
    bool applyingEvents_ = false;
    bool closing_ = false;
    bool reportDirty_ = false;
    bool autoplayQueued_ = false;
    BoardReport report_;

    TForm2* form2_ = nullptr;
    TForm3* form3_ = nullptr;
    TForm4* form4_ = nullptr;
    TForm5* form5_ = nullptr;
    MessageWindows messages_;
    ui::SoundPlayer* sounds_ = nullptr;
    boardui::BoardPrinter printer_;
    FileChooser fileChooser_;
    PrintChooser printChooser_;

    QStringList transcript_;
    int debugCounter_ = 0;
    QString lastDebugBlock_;

    boardlink::THDDEClient* link_ = nullptr;
    boardlink::CommandDispatcher linkCommands_;
    QString lastSent_;
    QPointer<TmessForm> preparation_;
};

}  // namespace goui
