#pragma once
// The online Go game without widgets: one end of a game played, or watched,
// through the lobby. It reads the commands the lobby sends over the link, turns
// the local player's clicks, toolbar commands and answers into the texts sent
// back, keeps the question state (take-back, draw, end of game, dame, count),
// runs both clocks, and says what the window should show.
//
// How the window uses it:
//
//   go::Game game;                       // the board, record and count
//   go::SteadyTimeSource time;
//   go::OnlineGame online(game, time);   // sets the game up as an online board
//
//   link receive        -> online.receive(text)
//   500 ms timer        -> online.tick()          (let it run all the time)
//   board click         -> online.boardClick(p)   (the model knows the phase)
//   toolbar             -> pass(), askTakeBack() (待った), askDraw() (引分け),
//                          askEndOfGame() (ﾀﾞﾒ入れ), askDameDone() (終局),
//                          askCount() (計算), resign() (投了)
//   yes/no window       -> answer(true / false)   (はい / いいえ)
//   disconnection window-> claimWin()             (待つのを止め勝利を宣言)
//   close box, 閉じる   -> if (online.closeRequested()) close the window
//   the link lost its peer -> lobbyLost()
//
// After every call the window takes the events (takeEvents()) and carries
// them out in order: send a text to the lobby, play a sound, open a message,
// show the yes/no question, write to the chat pane, refresh panels, buttons,
// status bar and board. Everything the window shows besides the events is
// read from the accessors (game(), clock(), buttons(), panelTexts(), ...).
// The model never calls back into the window, so the window may call it from
// any handler.
//
// The player panels (boardui): name line -> setNameLine, time / count /
// prisoners -> info lines 0 / 1 / 2, summary -> the compact line. The chat
// pane: ChatSystem -> addSystemText, ChatReceived -> addChatLine (the pane's
// spectator filter applies; setWatching(online.watching())).
//
// Texts are UTF-8; commands are CR LF separated lines, first the command word.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "go/engine/clock.h"
#include "go/engine/game.h"

namespace go {

// What the window must do. Fields not named for a kind are unused.
enum class OnlineEventKind {
    Send,          // text: hand it to the link (the lobby)
    Sound,         // code: play sound 0 message, 1 message2, 2 byou, 3 call
    StoneSound,    // flag: the stone sound, true for a local move, false for a received one
    Beep,          // the system beep
    Message,       // text, code: open a message window with the sound of that code
    CloseMessages, // close every message window
    Ask,           // text, code: the yes/no window asks text; code is the question kind
                   // (QuestionKind); the window shows it until HideQuestion. Its
                   // sound comes as a Sound event just before.
    HideQuestion,  // hide the yes/no window
    ChatClear,     // empty the chat log
    ChatSystem,    // text: program's own text, in the chat colour color05; it carries
                   // its own line breaks ("\r\n")
    ChatReceived,  // chat: a chat line of a player or a spectator (the pane filters)
    Status,        // code: status bar panel (3 watchers, 4 turn and results); text
    Busy,          // flag: show (with text as caption) or hide the busy panel
    BoardShown,    // flag: show or hide the board
    BoardChanged,  // repaint the board (stones, marks, last move)
    HeaderLoaded,  // a game text was loaded: caption, status panels 0..2, board size, layout
    Layout,        // lay the window out again
    PanelsChanged, // the player panels' texts changed: read panelTexts()
    ButtonsChanged,// the toolbar changed: read buttons()
    MainWindowShown,    // show the main window
    WaitWindowHidden,   // hide the "通信確認" window
    DisconnectWindow,   // flag: show or hide the disconnection window (TForm5)
    CloseProgram,       // the server closed the game: close the window (closeRequested allows it)
};

// A chat line received from the lobby.
struct ChatEntry {
    std::string time;   // "hh:mm"
    std::string name;   // sender
    std::string text;
    bool spectator = false;
    bool operator==(const ChatEntry&) const = default;
};

struct OnlineEvent {
    OnlineEventKind kind = OnlineEventKind::Send;
    std::string text;
    int code = 0;
    bool flag = false;
    ChatEntry chat;
};

// The kinds of the yes/no window.
enum class QuestionKind : int {
    TakeBack = 0,      // answering 待った
    EndOfGame = 1,     // answering ﾀﾞﾒ入れ or 終局
    Count = 2,         // answering the opponent's count
    Draw = 3,          // answering 引分け
    OwnCount = 5,      // confirming the own count before asking
    Closing = 99,      // closing the window resigns
};

struct Question {
    bool open = false;
    std::string text;
    std::string yesText;  // sent on はい when not empty
    std::string noText;   // sent on いいえ when not empty
    QuestionKind kind = QuestionKind::TakeBack;
};

// Which click handler the board has.
enum class ClickMode { None, Play, Dame, DeadStone };

// Toolbar commands the game shows (true = visible). `enabled` is the state of
// the game buttons (設定, 復帰, 引分け, 待った, パス, 投了, ﾀﾞﾒ入れ, 終局, 計算,
// 終局前に戻る).
struct OnlineButtons {
    bool load = false;      // 読込
    bool settings = false;  // 設定
    bool restore = false;   // 復帰
    bool draw = false;      // 引分け
    bool takeBack = false;  // 待った
    bool pass = false;      // パス
    bool resign = false;    // 投了
    bool dame = false;      // ﾀﾞﾒ入れ
    bool endStep = false;   // 終局
    bool count = false;     // 計算
    bool leaveEnd = false;  // 終局前に戻る (record mode only)
    bool quit = true;       // 終了
    bool navigation = false;  // the six navigation buttons
    bool enabled = true;
    bool operator==(const OnlineButtons&) const = default;
};

// What a player panel shows.
struct PanelTexts {
    std::string nameLine;   // "黒：" + name + " " + rank label (full and compact)
    std::string time;       // "時間 hh:nn:ss"
    std::string count;      // "考慮回数 n回"
    std::string prisoners;  // "ｱｹﾞ石：n"
    std::string summary;    // "時間hh:nn:ss ｱｹﾞ石n 考慮回数n回" (compact layout)
    bool operator==(const PanelTexts&) const = default;
};

// Panel texts of a colour from a name line, a clock side and a prisoner count.
PanelTexts goPanelTexts(std::string nameLine, const ClockSide& clock, int prisoners);

// "黒：" + PB + " " + the label of BR (or "白：", PW, WR) of the header.
std::string goPanelNameLine(const GameHeader& header, Colour colour);

// The lines of a command: a line ends at CR LF, a lone LF or a lone CR, and a
// line end at the very end makes no empty last line (as the link splits them).
std::vector<std::string> commandLines(std::string_view text);

class OnlineGame {
public:
    // Makes `game` the board of an online game waiting for its header (local
    // side 3). Both references must outlive the model.
    OnlineGame(Game& game, const TimeSource& time);

    // ---- input from the lobby
    // One link command (with or without a final CR LF). Unknown commands are
    // ignored.
    void receive(std::string_view text);
    // The lobby's end of the link is gone (the lobby ended or crashed).
    void lobbyLost();

    // ---- input from the window
    // The 500 ms timer: the clock takes the half-second steps due by the time source.
    void tick();
    // A left click on a board point, by the current click mode: a stone (sent
    // as MOVE with both clocks), a dame mark (MOVE2) or a dead group (MOVE).
    // Refusals come as Message events.
    void boardClick(Point p);
    // Toolbar commands; each does nothing while its button is hidden or the
    // local user is not a player.
    void pass();            // パス
    void askTakeBack();     // 待った
    void askDraw();         // 引分け
    void askEndOfGame();    // ﾀﾞﾒ入れ
    void askDameDone();     // 終局
    void askCount();        // 計算
    void resign();          // 投了
    // The yes/no window's buttons.
    void answer(bool yes);
    // The disconnection window's button.
    void claimWin();
    // The window is asked to close; true when it may close now. A watcher says
    // goodbye (LOOK -1), a player after the result too (LOOK 0); during play the
    // yes/no window asks whether to resign, and asking again while that question
    // is shown resigns and allows the close. A board without its game yet, or
    // whose lobby is gone, closes at once; a suspended link keeps it open.
    bool closeRequested();

    // Events since the last call, oldest first.
    std::vector<OnlineEvent> takeEvents();

    // ---- state for the window
    const Game& game() const { return *game_; }
    const GoClock& clock() const { return clock_; }
    const OnlineButtons& buttons() const { return buttons_; }
    const Question& question() const { return question_; }
    PanelTexts panelTexts(Colour colour) const;
    ClickMode clickMode() const { return click_; }
    bool boardShown() const { return boardShown_; }
    bool busyShown() const { return busyShown_; }
    const std::string& busyText() const { return busyText_; }
    bool disconnectShown() const { return disconnectShown_; }
    // Status bar panels 3 (watchers) and 4 (turn, prompts, results) as last set.
    const std::string& status(int panel) const { return status_[static_cast<std::size_t>(panel == 3 ? 0 : 1)]; }

    LocalSide localSide() const { return game_->localSide(); }
    bool watching() const { return game_->watching(); }
    const std::string& ownName() const { return ownName_; }
    int watcherCount() const { return watchers_; }
    // 0 none, 1 Black won, 2 White won, 3 draw.
    int resultCode() const { return result_; }
    bool closePermission() const { return closePermission_; }
    bool linkSuspended() const { return linkSuspended_; }

    // The question state: the query-pending flag and the five question flags.
    bool queryPending() const { return queryPending_; }
    bool takeBackFlag() const { return takeBack_; }
    bool endOfGameFlag() const { return endOfGame_; }
    bool dameFlag() const { return dame_; }
    bool countingFlag() const { return counting_; }
    bool drawFlag() const { return draw_; }

private:
    // commands
    void gameStart(const std::vector<std::string>& lines, bool open);
    void resumeEndPhase();
    void watchStart(const std::vector<std::string>& lines);
    void playBegins();
    void opponentMove(std::string_view payload);
    void dameMove(std::string_view payload);
    void look(const std::vector<std::string>& lines);
    void toi(const std::vector<std::string>& lines);
    void score(const std::vector<std::string>& lines);
    void connectionLost();
    void suspendLink();
    void linkResumed();
    void reconnected();
    void chat(const std::vector<std::string>& lines);

    // questions
    void toiTakeBack(const std::string& answer, bool fromOpponent, bool toMe);
    void toiDraw(const std::string& answer, bool fromOpponent, bool toMe);
    void toiEndOfGame(const std::string& answer, bool fromOpponent, bool toMe);
    void toiDame(const std::string& answer, bool fromOpponent, bool toMe);
    void toiCount(const std::string& answer, bool fromOpponent, bool toMe);
    void opponentResigned(const std::string& letter, bool timeOut);
    void opponentClaimed(const std::vector<std::string>& lines);
    void ask(std::string text, std::string yesText, std::string noText, QuestionKind kind);
    void resetQuestionState();

    // shared steps
    void playClick(Point p);
    void dameClick(Point p);
    void deadStoneClick(Point p);
    bool refuseLocalTurn();
    void loseGame(bool timeOut);
    void stepOneBegun();
    void stepTwoBegun();
    const CountResult& countQuietly();
    void countAndAnnounce();
    void rebuildBoard();
    void loadGameText(const std::string& text);
    void afterReload();
    void startClock();
    void stopClock() { clock_.disable(); }
    void blockBoard();
    void restoreClick();
    void hideGameButtons();
    void showQuit();
    void setButtons(const OnlineButtons& b);
    void setBusy(bool shown, std::string text = {});
    void setStatus(int panel, std::string text);
    void showTurn();
    void closeQuestions();
    void hideQuestion();
    void message(std::string text, int sound = 0);
    void send(std::string text);
    void systemChat(std::string text);
    void post(OnlineEventKind kind, std::string text = {}, int code = 0, bool flag = false);
    void panelsChanged() { post(OnlineEventKind::PanelsChanged); }
    Colour localColour() const;
    std::string ownLetter() const;
    std::string opponentLetter() const;
    bool finished() const { return result_ != 0; }

    Game* game_;
    GoClock clock_;
    std::vector<OnlineEvent> events_;
    OnlineButtons buttons_;
    Question question_;
    ClickMode click_ = ClickMode::None;
    ClickMode savedClick_ = ClickMode::Play;
    bool boardShown_ = false;
    bool busyShown_ = false;
    std::string busyText_ = "通信中です";
    bool disconnectShown_ = false;
    std::array<std::string, 2> status_;  // panels 3 and 4

    std::string ownName_;
    int watchers_ = 0;
    int result_ = 0;
    bool closePermission_ = false;
    bool linkSuspended_ = false;
    bool lobbyGone_ = false;
    bool gameLoaded_ = false;

    bool queryPending_ = false;
    bool takeBack_ = false;
    bool endOfGame_ = false;
    bool dame_ = false;
    bool counting_ = false;
    bool draw_ = false;

    // The last count of this board, and the prisoners the panels show after a
    // count received from the other board.
    CountResult lastCount_;
    bool haveCount_ = false;
    bool prisonersFromScore_ = false;
    int scorePrisoners_[2] = {0, 0};
};

}  // namespace go
