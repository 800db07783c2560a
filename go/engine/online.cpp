/*
 * Drives one networked game of Go over a line-based text protocol. receive splits an incoming
 * command into lines and dispatches on the first word, while local clicks, buttons and timer ticks
 * turn into commands to send. Nothing touches the window directly: each effect (a send, a chat
 * line, a message, a button change, a redraw) is queued as an OnlineEvent that the caller drains
 * with takeEvents. The shared Game holds the board, the record and the end phase, and the clock
 * object tracks both sides' time. Questions go out as TOI and come back as TOI with YES or NO,
 * with flags such as queryPending_ guarding against asking twice or both sides asking at once.
 */
#include "go/engine/online.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "shared/records/proplist.h"
#include "shared/records/rank.h"

namespace go {

namespace {

// Any byte up to space counts as blank, control characters included. The unsigned cast keeps UTF-8
// bytes of 128 and up from comparing as negative and being trimmed.
std::string_view trimBlanks(std::string_view s) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Joins the lines from index `from` with CRLF, the break commandLines splits on. A `from` at or
// past the end gives the empty text.
std::string join(const std::vector<std::string>& lines, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (i > from) out += "\r\n";
        out += lines[i];
    }
    return out;
}

// A missing line yields a reference to a static empty string, so callers can compare or copy
// without checking the count.
const std::string& lineAt(const std::vector<std::string>& lines, std::size_t i) {
    static const std::string kEmpty;
    return i < lines.size() ? lines[i] : kEmpty;
}

// Accepts one leading '+', which from_chars rejects, and requires the whole trimmed text to be
// consumed. "6.5" gives 6.5, while "6.5目", "" and "inf" give nothing.
std::optional<double> toNumber(std::string_view s) {
    s = trimBlanks(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Shortest decimal text of a margin: 3, 6.5.
std::string decimal(double value) {
    // Zero returns early. to_chars writes the shortest text that reads back as the same double, so
    // 3.0 prints "3" and 6.5 prints "6.5".
    if (value == 0) return "0";
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

// Any colour but White, None included, gets the Black name.
const char* colourName(Colour c) { return c == Colour::White ? "白" : "黒"; }

}  // namespace

// Each CR, LF or CRLF ends one line, with CRLF counting once. Consecutive breaks give empty lines,
// and a trailing break adds no empty last line: "A\r\n\r\nB\n" gives "A", "", "B".
std::vector<std::string> commandLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// All four panel texts and the one-line summary come from the same three values. The clock's
// remaining milliseconds pass through clockText once, so every text shows the same time.
PanelTexts goPanelTexts(std::string nameLine, const ClockSide& clock, int prisoners) {
    PanelTexts t;
    const std::string time = clockText(clock.remainingMs);
    const std::string count = std::to_string(clock.countLeft);
    const std::string stones = std::to_string(prisoners);
    t.nameLine = std::move(nameLine);
    t.time = "時間 " + time;
    t.count = "考慮回数 " + count + "回";
    t.prisoners = "ｱｹﾞ石：" + stones;
    t.summary = "時間" + time + " ｱｹﾞ石" + stones + " 考慮回数" + count + "回";
    return t;
}

// The line joins the side's prefix, its name from the header and the Go variant of the rank label,
// with a space before the rank.
std::string goPanelNameLine(const GameHeader& header, Colour colour) {
    const bool white = colour == Colour::White;
    return std::string(white ? "白：" : "黒：") + (white ? header.whiteName : header.blackName) + " " +
           records::RankCodeToLabel(white ? header.whiteRank : header.blackRank, records::RankVariant::Go);
}

// Until a game text says which colour this board plays, the local side stays Waiting, so
// localColour is None and every ask and loss is refused.
OnlineGame::OnlineGame(Game& game, const TimeSource& time) : game_(&game), clock_(time) {
    game.setOnline(true);
    game.setWatching(false);
    game.setLocalSide(LocalSide::Waiting);
    // A board waiting for its game offers no 終了 yet (the close box still works).
    buttons_.quit = false;
}

// Swapping hands over every queued event and leaves the queue empty, so each event is delivered
// once.
std::vector<OnlineEvent> OnlineGame::takeEvents() {
    std::vector<OnlineEvent> out;
    out.swap(events_);
    return out;
}

// ---------------------------------------------------------------- small steps

void OnlineGame::post(OnlineEventKind kind, std::string text, int code, bool flag) {
    // Every outgoing effect funnels through here. code and flag carry what the kind needs, such as
    // a sound number, a panel number or a shown/hidden state.
    OnlineEvent e;
    e.kind = kind;
    e.text = std::move(text);
    e.code = code;
    e.flag = flag;
    events_.push_back(std::move(e));
}

void OnlineGame::send(std::string text) { post(OnlineEventKind::Send, std::move(text)); }

void OnlineGame::systemChat(std::string text) { post(OnlineEventKind::ChatSystem, std::move(text)); }

void OnlineGame::message(std::string text, int sound) {
    // A watcher gets no message windows.
    if (watching()) return;
    post(OnlineEventKind::Message, std::move(text), sound);
}

// The text is only replaced when showing. A hide keeps the last text and is posted only if the
// busy window is shown, so repeated setBusy(false) calls queue nothing.
void OnlineGame::setBusy(bool shown, std::string text) {
    if (shown) busyText_ = std::move(text);
    if (!shown && !busyShown_) return;
    busyShown_ = shown;
    post(OnlineEventKind::Busy, busyText_, 0, shown);
}

// Panel 3 (the watcher count) is stored in slot 0 and every other panel in slot 1, so panel 4
// texts overwrite each other there.
void OnlineGame::setStatus(int panel, std::string text) {
    status_[static_cast<std::size_t>(panel == 3 ? 0 : 1)] = text;
    post(OnlineEventKind::Status, std::move(text), panel);
}

void OnlineGame::showTurn() { setStatus(4, turnMessage(game_->turn())); }

// Resetting question_ drops its yes and no texts. A later answer then returns at once, because
// open is false.
void OnlineGame::hideQuestion() {
    if (!question_.open) return;
    question_ = Question{};
    post(OnlineEventKind::HideQuestion);
}

void OnlineGame::closeQuestions() {
    hideQuestion();
    post(OnlineEventKind::CloseMessages);
}

// Clears every pending-question flag at once. Without this, a later TOI "?" from the opponent
// would be taken for a simultaneous ask.
void OnlineGame::resetQuestionState() {
    queryPending_ = takeBack_ = endOfGame_ = dame_ = counting_ = draw_ = false;
    post(OnlineEventKind::CloseMessages);
}

// answer sends the yes and no texts exactly as given, and an empty text sends nothing, as for the
// closing question.
void OnlineGame::ask(std::string text, std::string yesText, std::string noText, QuestionKind kind) {
    question_.open = true;
    question_.text = text;
    question_.yesText = std::move(yesText);
    question_.noText = std::move(noText);
    question_.kind = kind;
    post(OnlineEventKind::Ask, std::move(text), static_cast<int>(kind));
}

// ButtonsChanged is posted only when some button differs, so callers may set the same state
// repeatedly.
void OnlineGame::setButtons(const OnlineButtons& b) {
    if (b == buttons_) return;
    buttons_ = b;
    post(OnlineEventKind::ButtonsChanged);
}

// quit, load and enabled keep their values, and showQuit turns quit on afterwards where needed.
void OnlineGame::hideGameButtons() {
    OnlineButtons b = buttons_;
    b.settings = b.restore = b.draw = b.takeBack = b.pass = b.resign = false;
    b.dame = b.endStep = b.count = b.leaveEnd = b.navigation = false;
    setButtons(b);
}

void OnlineGame::showQuit() {
    OnlineButtons b = buttons_;
    b.quit = true;
    setButtons(b);
}

void OnlineGame::blockBoard() {
    // A board that is blocked already keeps the handler it had before, so that
    // a second block (a lost connection during a question) cannot lose it.
    if (click_ != ClickMode::None) savedClick_ = click_;
    click_ = ClickMode::None;
}

// A finished game keeps click_ as it is, so no stone can follow a result.
void OnlineGame::restoreClick() {
    if (!finished()) click_ = savedClick_;
}

void OnlineGame::startClock() {
    // A finished game never starts its clock again: a running clock could still
    // run out and report a second result. Nor do dame filling and the dead
    // stones, whose clocks stopped when they began: a game resumed there after
    // a lost connection must not lose on time while the players mark.
    if (!finished() && game_->endPhase() == EndPhase::Play) clock_.enable();
}

// None while Waiting, watching or in record mode. Many checks use this to tell a player from a
// watcher or a board without its game.
Colour OnlineGame::localColour() const {
    return playedColour(game_->localSide());
}

std::string OnlineGame::ownLetter() const { return sideLetter(game_->localSide()); }

// A board without a colour gets "-" for both letters, which is why toi checks for a played colour
// before comparing letters.
std::string OnlineGame::opponentLetter() const {
    const Colour c = localColour();
    return c == Colour::Black ? "W" : c == Colour::White ? "B" : "-";
}

// The record is loaded first, so that turn() and the local side reflect the text before the clock
// is pointed at them.
void OnlineGame::loadGameText(const std::string& text) {
    game_->loadRecord(text);
    // The clocks as the text leaves them: a game sent again after a lost
    // connection carries its moves, and the last of them has the times.
    const ClockStart start = clockStartOf(text, true);
    clock_.setSide(Colour::Black, start.black);
    clock_.setSide(Colour::White, start.white);
    clock_.setLocal(localColour());
    clock_.setRunning(game_->turn());
    // gameLoaded_ switches the panels from placeholder name lines to the header names. Prisoner
    // counts from an earlier SCORE or count are dropped, as they belonged to the previous text.
    gameLoaded_ = true;
    prisonersFromScore_ = false;
    haveCount_ = false;
    post(OnlineEventKind::HeaderLoaded);
    post(OnlineEventKind::BoardChanged);
    panelsChanged();
}

void OnlineGame::afterReload() {
    // A take-back keeps both clocks as they are; only the side to move changes.
    clock_.setRunning(game_->turn());
    showTurn();
    post(OnlineEventKind::BoardChanged);
    panelsChanged();
}

// Counts without announcing anything. The first count also hides the count button, blocks the
// board and redraws. Later calls, while the game stays counted, only refresh the stored result.
const CountResult& OnlineGame::countQuietly() {
    if (!game_->counted()) {
        lastCount_ = game_->count();
        haveCount_ = true;
        OnlineButtons b = buttons_;
        b.count = false;
        setButtons(b);
        click_ = ClickMode::None;
        post(OnlineEventKind::BoardChanged);
        panelsChanged();
    } else {
        lastCount_ = game_->count();
        haveCount_ = true;
    }
    return lastCount_;
}

// Undoes the count. For a player, it also gives back the dead-stone handler and the count button;
// a watcher keeps its None handler.
void OnlineGame::rebuildBoard() {
    game_->rebuildAfterCount();
    haveCount_ = false;
    if (!watching()) {
        click_ = ClickMode::DeadStone;
        OnlineButtons b = buttons_;
        b.count = true;
        setButtons(b);
    }
    post(OnlineEventKind::BoardChanged);
    panelsChanged();
}

// Prisoners come, in this order, from a received SCORE, from this board's own count while it
// stands, or from the board's captures. Before a game loads, the name line is a placeholder.
PanelTexts OnlineGame::panelTexts(Colour colour) const {
    const bool white = colour == Colour::White;
    int prisoners = game_->board().captures(colour);
    if (prisonersFromScore_)
        prisoners = scorePrisoners_[white ? 1 : 0];
    else if (haveCount_ && game_->counted())
        prisoners = white ? lastCount_.whitePrisoners : lastCount_.blackPrisoners;
    const std::string name = gameLoaded_ ? goPanelNameLine(game_->header(), colour)
                                         : std::string(white ? "白 ： ---" : "黒 ： ---");
    return goPanelTexts(name, clock_.side(colour), prisoners);
}

// ---------------------------------------------------------------- commands

void OnlineGame::receive(std::string_view text) {
    const std::vector<std::string> lines = commandLines(text);
    if (lines.empty()) return;
    const std::string& word = lines[0];
    if (word == "OPEN") {
        gameStart(lines, true);
    } else if (word == "START") {
        gameStart(lines, false);
    } else if (word == "GUEST") {
        watchStart(lines);
    } else if (word == "STARTGAME") {
        playBegins();
    } else if (word == "MOVE") {
        opponentMove(trimBlanks(join(lines, 1)));
    } else if (word == "MOVE2") {
        dameMove(lineAt(lines, 1));
    } else if (word == "LOOK") {
        look(lines);
    } else if (word == "TOI") {
        toi(lines);
    } else if (word == "SCORE") {
        score(lines);
    } else if (word == "ERR") {
        connectionLost();
    } else if (word == "ERR2") {
        suspendLink();
    } else if (word == "RTGAME") {
        linkResumed();
    } else if (word == "RECONNECT") {
        reconnected();
    } else if (word == "CHAT") {
        chat(lines);
    } else if (word == "CHATSYS") {
        systemChat(join(lines, 1) + "\r\n");
    } else if (word == "ENDIGOGAME") {
        // closePermission_ makes closeRequested close at once without the resignation question.
        closePermission_ = true;
        post(OnlineEventKind::CloseProgram);
    } else if (word == "ONEGAISHIMASU") {
        post(OnlineEventKind::Beep);
    }
    // Anything else is ignored: a stray text must not put a stone on one board
    // only, where the other board never learns of it.
}

// Afterwards closeRequested closes without asking, and tick stops advancing the clocks in an end
// phase.
void OnlineGame::lobbyLost() { lobbyGone_ = true; }

void OnlineGame::gameStart(const std::vector<std::string>& lines, bool open) {
    boardShown_ = false;
    post(OnlineEventKind::BoardShown, {}, 0, false);
    std::size_t first = 1;
    if (open) {
        ownName_ = lineAt(lines, 1);
        watchers_ = 0;
        first = 2;
    }
    const std::string text = join(lines, first);

    post(OnlineEventKind::ChatClear);
    systemChat("---対局を開始します---\r\n");
    // Only the per-question flags are cleared here. Open questions are closed after the load.
    takeBack_ = endOfGame_ = dame_ = counting_ = draw_ = false;

    OnlineButtons b = buttons_;
    // Play buttons are set before the load, and resumeEndPhase may then switch them to an end
    // step's set.
    if (!watching()) b.quit = false;
    b.draw = b.takeBack = b.pass = b.resign = b.dame = true;
    b.load = b.settings = b.restore = b.endStep = b.count = b.leaveEnd = b.navigation = false;
    setButtons(b);

    loadGameText(text);

    // A game given again after a lost connection may be in its end already:
    // the text holds the agreed markers, the dame marks and the dead stones.
    const bool inEndPhase = game_->endPhase() != EndPhase::Play;
    // The step flags are cleared only in play. In an end phase they hold the agreed markers that
    // resumeEndPhase relies on.
    if (!inEndPhase) game_->clearStepFlags();
    post(OnlineEventKind::MainWindowShown);
    closeQuestions();
    // Whatever this board was asking went down with the game it had.
    setBusy(false);
    // click_ stays None and savedClick_ holds Play, which playBegins installs on STARTGAME.
    // resumeEndPhase replaces savedClick_ with the step's handler.
    result_ = 0;
    click_ = ClickMode::None;  // until the server starts the game
    savedClick_ = ClickMode::Play;
    if (inEndPhase) resumeEndPhase();
    send("ONEGAISHIMASU");
}

void OnlineGame::resumeEndPhase() {
    // The step's buttons and prompts; its click handler waits for STARTGAME as
    // the play handler does. No count survives the reload, so 計算 is offered.
    if (game_->endPhase() == EndPhase::DameFilling)
        stepOneBegun();
    else
        stepTwoBegun();
    // The step functions set click_ to their handler and savedClick_ to the same. Setting click_
    // back to None makes clicks wait for STARTGAME.
    click_ = ClickMode::None;
}

// Answer to STARTGAME: it shows the board, gives the clock to the side to move, starts it
// (startClock refuses in end phases and after a result) and hands a player the saved handler.
void OnlineGame::playBegins() {
    post(OnlineEventKind::Layout);
    if (game_->endPhase() == EndPhase::DeadStones)
        setStatus(4, "死石を除去して下さい。");
    else
        showTurn();
    clock_.setRunning(game_->turn());
    post(OnlineEventKind::WaitWindowHidden);
    boardShown_ = true;
    post(OnlineEventKind::BoardShown, {}, 0, true);
    startClock();
    if (!watching() && !finished()) click_ = savedClick_;
    // Clearing queryPending_ here means a question flag left from before the start cannot refuse
    // the first move.
    queryPending_ = false;
}

void OnlineGame::watchStart(const std::vector<std::string>& lines) {
    boardShown_ = false;
    post(OnlineEventKind::BoardShown, {}, 0, false);
    click_ = ClickMode::None;
    post(OnlineEventKind::ChatClear);

    // The first form: a value, the own name, the game text. The game sent
    // again after a lost connection has the game text alone.
    const bool first = lines.size() >= 4 && parseCount(lines[1]).has_value();
    // Watching is set before the load, since the online and watching settings decide the local
    // side when a record is loaded.
    game_->setWatching(true);
    loadGameText(join(lines, first ? 3 : 1));

    boardShown_ = true;
    post(OnlineEventKind::BoardShown, {}, 0, true);
    post(OnlineEventKind::WaitWindowHidden);
    // The buttons are replaced by a default set with only quit turned on, not derived from the
    // current ones.
    OnlineButtons b;
    b.quit = true;
    setButtons(b);

    if (first) {
        ownName_ = lines[2];
        send("LOOK\r\n" + lines[1] + "\r\n" + ownName_);
    }
    post(OnlineEventKind::Layout);
    showTurn();
    clock_.setRunning(game_->turn());
    startClock();
}

void OnlineGame::opponentMove(std::string_view payload) {
    // A move arriving while counted means the count no longer stands. It is undone, with its
    // question and busy window, before the move applies.
    if (game_->counted()) {
        hideQuestion();
        queryPending_ = false;
        rebuildBoard();
        setBusy(false);
        counting_ = false;
    }
    closeQuestions();
    setBusy(false);
    // If a question had blocked this board, the handler set aside by blockBoard comes back before
    // the flags are cleared.
    if (queryPending_) restoreClick();
    queryPending_ = takeBack_ = endOfGame_ = dame_ = counting_ = draw_ = false;

    // Phase and step flags are sampled before applying, so a step's buttons and prompts are set up
    // once, and only when this payload is what entered the step.
    const bool step1Before = game_->step1Entered(), step2Before = game_->step2Entered();
    const EndPhase phaseBefore = game_->endPhase();
    const ReceivedMove m = game_->applyReceivedMove(payload);
    if (game_->endPhase() == EndPhase::DameFilling && phaseBefore != EndPhase::DameFilling &&
        game_->step1Entered() && !step1Before)
        stepOneBegun();
    if (game_->endPhase() == EndPhase::DeadStones && phaseBefore != EndPhase::DeadStones &&
        game_->step2Entered() && !step2Before)
        stepTwoBegun();

    switch (m.kind) {
        case ReceivedKind::Nothing:
        case ReceivedKind::EnteredStep1:
        case ReceivedKind::EnteredStep2:
        case ReceivedKind::Refused:
            return;
        case ReceivedKind::TakeBack:
            afterReload();
            return;
        case ReceivedKind::Marked:
            post(OnlineEventKind::BoardChanged);
            return;
        case ReceivedKind::Pass:
        case ReceivedKind::Stone:
            break;
    }

    // Only stones and passes reach here. Their clock properties are read from a second tokenising
    // of the payload, in capitals as Game reads it.
    records::PropertyList list;
    records::TokenizePropertyList(payload, list, records::ReaderVariant::GoUpperCase);
    clock_.applyReceived(parseClockTime(records::PropertyValue(list, "BL")),
                         parseClockTime(records::PropertyValue(list, "WL")),
                         parseCount(records::PropertyValue(list, "OB")),
                         parseCount(records::PropertyValue(list, "OW")));
    panelsChanged();
    if (m.kind == ReceivedKind::Pass) {
        message("相手はパスしました。");
        if (watching()) systemChat(std::string(colourName(m.colour)) + "はパスしました。\r\n");
    } else {
        post(OnlineEventKind::StoneSound, {}, 0, false);
        post(OnlineEventKind::BoardChanged);
    }
    // Game has already changed the turn, so the clock passes to the side now to move. The periods
    // reset for the new move.
    clock_.setRunning(game_->turn());
    showTurn();
    clock_.resetPeriods();
    panelsChanged();
}

// MOVE2 carries one dame mark: B[..] or W[..] sets that colour's mark, and CL[..] clears it. The
// mark is set, not cycled, so this board ends with the sender's mark.
void OnlineGame::dameMove(std::string_view payload) {
    if (game_->counted()) {
        hideQuestion();
        queryPending_ = false;
        rebuildBoard();
        setBusy(false);
        counting_ = false;
    }
    closeQuestions();
    queryPending_ = false;
    // The relay may put a ";" before the node.
    records::PropertyList list;
    records::TokenizePropertyList(trimBlanks(payload), list, records::ReaderVariant::GoUpperCase);
    Colour colour = Colour::Black;
    std::string value = records::PropertyValue(list, "B");
    if (value.empty()) {
        colour = Colour::White;
        value = records::PropertyValue(list, "W");
    }
    if (value.empty()) {
        colour = Colour::None;
        value = records::PropertyValue(list, "CL");
    }
    // A node with none of B, W or CL changes nothing.
    if (value.empty()) return;
    game_->setDameMark(parsePointName(value), colour);
    post(OnlineEventKind::BoardChanged);
}

void OnlineGame::look(const std::vector<std::string>& lines) {
    const std::optional<int> n = parseCount(lineAt(lines, 1));
    if (!n) return;
    const std::string& name = lineAt(lines, 2);
    if (*n > 0) {
        watchers_ = *n;
        systemChat(name + "さんは対局室に入室しました。\r\n");
    } else {
        // The sum is taken in 64 bits, so a very negative value cannot overflow int before the
        // clamp.
        if (*n < 0) watchers_ = static_cast<int>(std::max<std::int64_t>(0, std::int64_t{watchers_} + *n));
        systemChat(name + "さんは対局室を退出しました。\r\n");
    }
    setStatus(3, "観戦者" + std::to_string(watchers_) + "人");
}

// queryPending_ and linkSuspended_ are set for every board, watchers and finished games included,
// before the early return.
void OnlineGame::connectionLost() {
    queryPending_ = true;
    linkSuspended_ = true;
    // Only a player with a game to win waits for the opponent or claims.
    if (finished() || localColour() == Colour::None) return;
    blockBoard();
    closeQuestions();
    stopClock();
    post(OnlineEventKind::Sound, {}, 0);
    disconnectShown_ = true;
    // The disconnect window's shown state is what claimWin checks before it claims.
    post(OnlineEventKind::DisconnectWindow, {}, 0, true);
}

// ERR2 pauses without the disconnect window. Any board, watchers included, is blocked with its
// clock stopped until RTGAME.
void OnlineGame::suspendLink() {
    linkSuspended_ = true;
    blockBoard();
    stopClock();
    post(OnlineEventKind::CloseMessages);
}

// A watcher's click_ stays None. startClock itself refuses in end phases and after a result.
void OnlineGame::linkResumed() {
    linkSuspended_ = false;
    if (!watching()) restoreClick();
    startClock();
}

void OnlineGame::reconnected() {
    linkSuspended_ = false;
    if (finished()) return;
    closeQuestions();
    // The questions of both sides are dropped; queryPending_ is left as it is.
    takeBack_ = endOfGame_ = dame_ = counting_ = draw_ = false;
    if (disconnectShown_) {
        disconnectShown_ = false;
        post(OnlineEventKind::DisconnectWindow, {}, 0, false);
    }
    message("相手の通信が復旧しました。");
    OnlineButtons b = buttons_;
    if (!watching()) b.quit = false;
    b.enabled = true;
    setButtons(b);
    // No question is open any more: nor is this board asking one.
    setBusy(false);
    if (game_->counted() && !watching()) {
        // The count question is gone on both boards (the other board came back
        // without its count): the count shown for it is undone, so that either
        // player can ask 計算 again.
        rebuildBoard();
        // rebuildBoard set click_ to DeadStone, but restoreClick installs savedClick_, so that is
        // set to DeadStone as well.
        savedClick_ = ClickMode::DeadStone;
    }
    if (watching())
        startClock();
    else
        restoreClick();
}

void OnlineGame::chat(const std::vector<std::string>& lines) {
    OnlineEvent e;
    e.kind = OnlineEventKind::ChatReceived;
    e.chat.spectator = lineAt(lines, 1) == "guest";
    e.chat.time = lineAt(lines, 2);
    e.chat.name = lineAt(lines, 3);
    // A text that itself held line breaks keeps all of its lines.
    e.chat.text = join(lines, 4);
    events_.push_back(std::move(e));
}

// ---------------------------------------------------------------- local play

void OnlineGame::tick() {
    // After the lobby is gone in an end phase, the clocks no longer advance. When no step passed,
    // nothing is posted. Only the local side's time-out calls loseGame here.
    if (lobbyGone_ && game_->endPhase() != EndPhase::Play) return;
    const TickReport report = clock_.tick();
    if (report.steps == 0) return;
    for (int sound : report.sounds) post(OnlineEventKind::Sound, {}, sound);
    if (report.localTimeOut) loseGame(true);
    panelsChanged();
}

// Routes a click by click_. None is in force while blocked, before the start and after a result.
void OnlineGame::boardClick(Point p) {
    switch (click_) {
        case ClickMode::None:
            return;
        case ClickMode::Play:
            playClick(p);
            return;
        case ClickMode::Dame:
            dameClick(p);
            return;
        case ClickMode::DeadStone:
            deadStoneClick(p);
            return;
    }
}

// Returns true after telling the user why. A pending question always refuses. The turn is not
// checked in record mode, nor once STEP 2 has taken its move-list copy.
bool OnlineGame::refuseLocalTurn() {
    if (queryPending_) {
        message("相手からの問合わせの回答がまだです。");
        return true;
    }
    if (game_->localSide() != LocalSide::None && game_->turn() != localColour() && !game_->hasEndPhaseCopy()) {
        message("相手は思考中です。");
        return true;
    }
    return false;
}

void OnlineGame::playClick(Point p) {
    if (refuseLocalTurn()) return;
    // The mover is read before clickPlay, which changes the turn on a legal move, so the node
    // names the side that played.
    const Colour mover = game_->turn();
    const PlaceResult r = game_->clickPlay(p);
    if (r != PlaceResult::Legal) {
        // refusalMessage gives an empty text for clicks off the lines, and those stay silent.
        if (*refusalMessage(r)) message(refusalMessage(r), 0);
        return;
    }
    closeQuestions();
    // The node carries both clocks' whole seconds and remaining periods as they stand before the
    // clock switches sides.
    const std::string node = game_->moveNode(mover, p, clock_.wholeSeconds(Colour::Black),
                                             clock_.wholeSeconds(Colour::White),
                                             clock_.side(Colour::Black).countLeft,
                                             clock_.side(Colour::White).countLeft);
    send("MOVE\r\n" + node);
    clock_.setRunning(opposite(mover));
    clock_.resetPeriods();
    // Online, clickPlay appends nothing to the record text, so the sent node is appended here to
    // keep the record in step with what went out.
    game_->appendRecord(node);
    post(OnlineEventKind::StoneSound, {}, 0, true);
    post(OnlineEventKind::BoardChanged);
    panelsChanged();
    showTurn();
}

void OnlineGame::pass() {
    // Only offered in play: the pass button must be shown and enabled, and the play handler
    // active.
    if (!buttons_.pass || !buttons_.enabled || click_ != ClickMode::Play) return;
    if (refuseLocalTurn()) return;
    closeQuestions();
    const Colour mover = game_->turn();
    // passMove records the pass and changes the turn, which is why the mover was read first.
    game_->passMove();
    // With STEP 2's copy present, the clock is not switched.
    if (!game_->hasEndPhaseCopy()) clock_.setRunning(opposite(mover));
    const std::string node = game_->moveNode(mover, kPass, clock_.wholeSeconds(Colour::Black),
                                             clock_.wholeSeconds(Colour::White),
                                             clock_.side(Colour::Black).countLeft,
                                             clock_.side(Colour::White).countLeft);
    send("MOVE\r\n" + node);
    game_->appendRecord(node);
    clock_.resetPeriods();
    showTurn();
    panelsChanged();
}

void OnlineGame::dameClick(Point p) {
    if (watching()) {
        message("ｹﾞｽﾄは打てません！");
        return;
    }
    if (queryPending_) {
        message("相手からの問合わせの回答がまだです。");
        return;
    }
    // Without a played colour, the marks cycle as Black's.
    const Colour own = localColour() == Colour::None ? Colour::Black : localColour();
    const std::optional<std::uint8_t> marks = game_->dameClick(p, own);
    if (!marks) return;
    // The mark now on the point picks the property. Any other value sends CL, which dameMove on
    // the other board turns into a clear.
    const char* word = *marks == mark::kBlackDame ? "B[" : *marks == mark::kWhiteDame ? "W[" : "CL[";
    send(std::string("MOVE2\r\n") + word + pointName(p) + "]");
    post(OnlineEventKind::BoardChanged);
}

void OnlineGame::deadStoneClick(Point p) {
    if (watching()) {
        message("ｹﾞｽﾄは打てません！");
        return;
    }
    if (queryPending_) {
        message("相手からの問合わせの回答がまだです。");
        return;
    }
    if (!game_->deadStoneClick(p)) return;
    // The letter follows the local side. The receiving board toggles the cluster at the point
    // whatever the colour.
    send(std::string("MOVE\r\n") + (game_->localSide() == LocalSide::Black ? ";B[" : ";W[") + pointName(p) + "]");
    post(OnlineEventKind::BoardChanged);
}

// ---------------------------------------------------------------- asking

void OnlineGame::askTakeBack() {
    // Each ask needs its button shown and enabled and a played colour. Only one question may be
    // pending at a time.
    if (!buttons_.takeBack || !buttons_.enabled || localColour() == Colour::None) return;
    if (queryPending_) {
        setBusy(false);
        message("問合わせ中です");
        return;
    }
    takeBack_ = true;
    queryPending_ = true;
    setBusy(true, "待った問合わせ中");
    stopClock();
    send("TOI\r\n" + ownLetter() + "\r\nMATTA\r\n?");
}

void OnlineGame::askDraw() {
    if (!buttons_.draw || !buttons_.enabled || localColour() == Colour::None) return;
    if (queryPending_) {
        message("問合わせ中です");
        return;
    }
    queryPending_ = true;
    setBusy(true, "引分け問合わせ中です");
    stopClock();
    draw_ = true;
    send("TOI\r\n" + ownLetter() + "\r\nHIKIWAKE\r\n?");
}

// Unlike the take-back and draw asks, this one blocks the board while waiting.
void OnlineGame::askEndOfGame() {
    if (!buttons_.dame || !buttons_.enabled || localColour() == Colour::None) return;
    if (queryPending_) {
        message("相手からの問合わせの回答がまだです。");
        return;
    }
    blockBoard();
    setBusy(true, "終局問合わせ中です");
    queryPending_ = true;
    stopClock();
    endOfGame_ = true;
    send("TOI\r\n" + ownLetter() + "\r\nSCORE\r\n?");
}

void OnlineGame::askDameDone() {
    if (!buttons_.endStep || !buttons_.enabled || localColour() == Colour::None) return;
    if (queryPending_) {
        message("相手からの問合わせの回答がまだです。");
        return;
    }
    blockBoard();
    setBusy(true, "ダメ確認中です");
    queryPending_ = true;
    stopClock();
    // endOfGame_ is cleared, as the dame ask now owns the pending state.
    endOfGame_ = false;
    dame_ = true;
    send("TOI\r\n" + ownLetter() + "\r\nDAME\r\n?");
}

// The count is made and shown locally first. The question is this board's own confirmation, and
// its yes text is the KEISAN ask that the opponent receives.
void OnlineGame::askCount() {
    if (!buttons_.count || !buttons_.enabled || localColour() == Colour::None) return;
    if (queryPending_) {
        message("相手からの問合わせの回答がまだです。");
        return;
    }
    blockBoard();
    countQuietly();
    queryPending_ = true;
    stopClock();
    endOfGame_ = dame_ = counting_ = false;
    post(OnlineEventKind::Sound, {}, 0);
    ask("死石除去完了ですか？", "TOI\r\n" + ownLetter() + "\r\nKEISAN\r\n?", "", QuestionKind::OwnCount);
}

void OnlineGame::resign() {
    // Resigning is refused while a question is pending.
    if (!buttons_.resign || !buttons_.enabled || queryPending_) return;
    loseGame(false);
}

void OnlineGame::loseGame(bool timeOut) {
    // Watchers never lose; a board without a game or with a result has nothing to lose.
    if (watching() || localColour() == Colour::None || finished()) return;
    closeQuestions();
    stopClock();
    queryPending_ = false;
    setBusy(false);
    hideGameButtons();
    // A time-out and a resignation differ only in the TOI word and the chat text.
    send("TOI\r\n" + ownLetter() + "\r\n" + (timeOut ? "TIMEOVER" : "ARIMASEN"));
    clock_.setRunning(Colour::None);
    const GameHeader& h = game_->header();
    const bool white = localColour() == Colour::White;
    const std::string who = white ? "白(" + h.whiteName + ")" : "黒(" + h.blackName + ")";
    const std::string what = timeOut ? "の時間切れ\r\n" : "は投了しました。\r\n";
    systemChat(who + what + (white ? "結果、黒の勝ち\r\n" : "結果、白の勝ち\r\n"));
    systemChat("---対局を終了します---\r\n");
    showQuit();
    result_ = static_cast<int>(opposite(localColour()));
    send("GAMELAST\r\nLOOSE\r\nOK");
    click_ = ClickMode::None;
}

void OnlineGame::claimWin() {
    // Only possible while the disconnect window is shown, and that window is hidden before
    // anything else.
    if (!disconnectShown_) return;
    disconnectShown_ = false;
    post(OnlineEventKind::DisconnectWindow, {}, 0, false);
    if (finished() || localColour() == Colour::None) return;
    blockBoard();
    const std::string size = std::to_string(game_->board().storedSize());
    // Small boards are booked as a draw; the opponent and the chat still hear of a win.
    send(game_->board().storedSize() < 20 ? "GAMELAST\r\nDRAW\r\nERR\r\n" + size
                                          : "GAMELAST\r\nWIN\r\nERR\r\n" + size);
    // result_ is this board's own side code, 1 for Black or 2 for White, and the ARIMASEN2 line
    // carries it to the opponent.
    result_ = sideCode(game_->localSide());
    closePermission_ = true;
    hideGameButtons();
    send("TOI\r\n" + ownLetter() + "\r\nARIMASEN2\r\n" + std::to_string(result_));
    showQuit();
    systemChat("ネット接続切れより勝利しました。\r\n");
}

// Returns whether the window may close now. The checks run in order: permission, watcher, no game
// or no lobby, finished, suspended link, then the resignation question. A second close request
// while that question is open counts as yes.
bool OnlineGame::closeRequested() {
    if (closePermission_) {
        // LOOK 0 reports that a player left. A watcher's -1 lowers the count, as look handles a
        // negative value.
        if (finished()) send("LOOK\r\n0\r\n" + ownName_);
        return true;
    }
    if (watching()) {
        send("LOOK\r\n-1\r\n" + ownName_);
        return true;
    }
    // Before the game has arrived there is nothing to resign, and without the
    // lobby nothing can be sent: the window closes.
    if (localColour() == Colour::None || lobbyGone_) return true;
    if (finished()) {
        send("LOOK\r\n0\r\n" + ownName_);
        return true;
    }
    if (linkSuspended_) return false;
    if (question_.open && question_.kind == QuestionKind::Closing) {
        answer(true);
        return true;
    }
    post(OnlineEventKind::Sound, {}, 0);
    ask("投了となりますが宜しいですか？", "", "", QuestionKind::Closing);
    return false;
}

// ---------------------------------------------------------------- answering

void OnlineGame::answer(bool yes) {
    if (!question_.open) return;
    // A copy is kept, because loseGame in the closing case hides the question and resets
    // question_.
    const Question q = question_;
    if (yes) {
        resetQuestionState();
        // The yes text goes out before the kind's own steps, so for Count the asker gets YES
        // before the score text.
        if (!q.yesText.empty()) send(q.yesText);
        setBusy(false);
        switch (q.kind) {
            case QuestionKind::TakeBack:
                startClock();
                break;
            // Nothing more happens here. The asker sends the step marker on YES, and this board
            // enters the step when that MOVE arrives. The dame question uses this kind too.
            case QuestionKind::EndOfGame:
                break;
            case QuestionKind::Count:
                countAndAnnounce();
                // The accepting board sends the score text so that the asker can announce the same
                // result from SCORE RESULT.
                send(lastCount_.scoreText);
                break;
            case QuestionKind::Draw: {
                blockBoard();
                OnlineButtons b = buttons_;
                b.draw = b.takeBack = b.pass = b.resign = b.dame = false;
                setButtons(b);
                systemChat("---引分けで対局を終了しました---\r\n");
                showQuit();
                result_ = 3;
                // The accepting board reports the draw too, as both boards do
                // for every other result.
                send("GAMELAST\r\nDRAW\r\nOK");
                break;
            }
            case QuestionKind::OwnCount:
                // The KEISAN ask went out as the yes text. counting_ lets toiCount notice when the
                // opponent asks at the same time.
                setBusy(true, "地計算了承確認中です");
                counting_ = true;
                break;
            case QuestionKind::Closing:
                loseGame(false);
                closePermission_ = true;
                break;
        }
    } else {
        if (!q.noText.empty()) send(q.noText);
        resetQuestionState();
        switch (q.kind) {
            case QuestionKind::TakeBack:
            case QuestionKind::Draw:
                startClock();
                break;
            case QuestionKind::EndOfGame:
                // A no restarts the clock only in play, so refusing the dame question keeps the
                // clocks stopped.
                if (game_->endPhase() == EndPhase::Play) startClock();
                break;
            case QuestionKind::Count:
            case QuestionKind::OwnCount:
                rebuildBoard();
                queryPending_ = false;
                setBusy(false);
                counting_ = false;
                break;
            case QuestionKind::Closing:
                break;
        }
    }
    hideQuestion();
}

// ---------------------------------------------------------------- received questions

void OnlineGame::toi(const std::vector<std::string>& lines) {
    // A "?" names its asker, so it comes from the opponent when the letter is the opponent's. YES
    // and NO also name the asker, so they are for this board when the letter is its own.
    closeQuestions();
    stopClock();
    const std::string& letter = lineAt(lines, 1);
    const std::string& kind = lineAt(lines, 2);
    const std::string& reply = lineAt(lines, 3);
    // A watcher's letters, and those of a board still without its game, match neither side.
    const bool player = localColour() != Colour::None;
    const bool fromOpponent = player && letter == opponentLetter();
    const bool toMe = player && letter == ownLetter();
    // A question from the opponent blocks local plays until it is answered.
    if (fromOpponent) queryPending_ = true;
    if (kind == "MATTA") {
        toiTakeBack(reply, fromOpponent, toMe);
    } else if (kind == "HIKIWAKE") {
        toiDraw(reply, fromOpponent, toMe);
    } else if (kind == "SCORE") {
        toiEndOfGame(reply, fromOpponent, toMe);
    } else if (kind == "DAME") {
        toiDame(reply, fromOpponent, toMe);
    } else if (kind == "KEISAN") {
        toiCount(reply, fromOpponent, toMe);
    } else if (kind == "ARIMASEN") {
        opponentResigned(letter, false);
    } else if (kind == "TIMEOVER") {
        opponentResigned(letter, true);
    } else if (kind == "ARIMASEN2") {
        opponentClaimed(lines);
    }
}

void OnlineGame::toiTakeBack(const std::string& reply, bool fromOpponent, bool toMe) {
    // A watcher seeing a refusal only restarts its clock.
    if (watching() && reply == "NO") {
        startClock();
        return;
    }
    if (reply == "?" && fromOpponent) {
        if (takeBack_) {  // both asked at once
            setBusy(false);
            message("待った処理が同時に起動されました。");
            queryPending_ = takeBack_ = false;
            startClock();
            return;
        }
        post(OnlineEventKind::Sound, {}, 0);
        const std::string to = "TOI\r\n" + opponentLetter() + "\r\nMATTA\r\n";
        ask("待ったを受け入れますか？", to + "YES", to + "NO", QuestionKind::TakeBack);
        takeBack_ = true;
        return;
    }
    if (reply == "NO" && toMe) {
        setBusy(false);
        message("待ったは拒否されました");
        queryPending_ = false;
        startClock();
        takeBack_ = false;
        return;
    }
    if (reply != "YES") return;
    // A watcher's letter names no side: its reload changes nothing, and the
    // take-back reaches it with the asker's MOVE.
    const std::string za = ownLetter() + "[ZA]";
    if (!watching()) send("MOVE\r\n" + za);
    // Appending ZA and reloading replays the record text with the take-back applied. afterReload
    // then gives the clock to the side now to move.
    game_->appendRecord(";" + za);
    game_->reloadFromRecordText();
    afterReload();
    setBusy(false);
    queryPending_ = false;
    startClock();
    takeBack_ = false;
}

void OnlineGame::toiDraw(const std::string& reply, bool fromOpponent, bool toMe) {
    if (watching() && reply == "NO") {
        startClock();
        return;
    }
    if (reply == "?" && fromOpponent) {
        if (draw_) {  // both asked at once
            setBusy(false);
            message("引分確認処理が同時に起動されました。");
            queryPending_ = draw_ = false;
            startClock();
            return;
        }
        draw_ = true;
        post(OnlineEventKind::Sound, {}, 0);
        const std::string to = "TOI\r\n" + opponentLetter() + "\r\nHIKIWAKE\r\n";
        ask("引分けで宜しいですか？", to + "YES", to + "NO", QuestionKind::Draw);
        return;
    }
    if (reply == "NO" && toMe) {
        message("引分けではありません");
        setBusy(false);
        queryPending_ = false;
        startClock();
        draw_ = false;
        return;
    }
    // Any YES finishes the game as a draw on a board without a result, and only players report it.
    if (reply != "YES" || finished()) return;
    blockBoard();
    queryPending_ = false;
    stopClock();
    draw_ = false;
    OnlineButtons b = buttons_;
    b.draw = b.takeBack = b.pass = b.resign = b.dame = false;
    setButtons(b);
    systemChat("---引分けで対局を終了しました---\r\n");
    showQuit();
    // 3 is the draw result, matching the draw outcome code.
    result_ = 3;
    if (!watching()) send("GAMELAST\r\nDRAW\r\nOK");
    setBusy(false);
}

void OnlineGame::toiEndOfGame(const std::string& reply, bool fromOpponent, bool toMe) {
    if (watching() && reply == "NO") {
        startClock();
        return;
    }
    if (reply == "?" && fromOpponent) {
        if (endOfGame_) {  // both asked at once
            setBusy(false);
            message("終局確認処理が同時に起動されました。");
            queryPending_ = endOfGame_ = false;
            startClock();
            // The play handler comes back, since askEndOfGame blocked the board.
            if (!watching()) click_ = ClickMode::Play;
            return;
        }
        setBusy(false);
        post(OnlineEventKind::Sound, {}, 0);
        const std::string to = "TOI\r\n" + opponentLetter() + "\r\nSCORE\r\n";
        ask("終局ですか？", to + "YES", to + "NO", QuestionKind::EndOfGame);
        endOfGame_ = true;
        return;
    }
    if (reply == "NO" && toMe) {
        setBusy(false);
        if (!watching()) click_ = ClickMode::Play;
        message("まだ終局ではないそうです");
        queryPending_ = false;
        startClock();
        endOfGame_ = false;
        return;
    }
    if (reply == "YES" && toMe) {
        // The asker sends C[_1] and enters STEP 1 itself. The opponent enters it when that MOVE
        // arrives through applyReceivedMove.
        if (!watching()) send("MOVE\r\n;C[_1]");
        setBusy(false);
        queryPending_ = false;
        stopClock();
        endOfGame_ = false;
        game_->enterStep1();
        stepOneBegun();
    }
}

void OnlineGame::toiDame(const std::string& reply, bool fromOpponent, bool toMe) {
    if (reply == "?" && fromOpponent) {
        if (dame_) {  // both asked at once; the clocks stay stopped
            setBusy(false);
            message("ダメ確認処理が同時に起動されました。");
            queryPending_ = dame_ = false;
            if (!watching()) click_ = ClickMode::Dame;
            return;
        }
        setBusy(false);
        post(OnlineEventKind::Sound, {}, 0);
        const std::string to = "TOI\r\n" + opponentLetter() + "\r\nDAME\r\n";
        // The dame question reuses the EndOfGame kind, so a no keeps the clocks stopped in dame
        // filling.
        ask("ダメ詰完了ですか？", to + "YES", to + "NO", QuestionKind::EndOfGame);
        return;
    }
    if (reply == "NO" && toMe) {
        setBusy(false);
        if (!watching()) click_ = ClickMode::Dame;
        message("ダメを入れる箇所がまだ残っています");
        queryPending_ = false;
        dame_ = false;
        return;
    }
    if (reply == "YES" && toMe) {
        queryPending_ = false;
        setBusy(false);
        game_->enterStep2();
        stepTwoBegun();
        // Here the marker is sent after STEP 2 is entered locally; in STEP 1 it is sent before.
        if (!watching()) send("MOVE\r\n;C[_2]");
    }
}

void OnlineGame::toiCount(const std::string& reply, bool fromOpponent, bool toMe) {
    if (reply == "?" && fromOpponent) {
        setBusy(false);
        // This board counts too, so the question is asked over the same count that will be sent.
        const CountResult& c = countQuietly();
        if (counting_) {  // this board confirmed its own count and asked as well
            hideQuestion();
            setBusy(false);
            queryPending_ = counting_ = false;
            // Both boards confirmed: the score text goes out without a question.
            send(c.scoreText);
            return;
        }
        post(OnlineEventKind::Sound, {}, 0);
        const std::string to = "TOI\r\n" + opponentLetter() + "\r\nKEISAN\r\n";
        ask("問合わせがありました。\r\n死石除去完了ですか？", to + "YES", to + "NO", QuestionKind::Count);
        counting_ = true;
        return;
    }
    if (reply == "NO" && toMe) {
        message("まだ死石は残っています");
        queryPending_ = false;
        if (!watching()) {
            rebuildBoard();
            click_ = ClickMode::DeadStone;
        }
        setBusy(false);
        counting_ = false;
        return;
    }
    if (reply == "YES" && toMe) {
        queryPending_ = counting_ = false;
        setBusy(false);
        // The count stands. The accepting board's SCORE RESULT then ends the game here.
        if (game_->endPhase() == EndPhase::DeadStones) countQuietly();
    }
}

void OnlineGame::opponentResigned(const std::string& letter, bool timeOut) {
    setBusy(false);
    closeQuestions();
    queryPending_ = false;
    stopClock();
    // A game that has its result takes no second one (a resignation crossing
    // the opponent's time-out).
    if (finished()) return;
    const GameHeader& h = game_->header();
    // The letter names the side that lost, and the other side wins.
    const bool white = letter == "W";
    const std::string who = white ? "白(" + h.whiteName + ")" : "黒(" + h.blackName + ")";
    const std::string text = who + (timeOut ? "の時間切れ\r\n" : "は投了しました。\r\n") +
                             (white ? "結果、黒の勝ち\r\n" : "結果、白の勝ち\r\n");
    const std::string note = timeOut ? (white ? "白の時間切れです" : "黒の時間切れです")
                                     : (white ? "白が投了しました" : "黒が投了しました");
    message(note, 1);
    blockBoard();
    systemChat(text);
    systemChat(timeOut ? "---対局を終了します---\r\n" : "---対局を終了します--*-\r\n");
    showQuit();
    // result_ is this board's side code, so a watcher gets 0.
    result_ = sideCode(game_->localSide());
    clock_.setRunning(Colour::None);
    if (!watching()) send("GAMELAST\r\nWIN\r\nOK");
    hideGameButtons();
}

void OnlineGame::opponentClaimed(const std::vector<std::string>& lines) {
    if (disconnectShown_) {
        disconnectShown_ = false;
        post(OnlineEventKind::DisconnectWindow, {}, 0, false);
    }
    if (finished()) return;
    const std::string& letter = lineAt(lines, 1);
    const bool draw = lineAt(lines, 3) == "3";
    if (draw) {
        systemChat("ネット接続切れにより引分け\r\n");
    } else {
        const std::string text = std::string("ネット接続切れより") + (letter == "W" ? "白" : "黒") + "の勝ち";
        message(text, 1);
        systemChat(text + "\r\n");
    }
    if (!watching()) send("GAMELAST\r\nLOOSE\r\nOK");
    // The game is over here too: no clock, no clicks, and closing the window
    // does not ask to resign a second time.
    stopClock();
    clock_.setRunning(Colour::None);
    blockBoard();
    hideGameButtons();
    showQuit();
    if (watching()) return;
    // 1 or 2 follows the claimer's letter, using the same codes as sideCode.
    result_ = draw ? 3 : letter == "W" ? 2 : 1;
}

// ---------------------------------------------------------------- the count

void OnlineGame::score(const std::vector<std::string>& lines) {
    const std::string& kind = lineAt(lines, 2);
    if (kind == "RESULT" && lines.size() > 4 && !finished()) {
        hideQuestion();
        setBusy(false);
        auto number = [&](std::size_t i) { return parseCount(lineAt(lines, i)).value_or(0); };
        const int blackTerritory = number(3), whiteTerritory = number(4);
        const int deadBlack = number(5), deadWhite = number(6);
        const GameHeader& h = game_->header();
        const std::string komiText = h.komiText.empty() ? "0" : h.komiText;
        systemChat("黒地は" + std::to_string(blackTerritory) + "目、白地は" + std::to_string(whiteTerritory) +
                   "目、ｺﾐは" + komiText + "目です。\r\n");
        const int blackCaptures = game_->board().captures(Colour::Black);
        const int whiteCaptures = game_->board().captures(Colour::White);
        // The prisoners shown come from the received dead counts plus this board's captures.
        scorePrisoners_[0] = deadWhite + blackCaptures;
        scorePrisoners_[1] = deadBlack + whiteCaptures;
        prisonersFromScore_ = true;
        panelsChanged();
        // Example: Black has 30 territory, 2 captures and 1 dead White; White has 25 territory, 3
        // captures and 0 dead; komi is 6.5. That gives 30+2+1-3-0-25-6.5 = -1.5, a White win by
        // 1.5.
        const double margin = double(blackTerritory) + blackCaptures + deadWhite - whiteCaptures - deadBlack -
                              whiteTerritory - toNumber(h.komiText).value_or(0.0);
        if (margin != 0) {
            const bool black = margin > 0;
            const std::string won = std::string(black ? "黒の" : "白の") + decimal(std::fabs(margin)) + "目勝ちです";
            systemChat("結果、" + won + "\r\n");
            setStatus(4, won);
            // A watcher has no result of its own to report.
            if (!watching())
                send(localColour() == (black ? Colour::Black : Colour::White) ? "GAMELAST\r\nWIN\r\nOK"
                                                                              : "GAMELAST\r\nLOOSE\r\nOK");
            result_ = black ? 1 : 2;
            message("結果、" + won, 1);
        } else {
            systemChat("結果、引分けです。\r\n");
            setStatus(4, "引分けです");
            if (!watching()) send("GAMELAST\r\nDRAW\r\nOK");
            result_ = 3;
            message("結果、引分けです。", 1);
        }
        showQuit();
        systemChat("---対局を終了します---\r\n");
        click_ = ClickMode::None;
        return;
    }
    if (kind == "MOVE" && lines.size() >= 4 && (lineAt(lines, 1) == ownLetter() || watching())) {
        if (!game_->step1Entered()) {
            setStatus(4, "この対局は終局しました。結果を待って下さい。");
            return;
        }
        const Point p = parsePointName(lines[3]);
        // In STEP 2 the cluster is toggled before play records the point.
        if (game_->step2Entered()) game_->toggleDead(p);
        game_->play(p, true);
        message("????");
        post(OnlineEventKind::BoardChanged);
    }
}

void OnlineGame::countAndAnnounce() {
    // Shows the count's texts and ends the game locally. gameLast is empty when watching, so
    // nothing is reported then. result_ takes the outcome code: 1, 2 or 3.
    const CountResult c = countQuietly();
    systemChat(c.summary + "\r\n");
    systemChat(c.chatResult + "\r\n");
    setStatus(4, c.statusText);
    if (!c.gameLast.empty()) send(c.gameLast);
    result_ = static_cast<int>(c.outcome);
    message(c.message, 1);
    showQuit();
    systemChat("---対局を終了します---\r\n");
    click_ = ClickMode::None;
}

// ---------------------------------------------------------------- end phases

void OnlineGame::stepOneBegun() {
    // The clocks stop for the whole end phase, and startClock refuses to restart them outside
    // play.
    stopClock();
    OnlineButtons b = buttons_;
    b.draw = b.takeBack = b.pass = b.load = false;
    if (!watching()) {
        b.restore = b.dame = false;
        b.endStep = true;
    }
    setButtons(b);
    // A watcher gets no handler, while a player marks dame.
    click_ = watching() ? ClickMode::None : ClickMode::Dame;
    // The handler a lost connection or a question puts aside and gives back.
    if (!watching()) savedClick_ = click_;
    if (!watching()) {
        systemChat("終局処理STEP１に入りました\r\n");
        systemChat("手番の方はﾀﾞﾒ入れして下さい\r\n\r\n");
    }
    post(OnlineEventKind::BoardChanged);
}

void OnlineGame::stepTwoBegun() {
    stopClock();
    if (!watching()) {
        OnlineButtons b = buttons_;
        b.dame = b.endStep = b.draw = b.takeBack = b.pass = b.resign = b.restore = false;
        // Only the count button is offered, with resign and restore gone as well.
        b.count = true;
        setButtons(b);
    }
    click_ = watching() ? ClickMode::None : ClickMode::DeadStone;
    if (!watching()) savedClick_ = click_;
    setStatus(4, "死石を除去して下さい。");
    systemChat("終局処理STEP2に入りました\r\n");
    systemChat("白石の方は、死石除去して下さい。\r\n\r\n");
    post(OnlineEventKind::BoardChanged);
}

}  // namespace go
