#pragma once
// The Shogi board window 朱鷺将棋 (`TSGForm`): board area, toolbar, menus,
// move list, status bar and the diagnostic pane, over one shogi::Game. The
// window holds no rules: it asks the game and chooses the messages.
//
// Online (started with the game topic) a shogi::OnlineGame drives the game:
// every link command goes to it, and the window carries out the events it
// answers with (texts to the lobby, sounds, the information, confirmation,
// choice, busy and disconnection windows, the chat pane, the player panels,
// toolbar buttons, closing). Nothing waits in a nested event loop: questions
// are shown and their answers come back as signals.
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "boardui/boardprinter.h"
#include "shared/link/commands.h"
#include "shared/settings/settings.h"
#include "shogi/New.h"
#include "shogi/Mente.h"
#include "shogi/boardreport.h"
#include "shogi/boardview.h"
#include "shogi/engine/game.h"
#include "shogi/engine/online.h"
#include "shogi/piececontrol.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPagedPaintDevice;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace ui {
class SoundPlayer;
}
namespace boardlink {
class THDDEClient;
}
namespace boardui {
class BoardChatPane;
class PlayerPanel;
class TFormBPanel;
class TFormWPanel;
}

namespace darido {

class TfrmMsg1;

// The sample lines the move list is made wide enough for, and that width for a list's font.
QStringList moveListSamples();
int moveListWidth(const QListWidget& list);
class TfrmMsg2;
class TfrmMsg3;
class TNetWaitForm;

struct FormOptions {
    QString programFolder;  // suiban.ini, Img and wav live here
    bool online = false;    // started with an argument
    QString recordFile;     // a record to open in record mode at the first show ("open with")
    // The clock's time online; null for the machine's steady clock (tests step their own).
    const shogi::TimeSource* timeSource = nullptr;
};

// The toolbar and menu commands, for tests and for the menus that share them.
enum class Command {
    kLoad, kSave, kSettings, kReturn, kUndo, kResign, kClose,
    kFirst, kBack5, kBack1, kForward1, kForward5, kLast,
    kNew, kPrintSetup, kPrint,
    kCompactPanels, kRefuseWatchers, kOperationPanel, kIconCaptions, kCoordinates,
};

class TSGForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TSGForm(const FormOptions& options, QWidget* parent = nullptr);
    ~TSGForm() override;

    // Shows the window the first time: maximised or at its design size, with
    // the menu marks of the settings file applied.
    void showWindow();

    const shogi::Game& game() const { return game_; }
    BoardView* boardView() const { return board_; }
    QListWidget* moveList() const { return moveList_; }
    QToolBar* toolBar() const { return toolBar_; }
    QAction* action(Command c) const;
    QString statusText(int panel) const;
    TfrmMsg1* infoWindow() const { return msg1_; }
    TfrmMsg2* confirmWindow() const { return msg2_; }
    TfrmMsg3* choiceWindow() const { return msg3_; }
    // The diagnostic pane's text, made when first asked for (a maximised
    // window keeps the pane hidden, so it is not made at the start).
    QPlainTextEdit* diagnosticMemo();
    QToolButton* diagnosticToggle() const { return speedButton7_; }
    // A question is open (the promotion question, or online a question
    // between the players or a suspended link).
    bool queryPending() const;
    const settings::BoardSettings& boardSettings() const { return settings_; }
    QString currentFile() const { return currentFile_; }

    // Asks for a file name: `save` for the save dialog, with the filter and the
    // name offered. Empty when cancelled. Tests replace the dialogs.
    using FileChooser = std::function<QString(bool save, const QString& filter, const QString& offered)>;
    void setFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }

    // Reads a record file; false when the file cannot be read or is no record
    // (then the game stays as it was and a message says why). A line the
    // reader refuses is shown in a message; the moves before it stay.
    bool loadRecordFile(const QString& path);
    // Whether the record has moves that were not saved (record mode only):
    // closing, 読込, 設定 with another handicap and 新規 ask first.
    bool hasUnsavedMoves() const;
    // Writes the whole record; false when the file cannot be written.
    bool saveRecordFile(const QString& path);
    // 復帰: reads the current file again and returns to the branch point.
    void returnToFile();

    // Navigation.
    void toFirst();
    void stepBackward(int count);
    void stepForward(int count);
    void toLast();
    void goToLine(int k);
    bool animating() const;

    // Starts a new game with the new-game window's choice.
    void startNewGame(const NewGameChoice& choice);
    // Starts a game with a full setup (the online flow's header; the flip flag
    // shows the second seat at the bottom).
    void setUpGame(const shogi::GameSetup& setup);
    // Stores the settings window's choice; false (with the read-only notice)
    // when the settings file may not be written.
    bool applySettings(const MenteChoice& choice);
    // Prints the record onto a device; answers the pages written.
    int printTo(QPagedPaintDevice& device);

    // The link. attachLink connects the window to its link client (online
    // mode): received payloads go to HDDEClient1Recv, the close request closes
    // the window.
    void attachLink(boardlink::THDDEClient* link);
    boardlink::THDDEClient* link() const { return link_; }
    // A payload from the lobby (Shift-JIS): shown in the diagnostic pane and
    // handed to the command dispatcher.
    void HDDEClient1Recv(const QByteArray& data);
    // The words the board takes from the lobby; a word without a handler is ignored.
    boardlink::CommandDispatcher& linkCommands() { return linkCommands_; }
    // Sends the text (as Shift-JIS) to the lobby.
    void sendToLobby(const QString& text);
    // "通信確認", shown from the start of online mode until the game starts.
    TfrmMsg1* preparationWindow() const { return prepare_; }

    // Online mode: the game model behind the window, the player panels, the
    // chat pane and the disconnection window.
    const shogi::OnlineGame* online() const { return online_.get(); }
    // Record mode never shows the player panels: there they are made when
    // first asked for, with the layout and place they would have had.
    boardui::TFormBPanel* blackPanel();
    boardui::TFormWPanel* whitePanel();
    boardui::BoardChatPane* chatPane() const { return chat_; }
    TNetWaitForm* netWaitForm() const { return netWait_; }
    QLabel* busyPanel() const { return panel5_; }
    // The one-second clock timer's work (tests call it after stepping their time source).
    void clockTick();
    // The diagnostics of shogi/boardreport.h (main sets them from the environment).
    void setBoardReport(BoardReport report);

    // Notices and sounds.
    void showMessage(const QString& text);
    void playSound(int code);
    void pieceSound();

signals:
    // Texts the diagnostic pane hands on (the online flow listens).
    void linkTextReceived(const QString& text);
    void linkSendRequested(const QString& text);
    // A text went to the lobby (also without a link, for tests).
    void textSent(const QString& text);
    // The window has closed (the program ends once the lobby took its last texts).
    void windowClosed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createStatusBar();
    void createDiagnosticPane();
    void ensurePanels();
    void loadPictures();
    void applyMenuChecks();
    void applyCaptions(bool on);
    void cancelSelection();
    void refreshAll();
    void syncMoveList();
    void updateStatus();
    void onMoveRequested(const Release& release);
    void onPickRefused(PickResult why);
    void onConfirmAnswered(bool yes);
    void commitMove(shogi::MoveWord move);
    void runStep();
    void afterLoadOrSave();
    // Reads and checks a record file; false, with the message, when it is no record.
    bool readRecord(const QString& path, shogi::KifRecord& kif);
    // Puts a record read from `path` on the board; `returning` (復帰) goes back
    // to the move before the first one played over since the last load or save.
    void adoptRecord(const shogi::KifRecord& kif, const QString& path, bool returning = false);
    void showRefusal(const QString& path, const QString& reason);
    // Runs `proceed` at once when nothing would be lost, else after the save
    // question: 保存 (and a completed save) and 破棄 run it; キャンセル does not.
    void confirmDiscard(std::function<void()> proceed);
    void markSaved();
    void commandLoad();
    bool commandSave();
    void commandSettings();
    void commandNew();
    void commandPrintSetup();
    void commandPrint();
    void toggleDiagnostics();
    void appendDiagnostic(const QString& text);
    QString label(int seat) const;
    bool blockedByQuestion() const { return promotionPending_; }
    // Online mode.
    void createOnlineParts();
    void registerLinkCommands();
    void applyOnlineEvents();
    void onlineGameLoaded();
    void refreshPanels();
    void updateOnlineButtons();
    void syncChoiceWindow();
    void cancelPromotion();
    void placePanels();
    void exchangePanelPlaces();
    // After the online game changed: the report, then the next autoplay move.
    void afterOnlineChange();
    void autoplayNext();

    FormOptions options_;
    settings::BoardSettings settings_;
    shogi::Game game_;
    PieceController controller_{game_};
    BoardView* board_ = nullptr;
    QListWidget* moveList_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QLabel* status_[5] = {};
    QLabel* panel5_ = nullptr;
    QWidget* diagColumn_ = nullptr;
    QVBoxLayout* diagLayout_ = nullptr;
    // The pane of a maximised window is made toggled, as it was at the start.
    bool diagnosticsToggledAtStart_ = false;
    QPlainTextEdit* memKIFU_ = nullptr;
    QToolButton* speedButton7_ = nullptr;
    QPushButton* testButtons_[4] = {};
    TfrmMsg1* msg1_ = nullptr;
    TfrmMsg1* prepare_ = nullptr;
    TfrmMsg2* msg2_ = nullptr;
    TfrmMsg3* msg3_ = nullptr;
    ui::SoundPlayer* sounds_ = nullptr;
    boardui::BoardPrinter printer_;
    bool printerChosen_ = false;
    std::map<Command, QAction*> actions_;

    bool queryPending_ = false;
    bool promotionPending_ = false;
    shogi::MoveWord pendingMove_;
    QString currentFile_;
    int pendingSteps_ = 0;
    bool stepBackwards_ = false;
    bool shown_ = false;
    bool closeConfirmed_ = false;
    FileChooser fileChooser_;
    // The moves as last loaded, saved or started: the record differs when moves are unsaved.
    std::vector<shogi::RecordEntry> savedMoves_;

    boardlink::THDDEClient* link_ = nullptr;
    boardlink::CommandDispatcher linkCommands_;

    std::unique_ptr<shogi::SteadyTimeSource> steadyTime_;
    std::unique_ptr<shogi::OnlineGame> online_;
    QTimer* clockTimer_ = nullptr;
    boardui::TFormBPanel* bPanel_ = nullptr;
    boardui::TFormWPanel* wPanel_ = nullptr;
    // Where placePanels put the panels while they were not made yet (black, white).
    std::optional<std::pair<QPoint, QPoint>> panelPlaces_;
    boardui::BoardChatPane* chat_ = nullptr;
    TNetWaitForm* netWait_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QAction* loadMenuItem_ = nullptr;
    bool panelsExchanged_ = false;
    bool choiceShown_ = false;
    BoardReport report_;
    bool reportDirty_ = false;
    bool autoplayQueued_ = false;
    QString lastSent_;
};

}  // namespace darido
