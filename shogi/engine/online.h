#pragma once
// The online Shogi game without widgets: one board of a game played, or
// watched, through the lobby. It reads the commands the lobby sends over the
// link, turns the local player's moves, toolbar commands and answers into the
// texts sent back, keeps the question state (待った, the repetition and
// entering-king agreements, the closing question), runs both clocks, and says
// what the window should show.
//
// How the window uses it:
//
//   shogi::Game game;                          // position, record, move list
//   shogi::SteadyTimeSource time;
//   shogi::OnlineGame online(game, time);
//
//   link receive             -> online.receive(text)        (UTF-8)
//   one-second timer         -> online.tick()               (let it run all the time)
//   a move made on the board -> online.playMove(word)       (after the promotion
//                               question; pieces may be picked up only while
//                               online.mayPickUp(), and only the bottom side's,
//                               on its turn)
//   toolbar 待った / 投了     -> online.askTakeBack() / online.resign()
//   confirmation window       -> online.answer(true / false)   (はい / いいえ)
//                               online.questionDismissed()     (closed without answer)
//   choice window             -> online.choose(Choice::...)
//   information window's OK  -> online.messageOk()           (sends the deferred replies)
//   disconnection window      -> online.claimWin()            (待つのを止め勝利を宣言)
//   close box, 終了, 閉じる    -> online.closeRequested(): close only on kClose
//   the lobby's end is gone   -> online.lobbyLost()
//
// After every call the window takes the events (takeEvents()) and carries them
// out in order: send a text to the lobby, play a sound, show or hide the
// information, confirmation, choice, busy and disconnection windows, write to
// the chat pane, redraw board and panels, show or hide toolbar buttons, close.
// Everything else it shows is read from the accessors. The model never calls
// back into the window, so the window may call it from any handler, also while
// one of its questions is showing: nothing here waits.
//
// Seats: 0 is B (the first seat: first side label, name PB, the Black panel),
// 1 is W. The local seat is B without the flip flag (PL[B]) and W with it; the
// board shows the local seat at the bottom (side 0). Seat of a side = side XOR
// flip.
//
// Move words travel on the link in one orientation for both boards: as the B
// seat sees the board while the game number (RE) is even, as the W seat sees it
// while it is odd. A board whose flip flag differs from the parity of the game
// number turns every word by 180 degrees before sending and after receiving.
//
// Texts are UTF-8; commands are lines separated by CR LF, the command word
// first; a final CR LF may be present or not.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shogi/engine/clock.h"
#include "shogi/engine/game.h"

namespace shogi {

// Texts of the online game that tests and the window compare against.
inline constexpr const char* kBusyMessage = "問合わせ処理中です";
inline constexpr const char* kTakeBackOnceMessage = "今回に限り、待ったはできません。";
inline constexpr const char* kTakeBackBothMessage = "待った処理が同時に起動されました。";
inline constexpr const char* kTakeBackRefusedMessage = "待ったは拒否されました";
inline constexpr const char* kTakeBackQuestion = "待ったを受け入れますか？";
inline constexpr const char* kClosingQuestion = "投了となりますが宜しいですか？";
inline constexpr const char* kGameStartLine = "---対局を開始します---\r\n";
inline constexpr const char* kGameEndLine = "---対局を終了します---\r\n";
inline constexpr const char* kDisconnectText =
    "相手側の接続が切れました。\r\n勝利を宣言する場合はボタンを押してください。\r\n再接続を待たれる方はそのままお待ちください。";
inline constexpr const char* kPreparationText = "将棋対局準備中です\r\n\r\n（このウインドウが消えたら対局開始です）";

// What the window must do. Fields not named for a kind are unused.
enum class OnlineEventKind {
    Send,              // text: hand it to the lobby through the link
    Sound,             // code: play sound 0 message, 1 message2, 2 byou, 3 call
    PieceSound,        // the piece sound: a move was made on the board
    Message,           // text: the information window shows the text (its sound
                       // comes as a Sound event before it)
    HideMessage,       // hide the information window
    Ask,               // the confirmation window (caption "確認") asks question().text
    HideQuestion,      // the confirmation window goes away unanswered (the question was withdrawn)
    ChoiceChanged,     // the choice window changed: read choice()
    ChatClear,         // empty the chat log
    ChatSystem,        // text: the program's own text in colour color05; it carries its own "\r\n"
    ChatLine,          // chat: a chat line of a player or a spectator (the pane filters spectators)
    Busy,              // flag, text: show (with the caption text) or hide the busy panel
    GameLoaded,        // a game header (and its moves) was read: flip the board when
                       // flip(), exchange the panels' places when flip(), set the
                       // caption, lay out and redraw everything
    BoardChanged,      // the position changed (a move received, moves taken back, a
                       // local move refused): redraw board, stands and status bar
    PanelsChanged,     // the player panels' texts or emphasis changed: read panel(seat)
    ButtonsChanged,    // the toolbar changed: read buttons()
    WatchersChanged,   // status panel 3: read watchersText()
    PreparationHidden, // hide the "通信確認" window
    DisconnectWindow,  // flag: show (text kDisconnectText) or hide the disconnection window
    WindowBlocked,     // flag: while the closing question waits, the toolbar band, the
                       // menu ファイル and the board take nothing
    CloseWindow,       // close the window now (closeRequested() allows it)
    ServerClosed,      // the server closed the game: leave online mode and close as in record mode
};

// A chat line received from the lobby.
struct ChatEntry {
    std::string time;  // "hh:mm"
    std::string name;  // sender
    std::string text;
    bool spectator = false;  // any mark in the second line
    friend bool operator==(const ChatEntry&, const ChatEntry&) = default;
};

struct OnlineEvent {
    OnlineEventKind kind = OnlineEventKind::Send;
    std::string text;
    int code = 0;
    bool flag = false;
    ChatEntry chat;
};

// The confirmation window's question.
enum class QuestionKind {
    None,
    TakeBack,  // the opponent asks for 待った
    Proposal,  // the opponent proposes やり直し, 引分 or 継続
    Closing,   // closing the window resigns the game
};

// The choice window's buttons, in their order.
enum class Choice { Regame = 0, Draw = 1, Continue = 2 };  // やり直し, 引分, 継続

struct Question {
    QuestionKind kind = QuestionKind::None;
    std::string text;
    Choice proposal = Choice::Regame;  // Proposal: what was proposed
    std::string caption;               // Proposal: "千日手" or "入玉"
};

// The choice window after a fourfold repetition or entering kings (the moving
// side proposes, the other side answers).
struct ChoiceWindow {
    bool shown = false;
    std::string caption;  // "千日手" or "入玉"
    std::string text;     // caption + "になりました｡\r\n同意処理を選択して下さい。"
    std::array<bool, 3> enabled{true, true, true};
    int focus = 0;           // the button that has the focus
    bool mayChoose = false;  // a button press sends a proposal (else "問合わせ処理中です")
    friend bool operator==(const ChoiceWindow&, const ChoiceWindow&) = default;
};

// Toolbar buttons and menu items the online game shows or hides.
struct OnlineButtons {
    bool load = true;            // 読込 and the menu item 棋譜ﾛｰﾄﾞ
    bool settings = true;        // 設定
    bool restore = false;        // 復帰 (always hidden online)
    bool takeBack = false;       // 待った
    bool resign = false;         // 投了
    bool quit = true;            // 終了
    bool refuseWatchers = true;  // the menu item 観戦者ﾒｯｾｰｼﾞ拒否
    friend bool operator==(const OnlineButtons&, const OnlineButtons&) = default;
};

// What a player panel shows.
struct PanelTexts {
    std::string nameLine;        // side label + " ： " + name + " " + rank label (both layouts)
    std::string time;            // "残り時間 hh:mm:ss" (or "経過時間 hh:mm:ss" after a load)
    std::string periods;         // "考慮回数 n回"
    bool periodsShown = false;   // the 考慮回数 label is shown once a header was read
    std::string summary;         // compact layout: "残り時間 hh:mm:ss 考慮回数n回" (or the elapsed time)
    bool toMove = false;         // the seat to move: bold name lines
    friend bool operator==(const PanelTexts&, const PanelTexts&) = default;
};

// The game header of OPEN, START and GUEST as the board reads it.
struct OnlineHeader {
    std::string blackName, whiteName;  // PB, PW
    std::string blackRank, whiteRank;  // BR, WR (rank codes)
    int periodB = 0, periodW = 0;      // BO, WO
    int periodsB = 5, periodsW = 5;    // OB, OW
    int remainingB = 0, remainingW = 0;  // BL, WL
    std::string caption;               // GN + AP
    int handicap = 0;                  // HA as a handicap name; 平手 when absent or unknown
    bool flip = false;                 // PL is "W"
    int gameNumber = 0;                // RE
};
OnlineHeader readOnlineHeader(std::string_view text);

// One move as it travels in MOVE and in the nodes of a game text.
struct MoveNode {
    std::string seat;        // BW: "B" or "W"
    bool takeBack = false;   // BWK is "ZA"
    bool hasWord = false;    // BWK is a number
    std::int32_t word = 0;   // BWK
    int seconds = 0;         // BWTT
    int total = 0;           // BWTK
    bool check = false;      // BWO
    int number = 0;          // NM
    // BL, WL, OB, OW when present.
    bool hasRemainingB = false, hasRemainingW = false, hasPeriodsB = false, hasPeriodsW = false;
    int remainingB = 0, remainingW = 0, periodsB = 0, periodsW = 0;
};
MoveNode readMoveNode(std::string_view text);
// The MOVE text of a local move: "MOVE\r\nBW[B]BWK[...]BWTT[...]BWTK[...]BWO[True]NM[...]BL[...]WL[...]OB[...]OW[...]".
std::string moveText(std::string_view letter, MoveWord word, const RecordEntry& entry, int number,
                     const SeatClock& b, const SeatClock& w);

// The command words of a choice and back.
std::string_view choiceWord(Choice c);  // "REGAME", "DRAW", "CONTINUE"

class OnlineGame {
public:
    // Makes `game` the board of an online game that waits for its header. Both
    // references must outlive the model.
    OnlineGame(Game& game, const TimeSource& time);
    // The start time of every game set up from now on (the record file's
    // 開始日時); without it the game keeps the default time.
    void setCalendar(std::function<DateTime()> now) { calendar_ = std::move(now); }

    // ---- input from the lobby
    // One link command. Unknown commands, and commands that do not fit the
    // state (a question while watching, ERR after the result), are ignored.
    void receive(std::string_view text);
    // The lobby's end of the link is gone: the game cannot go on (as after ERR2)
    // and the window closes at once when asked.
    void lobbyLost();

    // ---- input from the window
    // The one-second timer: the clock takes the seconds due by the time source;
    // the local seat's time-out ends the game.
    void tick();
    // A move of the local player (side 0), promotion already chosen. Refused
    // (false, with a BoardChanged event so the piece goes back) when pieces may
    // not be picked up now or the word does not fit; a king capture ends the game.
    bool playMove(MoveWord m);
    // 待った.
    void askTakeBack();
    // 投了; ignored while a question is open.
    void resign();
    // The confirmation window's はい / いいえ.
    void answer(bool yes);
    // The confirmation window was closed without an answer: taken as いいえ.
    void questionDismissed();
    // A choice window button.
    void choose(Choice c);
    // The information window's OK: sends its deferred replies and hides it.
    void messageOk();
    // The disconnection window's button 待つのを止め勝利を宣言.
    void claimWin();

    enum class CloseDecision {
        kClose,   // close now
        kRefuse,  // stay open (a message may say why)
        kAsking,  // the closing question is showing; CloseWindow follows on はい
    };
    // The window is asked to close (close box, 終了, 閉じる, the lobby's close
    // request). A board without its game, or whose lobby is gone, closes at
    // once; a watcher says goodbye (LOOK -1); a player after the result too
    // (LOOK 0); during play the confirmation window asks whether to resign.
    // While a question is open (or the link is suspended) the close is refused
    // with "問合わせ処理中です".
    CloseDecision closeRequested();

    // Events since the last call, oldest first.
    std::vector<OnlineEvent> takeEvents();

    // ---- state for the window
    const Game& game() const { return *game_; }
    const ShogiClock& clock() const { return clock_; }
    const OnlineButtons& buttons() const { return buttons_; }
    const Question& question() const { return question_; }
    const ChoiceWindow& choice() const { return choice_; }
    PanelTexts panel(int seat) const { return panels_[seat & 1]; }
    const OnlineHeader& header() const { return header_; }

    // A header has arrived (OPEN, START or GUEST).
    bool hasGame() const { return mode_ != Mode::Waiting; }
    bool watching() const { return mode_ == Mode::Watching; }
    bool playing() const { return mode_ == Mode::Player; }
    // STARTGAME (or START) has arrived: moves may be made.
    bool started() const { return started_; }
    bool flip() const { return header_.flip; }
    int localSeat() const { return header_.flip ? 1 : 0; }
    std::string_view localLetter() const { return header_.flip ? "W" : "B"; }
    const std::string& ownName() const { return ownName_; }
    const std::string& caption() const { return header_.caption; }
    int watcherCount() const { return watchers_; }
    std::string watchersText() const { return "観戦者" + std::to_string(watchers_) + "人"; }

    // The flags of the game.
    bool queryPending() const { return queryPending_; }
    bool gameOver() const { return game_->gameOver(); }
    bool ownUndoRequest() const { return ownUndoRequest_; }
    bool undoUsed() const { return undoUsed_; }
    bool closingAsked() const { return question_.kind == QuestionKind::Closing; }
    // After the opponent agreed to play again (やり直し), until the next OPEN.
    bool awaitingNextGame() const { return awaitingNextGame_; }
    // Whether the local player may pick up a piece now (then only side 0's, on its turn).
    bool mayPickUp() const;

    // Windows.
    bool busyShown() const { return busyShown_; }
    const std::string& busyText() const { return busyText_; }
    bool disconnectShown() const { return disconnectShown_; }
    bool preparationShown() const { return preparationShown_; }
    bool messageShown() const { return messageShown_; }
    const std::string& messageText() const { return messageText_; }
    // The replies the information window sends on OK, in order (empty when none).
    const std::array<std::string, 2>& deferredReplies() const { return replies_; }
    bool windowBlocked() const { return windowBlocked_; }

private:
    enum class Mode { Waiting, Player, Watching };

    // commands
    void open(const std::vector<std::string>& lines);
    void start(const std::vector<std::string>& lines);
    void guest(const std::vector<std::string>& lines);
    void startGame();
    void opponentMove(const std::vector<std::string>& lines);
    void toi(const std::vector<std::string>& lines);
    void score(const std::vector<std::string>& lines);
    void look(const std::vector<std::string>& lines);
    void chat(const std::vector<std::string>& lines);
    void chatSystem(const std::vector<std::string>& lines);
    void opponentLeft();
    void linkSuspended();
    void linkResumed();

    // questions
    void takeBackQuestion();
    void takeBackAnswer(bool yes);
    void announcement(std::string_view kind);
    void proposal(const std::vector<std::string>& lines, Choice c);
    void proposalAnswer(Choice c, bool yes);
    void answerTakeBack(bool yes);
    void answerProposal(const Question& q, bool yes);
    void answerClosing(bool yes);
    void startAgreement(std::string name);
    void ask(QuestionKind kind, std::string text);
    void withdrawQuestion();

    // shared steps
    void beginPlayer();
    void loadHeader(std::string_view text);
    void loadGameText(std::string_view text);
    void applyHeaderClocks();
    void takeBack(int moves, bool toggleClock);
    void loseLocally(bool timeOut);
    void endByKingCapture(const MoveOutcome& out);
    std::string resultText(int seat, std::string_view part) const;
    std::string seatName(int seat) const;
    std::string nameLine(int seat) const;
    int seatOfLetter(std::string_view letter) const;  // -1 for neither
    bool fromOpponent(const std::vector<std::string>& lines) const;
    bool toLocal(const std::vector<std::string>& lines) const;
    void finishGame();
    void startClock();
    void stopClock() { clock_.disable(); }
    void setBusy(bool shown, std::string text = {});
    void message(std::string text, int sound = 0);
    void hideMessage();
    void send(std::string text);
    void systemChat(std::string text);
    void post(OnlineEventKind kind, std::string text = {}, int code = 0, bool flag = false);
    void setButtons(const OnlineButtons& b);
    void hideGameButtons();
    void showQuit();
    void setChoice(const ChoiceWindow& c);
    void showDisconnect(bool shown);
    void hidePreparation();
    void clockLabels();
    void elapsedLabels();
    void emphasis();
    void boardChanged() { post(OnlineEventKind::BoardChanged); }

    Game* game_;
    ShogiClock clock_;
    std::function<DateTime()> calendar_;
    std::vector<OnlineEvent> events_;
    Mode mode_ = Mode::Waiting;
    OnlineHeader header_;
    std::string ownName_;
    int watchers_ = 0;
    bool started_ = false;
    bool lobbyGone_ = false;
    bool closeApproved_ = false;

    bool queryPending_ = false;
    bool ownUndoRequest_ = false;
    bool takeBackAsked_ = false;  // our own 待った waits for its answer
    bool undoUsed_ = false;
    bool awaitingNextGame_ = false;
    Question question_;
    ChoiceWindow choice_;
    OnlineButtons buttons_;
    std::array<PanelTexts, 2> panels_;

    bool busyShown_ = false;
    std::string busyText_ = "通信中です";
    bool disconnectShown_ = false;
    bool preparationShown_ = true;
    bool messageShown_ = false;
    std::string messageText_;
    std::array<std::string, 2> replies_;
    bool windowBlocked_ = false;
};

}  // namespace shogi
