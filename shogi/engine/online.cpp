/*
 * Runs one online shogi game from the text commands a server relays, and turns local actions into
 * commands back. `receive` splits a command into lines and dispatches on its first word to
 * handlers that load the header and moves, apply opponent moves, and negotiate take-backs,
 * repetition or entering-king agreements, results and closing. The handlers change the Game and
 * the clock and keep shared flags such as `queryPending_`, `question_`, `choice_` and `replies_`.
 * They report every change, including outgoing commands, as `OnlineEvent`s that the window
 * collects with `takeEvents`. OPEN, START or GUEST must load a game before moves, questions or
 * results mean anything. While `queryPending_` is set, the local side cannot pick up a piece.
 */
#include "shogi/engine/online.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "shared/records/proplist.h"
#include "shared/records/rank.h"

namespace shogi {

namespace {

// The lines of a command: CR LF, LF or CR end a line; a final line end makes
// no empty last line.
std::vector<std::string> splitLines(std::string_view text) {
    // Example: "MOVE\r\nBW[B]\r\n" gives {"MOVE", "BW[B]"}, and "A\n\nB" gives {"A", "", "B"},
    // because an empty line between two line ends is kept.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // CR LF is one line end. Without this skip the LF would close a second, empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Text after the last line end is the last line. A trailing line end leaves start == size, so
    // no empty line is added.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// Joins lines[first..] again with CR LF, whatever line ends the command used. The result is empty
// when first is past the end.
std::string joinFrom(const std::vector<std::string>& lines, std::size_t first) {
    std::string out;
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (i > first) out += "\r\n";
        out += lines[i];
    }
    return out;
}

// An absent line reads as empty, so handlers can compare fields of short commands without checking
// their size first.
std::string_view line(const std::vector<std::string>& lines, std::size_t i) {
    return i < lines.size() ? std::string_view(lines[i]) : std::string_view();
}

std::string_view trimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A whole decimal number (optionally signed) that fits 32 bits.
std::optional<std::int64_t> parseNumber(std::string_view text) {
    // Example: " +12 " gives 12, while "12a" or "" give nothing, because the whole trimmed text
    // must be consumed.
    text = trimBlanks(text);
    // from_chars accepts a leading '-' but not '+', so the plus sign is removed by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    // The range accepts a 32-bit word written either signed or unsigned. For example, -1 and
    // 4294967295 both pass, and readMoveNode turns both into the same word.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return value;
}

// A count or a time: 0..10^8 (three years of seconds); anything else is absent.
std::optional<int> parseAmount(const records::PropertyList& list, std::string_view name, bool allowNegative = false) {
    const auto v = parseNumber(records::PropertyValueView(list, name));
    if (!v || *v > 100000000 || *v < (allowNegative ? -100000000 : 0)) return std::nullopt;
    return static_cast<int>(*v);
}

// A property that is missing, not a number or out of range gives the fallback.
int amountOr(const records::PropertyList& list, std::string_view name, int fallback) {
    return parseAmount(list, name).value_or(fallback);
}

// The literal value "NULL" reads as an empty string.
std::string valueOf(const records::PropertyList& list, std::string_view name) {
    std::string_view v = records::PropertyValueView(list, name);
    return v == "NULL" ? std::string() : std::string(v);
}

// choiceOf casts the index to Choice, so both arrays keep the order of the Choice values: Regame,
// Draw, Continue.
constexpr const char* kProposalWords[3] = {"REGAME", "DRAW", "CONTINUE"};
constexpr const char* kProposalNames[3] = {"やり直し", "引分", "継続"};

std::optional<Choice> choiceOf(std::string_view word) {
    for (int i = 0; i < 3; ++i)
        if (word == kProposalWords[i]) return static_cast<Choice>(i);
    return std::nullopt;
}

}  // namespace

// c must be one of the three Choice values, since it indexes the array directly.
std::string_view choiceWord(Choice c) { return kProposalWords[static_cast<int>(c)]; }

OnlineHeader readOnlineHeader(std::string_view text) {
    records::PropertyList list;
    records::TokenizePropertyList(text, list);
    OnlineHeader h;
    h.blackName = valueOf(list, "PB");
    h.whiteName = valueOf(list, "PW");
    h.blackRank = valueOf(list, "BR");
    h.whiteRank = valueOf(list, "WR");
    h.periodB = amountOr(list, "BO", 0);
    h.periodW = amountOr(list, "WO", 0);
    // Without OB or OW a seat gets 5 periods, while missing times default to 0.
    h.periodsB = amountOr(list, "OB", 5);
    h.periodsW = amountOr(list, "OW", 5);
    h.remainingB = amountOr(list, "BL", 0);
    h.remainingW = amountOr(list, "WL", 0);
    h.caption = valueOf(list, "GN") + valueOf(list, "AP");
    // A header without a handicap we know is an even game.
    h.handicap = std::max(0, handicapIndex(valueOf(list, "HA")));
    // PL[W] sets the flip flag, and any other value, including none, leaves it unset.
    h.flip = valueOf(list, "PL") == "W";
    // RE may be negative here, unlike the other header amounts, and a missing or bad value gives
    // game 0.
    h.gameNumber = parseAmount(list, "RE", true).value_or(0);
    return h;
}

MoveNode readMoveNode(std::string_view text) {
    records::PropertyList list;
    records::TokenizePropertyList(text, list);
    MoveNode n;
    n.seat = valueOf(list, "BW");
    const std::string word = valueOf(list, "BWK");
    // ZA marks a take-back node, which carries no move word.
    if (word == "ZA") {
        n.takeBack = true;
    } else if (const auto v = parseNumber(word)) {
        n.hasWord = true;
        // The unsigned cast wraps values above INT32_MAX, so the unsigned and signed spellings of
        // one word end up equal.
        n.word = static_cast<std::int32_t>(static_cast<std::uint32_t>(*v));
    }
    n.seconds = amountOr(list, "BWTT", 0);
    n.total = amountOr(list, "BWTK", 0);
    n.check = records::ParseFlag(records::PropertyValueView(list, "BWO"));
    n.number = amountOr(list, "NM", 0);
    // The has-flags let callers tell a missing clock value from a value of 0. A value that is
    // absent or out of range leaves both the flag and the value untouched.
    auto take = [&](std::string_view name, bool& has, int& value) {
        // The clock values of a move may go below zero (a period of 0 seconds).
        if (const auto v = parseAmount(list, name, true)) {
            has = true;
            value = *v;
        }
    };
    take("BL", n.hasRemainingB, n.remainingB);
    take("WL", n.hasRemainingW, n.remainingW);
    take("OB", n.hasPeriodsB, n.periodsB);
    take("OW", n.hasPeriodsW, n.periodsW);
    return n;
}

// Writes the same properties that readMoveNode reads, with the clock values of both seats.
// Example: "MOVE\r\nBW[B]BWK[n]BWTT[3]BWTK[40]BWO[False]NM[5]BL[..]WL[..]OB[..]OW[..]".
std::string moveText(std::string_view letter, MoveWord word, const RecordEntry& entry, int number,
                     const SeatClock& b, const SeatClock& w) {
    std::string t = "MOVE\r\nBW[";
    t += letter;
    t += "]BWK[" + std::to_string(word.asSigned()) + "]";
    t += "BWTT[" + std::to_string(entry.seconds) + "]";
    t += "BWTK[" + std::to_string(entry.total) + "]";
    t += std::string("BWO[") + (entry.check ? "True" : "False") + "]";
    t += "NM[" + std::to_string(number) + "]";
    t += "BL[" + std::to_string(b.remaining) + "]";
    t += "WL[" + std::to_string(w.remaining) + "]";
    t += "OB[" + std::to_string(b.periodsLeft) + "]";
    t += "OW[" + std::to_string(w.periodsLeft) + "]";
    return t;
}

// ---------------------------------------------------------------------------

OnlineGame::OnlineGame(Game& game, const TimeSource& time) : game_(&game), clock_(time) {}

// The swap hands over all pending events and leaves the queue empty, so each event is delivered
// once.
std::vector<OnlineEvent> OnlineGame::takeEvents() {
    std::vector<OnlineEvent> out;
    out.swap(events_);
    return out;
}

void OnlineGame::post(OnlineEventKind kind, std::string text, int code, bool flag) {
    OnlineEvent e;
    e.kind = kind;
    e.text = std::move(text);
    e.code = code;
    e.flag = flag;
    events_.push_back(std::move(e));
}

void OnlineGame::send(std::string text) { post(OnlineEventKind::Send, std::move(text)); }

void OnlineGame::systemChat(std::string text) { post(OnlineEventKind::ChatSystem, std::move(text)); }

// A negative sound posts no sound event. The window's text is kept in messageText_ as well as
// posted.
void OnlineGame::message(std::string text, int sound) {
    if (sound >= 0) post(OnlineEventKind::Sound, {}, sound);
    // Replies still waiting for OK stay with the window: a later notice never
    // loses an answer the other board waits for.
    messageText_ = text;
    messageShown_ = true;
    post(OnlineEventKind::Message, std::move(text));
}

void OnlineGame::hideMessage() {
    // The window stays until OK while it holds replies to send. (It may also
    // show a notice of the window's own, such as "相手は思考中です。".)
    if (!replies_[0].empty() || !replies_[1].empty()) return;
    messageShown_ = false;
    post(OnlineEventKind::HideMessage);
}

// Sends any queued replies in order, [0] then [1], before hiding. For example, an accepted
// last-choice draw sends the YES answer first and then GAMELAST.
void OnlineGame::messageOk() {
    for (std::string& r : replies_) {
        if (!r.empty()) send(r);
        r.clear();
    }
    // messageOk always clears the replies. It hides the window only if a message is shown, so a
    // second OK posts nothing.
    if (messageShown_) {
        messageShown_ = false;
        post(OnlineEventKind::HideMessage);
    }
}

void OnlineGame::setBusy(bool shown, std::string text) {
    // Showing the busy panel opens a question, hiding it closes it.
    queryPending_ = shown;
    if (shown) busyText_ = std::move(text);
    // Hiding an already hidden panel posts nothing. Showing always posts, because the text may
    // have changed.
    if (busyShown_ == shown && !shown) return;
    busyShown_ = shown;
    post(OnlineEventKind::Busy, shown ? busyText_ : std::string(), 0, shown);
}

// An event is posted only when a button state actually changes. setChoice works the same way.
void OnlineGame::setButtons(const OnlineButtons& b) {
    if (b == buttons_) return;
    buttons_ = b;
    post(OnlineEventKind::ButtonsChanged);
}

void OnlineGame::hideGameButtons() {
    OnlineButtons b = buttons_;
    b.takeBack = b.resign = false;
    setButtons(b);
}

void OnlineGame::showQuit() {
    OnlineButtons b = buttons_;
    b.quit = true;
    setButtons(b);
}

void OnlineGame::setChoice(const ChoiceWindow& c) {
    if (c == choice_) return;
    choice_ = c;
    post(OnlineEventKind::ChoiceChanged);
}

// The event carries the disconnect text only when the window is shown, and its flag is the shown
// state.
void OnlineGame::showDisconnect(bool shown) {
    if (disconnectShown_ == shown) return;
    disconnectShown_ = shown;
    post(OnlineEventKind::DisconnectWindow, shown ? kDisconnectText : "", 0, shown);
}

void OnlineGame::hidePreparation() {
    if (!preparationShown_) return;
    preparationShown_ = false;
    post(OnlineEventKind::PreparationHidden);
}

void OnlineGame::startClock() {
    // The clock never runs once the game is over or while the next game is awaited.
    if (game_->gameOver() || awaitingNextGame_ || mode_ == Mode::Waiting) return;
    clock_.enable();
}

// A piece can be picked up only by a playing seat once the game has started, with no question
// open, no result yet, no next game awaited, no closing question and the lobby still present.
bool OnlineGame::mayPickUp() const {
    return mode_ == Mode::Player && started_ && !queryPending_ && !game_->gameOver() && !awaitingNextGame_ &&
           question_.kind != QuestionKind::Closing && !lobbyGone_;
}

// Any letter other than B or W gives -1, and callers ignore such commands.
int OnlineGame::seatOfLetter(std::string_view letter) const {
    if (letter == "B") return 0;
    if (letter == "W") return 1;
    return -1;
}

bool OnlineGame::fromOpponent(const std::vector<std::string>& lines) const {
    // The opponent's seat letter is W, or B on a flipped board, since the flip flag puts the local
    // player on the second seat.
    return line(lines, 1) == (header_.flip ? "B" : "W");
}

bool OnlineGame::toLocal(const std::vector<std::string>& lines) const { return line(lines, 1) == localLetter(); }

std::string OnlineGame::seatName(int seat) const { return seat == 0 ? header_.blackName : header_.whiteName; }

std::string OnlineGame::nameLine(int seat) const {
    const std::string& rank = seat == 0 ? header_.blackRank : header_.whiteRank;
    return std::string(game_->seatLabel(seat)) + " ： " + seatName(seat) + " " +
           records::RankCodeToLabel(rank, records::RankVariant::Shogi);
}

// seat is the losing seat and seat ^ 1 the winner. Example: seat 0 with part "は投了しました。" gives
// "<label0>(<name0>)は投了しました。\r\n結果、<label1>の勝ち\r\n".
std::string OnlineGame::resultText(int seat, std::string_view part) const {
    const std::string loser(game_->seatLabel(seat));
    const std::string winner(game_->seatLabel(seat ^ 1));
    return loser + "(" + seatName(seat) + ")" + std::string(part) + "\r\n" + "結果、" + winner + "の勝ち" + "\r\n";
}

void OnlineGame::clockLabels() {
    for (int s = 0; s < 2; ++s) {
        panels_[s].time = remainingText(clock_.seat(s));
        panels_[s].periods = periodsText(clock_.seat(s));
        panels_[s].summary = remainingSummary(clock_.seat(s));
    }
    post(OnlineEventKind::PanelsChanged);
}

// Used after a game text is loaded: both time labels show the thinking totals from the record
// rather than the clock's remaining time.
void OnlineGame::elapsedLabels() {
    const MoveRecord& record = game_->record();
    const int a = record.current();
    int totals[2] = {0, 0};
    if (a > 0) {
        // The seat that made move a shows its total after it, the other seat
        // its total after move a - 1.
        const int side = game_->firstMover() ^ ((a - 1) & 1);
        const int seat = game_->seatOf(side);
        totals[seat] = record.at(a).total;
        totals[seat ^ 1] = record.at(a - 1).total;
    }
    for (int s = 0; s < 2; ++s) {
        panels_[s].time = elapsedText(totals[s]);
        panels_[s].summary = elapsedText(totals[s]);
        panels_[s].periods = periodsText(clock_.seat(s));
    }
    post(OnlineEventKind::PanelsChanged);
}

void OnlineGame::emphasis() {
    const int seatToMove = game_->seatOf(game_->sideToMove());
    for (int s = 0; s < 2; ++s) panels_[s].toMove = s == seatToMove;
    post(OnlineEventKind::PanelsChanged);
}

// --- Game header and game texts ---------------------------------------------

void OnlineGame::loadHeader(std::string_view text) {
    header_ = readOnlineHeader(text);
    GameSetup s;
    s.handicap = header_.handicap;
    s.flip = header_.flip;
    s.gameNumber = header_.gameNumber;
    // The handicap giver moves first; a flipped board has it at the other end,
    // and every odd game number lets the other seat begin.
    s.firstMover = (header_.handicap == 0 ? 0 : 1) ^ (header_.flip ? 1 : 0) ^ (header_.gameNumber & 1);
    s.blackName = header_.blackName;
    s.whiteName = header_.whiteName;
    // The start time is set only when a calendar source was given.
    if (calendar_) s.startTime = calendar_();
    game_->newGame(s);
    // The header clocks are applied after newGame, and the first mover's seat then starts as the
    // running seat.
    applyHeaderClocks();
    clock_.setRunningSeat(game_->seatOf(game_->firstMover()));
    // Watchers get -1, so the clock has no local seat and can report no local time-out.
    clock_.setLocalSeat(mode_ == Mode::Player ? localSeat() : -1);
    clock_.resetMoveSeconds();
    for (int seat = 0; seat < 2; ++seat) {
        panels_[seat].nameLine = nameLine(seat);
        panels_[seat].periodsShown = true;
    }
}

void OnlineGame::applyHeaderClocks() {
    SeatClock& b = clock_.seat(0);
    SeatClock& w = clock_.seat(1);
    b.remaining = header_.remainingB;
    w.remaining = header_.remainingW;
    b.period = header_.periodB;
    w.period = header_.periodW;
    // The period count at the start is kept beside the count left.
    b.periodsLeft = b.periodsAtStart = header_.periodsB;
    w.periodsLeft = w.periodsAtStart = header_.periodsW;
}

void OnlineGame::loadGameText(std::string_view text) {
    // The header is the text before the first move node; the nodes follow,
    // each beginning with ";BW[".
    const std::size_t first = text.find("BW[");
    const std::string_view headerText = text.substr(0, first);
    loadHeader(headerText);
    std::vector<std::string_view> nodes;
    if (first != std::string_view::npos) {
        std::string_view rest = text.substr(first);
        for (;;) {
            // Example: "H;BW[B]BWK[1];BW[W]BWK[2]" gives the header "H;" and the nodes
            // "BW[B]BWK[1]" and "BW[W]BWK[2]". Each node after the first starts past the ';', and
            // the last node runs to the end of the text.
            const std::size_t next = rest.find(";BW[");
            nodes.push_back(rest.substr(0, next));
            if (next == std::string_view::npos) break;
            rest = rest.substr(next + 1);
        }
    }
    std::vector<RecordEntry> moves;
    const bool rotate = game_->rotatesMoveWords();
    const MoveNode* last = nullptr;
    std::vector<MoveNode> read;
    // The reserve keeps the capacity at the node count, so push_back never reallocates and `last`
    // stays valid after later nodes are added.
    read.reserve(nodes.size());
    for (std::string_view node : nodes) {
        read.push_back(readMoveNode(node));
        const MoveNode& n = read.back();
        last = &n;
        if (n.takeBack) {
            // The seat that took back was to move: its opponent's last move
            // and its own go; otherwise only its own last move.
            const int side = game_->firstMover() ^ static_cast<int>(moves.size() & 1);
            const int remove = seatOfLetter(n.seat) == game_->seatOf(side) ? 2 : 1;
            // With fewer moves than asked for, removal stops at an empty list.
            for (int i = 0; i < remove && !moves.empty(); ++i) moves.pop_back();
            continue;
        }
        // Nodes with neither a word nor ZA add no move, but they still become `last`, so their
        // clock values are applied.
        if (!n.hasWord) continue;
        RecordEntry e;
        e.move = MoveWord(static_cast<std::uint32_t>(n.word));
        if (rotate) e.move = e.move.rotated();
        e.seconds = n.seconds;
        e.total = n.total;
        e.check = n.check;
        moves.push_back(e);
    }
    GameSetup setup = game_->setup();
    // The moves are replayed on the setup that loadHeader just made.
    game_->loadMoves(setup, moves);
    // Clocks: the values of the last node read, or of the header; 0 when missing.
    if (last) {
        clock_.apply(last->hasRemainingB ? last->remainingB : 0, last->hasRemainingW ? last->remainingW : 0,
                     last->hasPeriodsB ? last->periodsB : 0, last->hasPeriodsW ? last->periodsW : 0);
    }
    // The running seat follows the side to move after the replay, not the first mover.
    clock_.setRunningSeat(game_->seatOf(game_->sideToMove()));
    elapsedLabels();
    emphasis();
    post(OnlineEventKind::GameLoaded);
    boardChanged();
}

// --- Commands received -------------------------------------------------------

void OnlineGame::receive(std::string_view text) {
    const std::vector<std::string> lines = splitLines(text);
    // An empty command is ignored, and so is an unknown first word, which falls through every
    // branch.
    if (lines.empty()) return;
    const std::string& word = lines.front();
    if (word == "OPEN") {
        open(lines);
    } else if (word == "STARTGAME") {
        startGame();
    } else if (word == "START") {
        start(lines);
    } else if (word == "GUEST") {
        guest(lines);
    } else if (word == "RECONNECT") {
        showDisconnect(false);
    } else if (word == "ERR") {
        opponentLeft();
    } else if (word == "ERR2") {
        linkSuspended();
    } else if (word == "RTGAME") {
        linkResumed();
    } else if (word == "LOOK") {
        look(lines);
    } else if (word == "MOVE") {
        opponentMove(lines);
    } else if (word == "TOI") {
        toi(lines);
    } else if (word == "SCORE") {
        score(lines);
    } else if (word == "CHAT") {
        chat(lines);
    } else if (word == "CHATSYS") {
        chatSystem(lines);
    } else if (word == "ENDIGOGAME") {
        // closeApproved_ lets closeRequested close the window at once from now on.
        closeApproved_ = true;
        stopClock();
        post(OnlineEventKind::ServerClosed);
    }
}

// Resets the per-game flags and drops any open question, choice window and busy panel. It leaves
// the clock stopped until STARTGAME.
void OnlineGame::beginPlayer() {
    mode_ = Mode::Player;
    awaitingNextGame_ = false;
    ownUndoRequest_ = takeBackAsked_ = undoUsed_ = false;
    if (question_.kind != QuestionKind::None) {
        // A closing question had blocked the window, so the block is released before the question
        // is dropped.
        if (question_.kind == QuestionKind::Closing && windowBlocked_) {
            windowBlocked_ = false;
            post(OnlineEventKind::WindowBlocked, {}, 0, false);
        }
        question_ = Question{};
        post(OnlineEventKind::HideQuestion);
    }
    setChoice(ChoiceWindow{});
    setBusy(false);
    queryPending_ = false;
    stopClock();
    OnlineButtons b = buttons_;
    b.takeBack = b.resign = true;
    // During play only the take-back and resign buttons show, while quit, load, settings and
    // restore are hidden.
    b.quit = b.load = b.settings = b.restore = false;
    setButtons(b);
}

void OnlineGame::open(const std::vector<std::string>& lines) {
    ownName_ = std::string(line(lines, 1));
    beginPlayer();
    // started_ stays false until STARTGAME arrives, so no piece can be picked up before then.
    started_ = false;
    watchers_ = 0;
    game_->enteringKing().arm();
    post(OnlineEventKind::ChatClear);
    systemChat(kGameStartLine);
    // The header alone: a game text's moves are read by START and GUEST only.
    const std::string text = joinFrom(lines, 2);
    loadHeader(std::string_view(text).substr(0, text.find("BW[")));
    clockLabels();
    emphasis();
    post(OnlineEventKind::GameLoaded);
    boardChanged();
    send("ONEGAISHIMASU");
}

void OnlineGame::start(const std::vector<std::string>& lines) {
    beginPlayer();
    game_->enteringKing().arm();
    loadGameText(joinFrom(lines, 1));
    // START names no local player: the name of the own seat stands in.
    if (ownName_.empty()) ownName_ = seatName(localSeat());
    started_ = true;
    send("ONEGAISHIMASU");
}

void OnlineGame::guest(const std::vector<std::string>& lines) {
    if (lines.size() < 4) {
        // The server sends the game again (value, name and LOOK belong to the
        // first GUEST only): follow the game text, say nothing.
        if (mode_ != Mode::Watching || lines.size() < 2) return;
        loadGameText(joinFrom(lines, 1));
        startClock();
        return;
    }
    mode_ = Mode::Watching;
    started_ = true;
    OnlineButtons b = buttons_;
    b.takeBack = b.resign = b.load = b.settings = b.restore = false;
    b.refuseWatchers = false;
    setButtons(b);
    ownName_ = lines[2];
    post(OnlineEventKind::ChatClear);
    loadGameText(joinFrom(lines, 3));
    clock_.setLocalSeat(-1);
    startClock();
    send("LOOK\r\n" + lines[1] + "\r\n" + lines[2]);
    hidePreparation();
}

void OnlineGame::startGame() {
    // STARTGAME matters only to a playing seat. It lets go of the board and starts the clock on
    // the seat to move.
    if (mode_ != Mode::Player) return;
    hidePreparation();
    started_ = true;
    queryPending_ = false;
    clock_.setRunningSeat(game_->seatOf(game_->sideToMove()));
    startClock();
}

void OnlineGame::opponentMove(const std::vector<std::string>& lines) {
    // Moves are ignored while waiting.
    if (mode_ == Mode::Waiting) return;
    const MoveNode node = readMoveNode(joinFrom(lines, 1));
    if (node.takeBack) {
        const int seat = seatOfLetter(node.seat);
        // Take-backs from an unknown seat or after the result are ignored.
        if (seat < 0 || game_->gameOver()) return;
        // The seat that asked: when it is to move, its opponent's move and its own go.
        if (seat == game_->seatOf(game_->sideToMove()))
            takeBack(2, false);
        else
            takeBack(1, true);
        return;
    }
    if (!node.hasWord) return;
    RecordEntry e;
    e.move = MoveWord(static_cast<std::uint32_t>(node.word));
    if (game_->rotatesMoveWords()) e.move = e.move.rotated();
    e.seconds = node.seconds;
    e.total = node.total;
    e.check = node.check;
    // A move the game does not make leaves the clock, labels and flags unchanged.
    if (game_->receiveMove(e) != MoveStatus::kMade) return;
    // The mover's clock values; one that is missing keeps this board's value.
    SeatClock& b = clock_.seat(0);
    SeatClock& w = clock_.seat(1);
    clock_.apply(node.hasRemainingB ? node.remainingB : b.remaining, node.hasRemainingW ? node.remainingW : w.remaining,
                 node.hasPeriodsB ? node.periodsB : b.periodsLeft, node.hasPeriodsW ? node.periodsW : w.periodsLeft);
    clock_.resetMoveSeconds();
    // The move was the opponent's, so the clock passes to the other seat.
    clock_.toggleRunningSeat();
    // Clearing undoUsed_ lets the local side ask for one take-back again after each move.
    undoUsed_ = false;
    post(OnlineEventKind::PieceSound);
    boardChanged();
    clockLabels();
    emphasis();
    // A notice that holds no pending replies is hidden once the opponent moves.
    hideMessage();
}

void OnlineGame::takeBack(int moves, bool toggleClock) {
    for (int i = 0; i < moves; ++i)
        if (!game_->stepBack()) break;
    // The moves taken back are no longer part of the game.
    game_->cutAfterCurrent();
    undoUsed_ = false;
    // Taking back one move changes whose turn it is, so the clock turns. Two moves leave the same
    // side to move.
    if (toggleClock) clock_.toggleRunningSeat();
    boardChanged();
    emphasis();
}

void OnlineGame::opponentLeft() {
    // A player sees the disconnect window only while the game runs. The board stays stopped until
    // RECONNECT, a result or claimWin.
    if (game_->gameOver() || mode_ != Mode::Player) return;
    queryPending_ = true;
    stopClock();
    showDisconnect(true);
}

void OnlineGame::linkSuspended() {
    if (mode_ == Mode::Waiting) return;
    queryPending_ = true;
    stopClock();
}

void OnlineGame::linkResumed() {
    if (mode_ == Mode::Waiting) return;
    queryPending_ = false;
    startClock();
}

// lobbyGone_ is never cleared here. It keeps pieces from being picked up and lets closeRequested
// close at once.
void OnlineGame::lobbyLost() {
    lobbyGone_ = true;
    queryPending_ = true;
    stopClock();
}

void OnlineGame::look(const std::vector<std::string>& lines) {
    const auto n = parseNumber(line(lines, 1));
    if (!n) return;
    const std::string name(line(lines, 2));
    // A count of 0 announces a departure without changing the watcher count.
    if (*n == 0) {
        systemChat(name + "さんは対局室を退出しました。\r\n");
        return;
    }
    if (*n > 0) {
        // A positive count is the new total, capped at 10^8. A negative count is subtracted with a
        // floor of 0, so 3 watchers and -1 give 2.
        watchers_ = static_cast<int>(std::min<std::int64_t>(*n, 100000000));
        systemChat(name + "さんは対局室に入室しました。\r\n");
    } else {
        watchers_ = static_cast<int>(std::max<std::int64_t>(0, watchers_ + *n));
        systemChat(name + "さんは対局室を退出しました。\r\n");
    }
    post(OnlineEventKind::WatchersChanged, watchersText());
}

void OnlineGame::chat(const std::vector<std::string>& lines) {
    OnlineEvent e;
    e.kind = OnlineEventKind::ChatLine;
    e.chat.spectator = !line(lines, 1).empty();
    e.chat.time = std::string(line(lines, 2));
    e.chat.name = std::string(line(lines, 3));
    e.chat.text = joinFrom(lines, 4);
    events_.push_back(std::move(e));
}

void OnlineGame::chatSystem(const std::vector<std::string>& lines) { systemChat(joinFrom(lines, 1) + "\r\n"); }

// --- Questions ---------------------------------------------------------------

void OnlineGame::toi(const std::vector<std::string>& lines) {
    // Watchers take no part; after the result nothing is negotiated any more.
    if (mode_ != Mode::Player || game_->gameOver()) return;
    const std::string_view kind = line(lines, 2);
    const std::string_view mark = line(lines, 3);
    const bool opponent = fromOpponent(lines);
    const bool own = toLocal(lines);
    // A question of the opponent stops this board before it is handled.
    auto stopForQuestion = [this] {
        queryPending_ = true;
        stopClock();
    };
    if (kind == "MATTA") {
        if (mark == "?" && opponent) {
            stopForQuestion();
            takeBackQuestion();
        } else if ((mark == "YES" || mark == "NO") && own) {
            takeBackAnswer(mark == "YES");
        }
        return;
    }
    // Repetition and entering-king notices come with no mark. They only stop this board and open a
    // busy panel until the opponent proposes an outcome.
    if ((kind == "SENNICHI" || kind == "NYUUGYOKU") && opponent) {
        stopForQuestion();
        announcement(kind);
        return;
    }
    const auto c = choiceOf(kind);
    // Unknown kinds are ignored.
    if (!c) return;
    if (mark == "?" && opponent) {
        stopForQuestion();
        proposal(lines, *c);
    } else if ((mark == "YES" || mark == "NO") && own) {
        proposalAnswer(*c, mark == "YES");
    }
}

void OnlineGame::ask(QuestionKind kind, std::string text) {
    // An earlier question is withdrawn first, so only one question shows at a time.
    withdrawQuestion();
    if (kind != QuestionKind::Closing) {
        // Withdrawing an earlier question may have let go of the board.
        queryPending_ = true;
        stopClock();
    }
    question_.kind = kind;
    question_.text = std::move(text);
    // Each question posts sound 0 before the question itself.
    post(OnlineEventKind::Sound, {}, 0);
    post(OnlineEventKind::Ask, question_.text);
}

void OnlineGame::withdrawQuestion() {
    switch (question_.kind) {
        case QuestionKind::None:
            return;
        case QuestionKind::Closing:
            // The opponent's question comes first; the close is not made.
            question_ = Question{};
            windowBlocked_ = false;
            post(OnlineEventKind::WindowBlocked, {}, 0, false);
            post(OnlineEventKind::HideQuestion);
            return;
        case QuestionKind::TakeBack:
        case QuestionKind::Proposal:
            // An earlier question of the opponent is answered no rather than
            // left without an answer.
            post(OnlineEventKind::HideQuestion);
            // answer() still finds the earlier question in question_ here, so the opponent gets
            // its NO. ask() sets the new question only afterwards.
            answer(false);
            return;
    }
}

void OnlineGame::takeBackQuestion() {
    // ownUndoRequest_ is set both by askTakeBack and while the opponent's take-back question is
    // shown.
    if (ownUndoRequest_) {
        // Both asked at once: neither takes back.
        setBusy(false);
        message(kTakeBackBothMessage);
        queryPending_ = false;
        ownUndoRequest_ = takeBackAsked_ = false;
        startClock();
        send("TOI\r\n" + std::string(header_.flip ? "B" : "W") + "\r\nMATTA\r\nNO");
        return;
    }
    ask(QuestionKind::TakeBack, kTakeBackQuestion);
    // Set after ask(), because ask() withdraws and answers any earlier question, and that answer
    // clears the flag.
    ownUndoRequest_ = true;
}

// A YES does not step back here. The asker then sends a MOVE with BWK[ZA], and opponentMove takes
// the moves back on this board.
void OnlineGame::answerTakeBack(bool yes) {
    const std::string asker = header_.flip ? "B" : "W";
    if (yes) {
        setBusy(false);
        send("TOI\r\n" + asker + "\r\nMATTA\r\nYES");
        startClock();
        hideMessage();
    } else {
        send("TOI\r\n" + asker + "\r\nMATTA\r\nNO");
        hideMessage();
        startClock();
    }
    queryPending_ = false;
    ownUndoRequest_ = false;
}

void OnlineGame::takeBackAnswer(bool yes) {
    // Only an answer to a request this board made and still waits for.
    if (!takeBackAsked_) return;
    takeBackAsked_ = false;
    if (!yes) {
        setBusy(false);
        message(kTakeBackRefusedMessage);
        startClock();
        ownUndoRequest_ = false;
        return;
    }
    // The ZA move tells the other board to take back on its side as well.
    send("MOVE\r\nBW[" + std::string(localLetter()) + "]BWK[ZA]");
    setBusy(false);
    // If the opponent is to move, only the local move goes and the clock turns. If the local side
    // is to move, the opponent's move and the local move both go and the clock stays.
    if (game_->seatOf(game_->sideToMove()) != localSeat())
        takeBack(1, true);
    else
        takeBack(2, false);
    queryPending_ = false;
    startClock();
    ownUndoRequest_ = false;
}

void OnlineGame::askTakeBack() {
    // Requests are ignored when the button is hidden, after the result, while the next game is
    // awaited or while closing is asked.
    if (mode_ != Mode::Player || !buttons_.takeBack || game_->gameOver() || awaitingNextGame_ ||
        question_.kind == QuestionKind::Closing)
        return;
    if (queryPending_) {
        message(kBusyMessage);
        return;
    }
    // undoUsed_ allows one request per move, since it is cleared after each move or take-back.
    if (undoUsed_) {
        message(kTakeBackOnceMessage);
        return;
    }
    setBusy(true, "待った問合わせ処理中");
    stopClock();
    ownUndoRequest_ = takeBackAsked_ = undoUsed_ = true;
    send("TOI\r\n" + std::string(localLetter()) + "\r\nMATTA\r\n?");
}

void OnlineGame::startAgreement(std::string name) {
    queryPending_ = true;
    stopClock();
    // A name other than 千日手 is sent as NYUUGYOKU. The notice has no mark line, so the opponent's
    // toi calls announcement.
    send("TOI\r\n" + std::string(localLetter()) + "\r\n" + (name == "千日手" ? "SENNICHI" : "NYUUGYOKU"));
    ChoiceWindow c;
    c.shown = true;
    c.caption = name;
    c.text = name + "になりました｡" + "\r\n" + "同意処理を選択して下さい。";
    c.mayChoose = true;
    c.focus = 0;
    setChoice(c);
}

void OnlineGame::announcement(std::string_view kind) {
    if (kind == "SENNICHI") {
        setBusy(true, "千日手問合わせ処理中");
        message(kRepetitionMessage);
    } else {
        setBusy(true, "入玉問合わせ処理中");
        message(kEnteringKingsMessage);
        // Entering-king detection is disarmed once the opponent reports it. open and start arm it
        // again.
        game_->enteringKing().disarm();
    }
}

void OnlineGame::choose(Choice c) {
    const int i = static_cast<int>(c);
    // Clicks on a hidden window or a disabled button are ignored.
    if (!choice_.shown || !choice_.enabled[static_cast<std::size_t>(i)]) return;
    // While an earlier proposal awaits its answer, the busy notice shows without sound.
    if (!choice_.mayChoose) {
        message(kBusyMessage, -1);
        return;
    }
    hideMessage();
    ChoiceWindow next = choice_;
    // This counts the disabled buttons before this choice. With two already disabled, this choice
    // is the last one left, and Y lets the opponent accept it without asking.
    const int disabled = static_cast<int>(std::count(next.enabled.begin(), next.enabled.end(), false));
    send("TOI\r\n" + std::string(localLetter()) + "\r\n" + kProposalWords[i] + "\r\n?\r\n" + next.caption + "\r\n" +
         (disabled >= 2 ? "Y" : "N"));
    next.mayChoose = false;
    // The focus moves to the next button still enabled.
    auto on = [&](int b) { return next.enabled[static_cast<std::size_t>(b)]; };
    if (i == 0)
        next.focus = on(1) ? 1 : 2;
    else if (i == 1)
        next.focus = on(0) ? 0 : 2;
    else
        next.focus = on(0) ? 0 : 1;
    // The chosen button stays disabled, and proposalAnswer relies on that to match the answer.
    next.enabled[static_cast<std::size_t>(i)] = false;
    setChoice(next);
}

void OnlineGame::proposal(const std::vector<std::string>& lines, Choice c) {
    const std::string caption(line(lines, 4));
    const std::string answerYes =
        "TOI\r\n" + std::string(line(lines, 1)) + "\r\n" + kProposalWords[static_cast<int>(c)] + "\r\nYES\r\n" + caption;
    if (line(lines, 5) != "Y") {
        hideMessage();
        ask(QuestionKind::Proposal, caption + "になりました" + "\r\n" + kProposalNames[static_cast<int>(c)] +
                                        "を受け入れますか？");
        question_.proposal = c;
        question_.caption = caption;
        return;
    }
    // The last choice left: nothing to ask; the answer goes when OK is pressed.
    setBusy(false);
    switch (c) {
        case Choice::Regame:
            message("やり直しされます。");
            replies_ = {answerYes, ""};
            // After a regame the clock and pieces stay blocked until the next game's commands
            // arrive.
            awaitingNextGame_ = true;
            break;
        case Choice::Draw:
            message("引分となります。");
            // The draw answer and GAMELAST are held in replies_ and sent in that order when OK is
            // pressed.
            replies_ = {answerYes, "GAMELAST\r\nDRAW\r\nOK"};
            finishGame();
            break;
        case Choice::Continue:
            message("継続されます。");
            replies_ = {answerYes, ""};
            queryPending_ = false;
            startClock();
            break;
    }
    queryPending_ = false;
}

void OnlineGame::answerProposal(const Question& q, bool yes) {
    // q is the copy answer() took before it cleared question_.
    const Choice c = q.proposal;
    const std::string asker = header_.flip ? "B" : "W";
    const std::string answerText = "TOI\r\n" + asker + "\r\n" + kProposalWords[static_cast<int>(c)] + "\r\n" +
                                   (yes ? "YES" : "NO") + "\r\n" + q.caption;
    if (yes) {
        setBusy(false);
        send(answerText);
        if (c == Choice::Draw) {
            // An accepted draw ends the game at once, and no OK is awaited.
            send("GAMELAST\r\nDRAW\r\nOK");
            queryPending_ = false;
            finishGame();
            return;
        }
        hideMessage();
        queryPending_ = false;
        ownUndoRequest_ = false;
        if (c == Choice::Regame)
            awaitingNextGame_ = true;
        else
            startClock();  // play goes on: this board's clock runs again too
        return;
    }
    send(answerText);
    hideMessage();
    ownUndoRequest_ = false;
    // Refusing Regame or Draw keeps the board stopped, because the asker may choose again. Only a
    // refused Continue lets the play resume.
    if (c == Choice::Continue) queryPending_ = false;
}

void OnlineGame::proposalAnswer(Choice c, bool yes) {
    // Only the answer to a proposal of this board's choice window.
    if (!choice_.shown || choice_.mayChoose || choice_.enabled[static_cast<std::size_t>(c)]) return;
    setBusy(false);
    if (!yes) {
        message("拒否されました。\r\nその他を選んでください。");
        ChoiceWindow next = choice_;
        // After a refusal the refused button stays disabled, and the other buttons may be chosen
        // again.
        next.mayChoose = true;
        setChoice(next);
        return;
    }
    post(OnlineEventKind::Sound, {}, 0);
    setChoice(ChoiceWindow{});
    switch (c) {
        case Choice::Regame:
            message("了承されました。\r\nやり直しされます。", -1);
            // An accepted regame sends RTGAME with the current game number.
            send("RTGAME\r\n" + std::to_string(header_.gameNumber));
            awaitingNextGame_ = true;
            break;
        case Choice::Draw:
            message("了承されました。\r\n引分となります。", -1);
            send("GAMELAST\r\nDRAW\r\nOK");
            queryPending_ = false;
            finishGame();
            break;
        case Choice::Continue:
            message("了承されました。\r\n継続されます。", -1);
            queryPending_ = false;
            startClock();
            break;
    }
}

void OnlineGame::answer(bool yes) {
    const QuestionKind kind = question_.kind;
    if (kind == QuestionKind::None) return;
    // question_ is cleared before the handlers run, so anything they ask or withdraw sees no open
    // question.
    Question q = question_;
    question_ = Question{};
    switch (kind) {
        case QuestionKind::TakeBack:
            answerTakeBack(yes);
            break;
        case QuestionKind::Proposal:
            answerProposal(q, yes);
            break;
        case QuestionKind::Closing:
            answerClosing(yes);
            break;
        case QuestionKind::None:
            break;
    }
}

void OnlineGame::questionDismissed() {
    if (question_.kind == QuestionKind::None) return;
    // Dismissing the question counts as a NO.
    answer(false);
}

// --- Moves, results and closing ------------------------------------------------

void OnlineGame::tick() {
    const ClockTick t = clock_.tick();
    for (int s : t.sounds) post(OnlineEventKind::Sound, {}, s);
    if (t.labelsChanged) clockLabels();
    // Only a playing seat loses on time, and only before a result.
    if (t.localTimeOut && mode_ == Mode::Player && !game_->gameOver()) loseLocally(true);
}

bool OnlineGame::playMove(MoveWord m) {
    // The move word and the side to move must both be side 0. Otherwise nothing is made, the board
    // is refreshed and false is returned.
    if (!mayPickUp() || m.side() != 0 || game_->sideToMove() != 0) {
        boardChanged();
        return false;
    }
    // The repetition count is read before the move and reported in the chat when above 0. For
    // example, 2 gives "千日手2回".
    const int before = game_->repetition().repetitionCount();
    const MoveOutcome out = game_->makeMove(m, clock_.moveSeconds());
    if (out.status == MoveStatus::kRejected) {
        boardChanged();
        return false;
    }
    // A king capture sends the result commands instead of the move.
    if (out.status == MoveStatus::kKingCaptured) {
        endByKingCapture(out);
        return true;
    }
    clock_.resetMoveSeconds();
    clock_.toggleRunningSeat();
    // The clock values sent with the move are read after the clock turns and refills.
    clock_.refill();
    undoUsed_ = false;
    post(OnlineEventKind::PieceSound);
    boardChanged();
    const int n = game_->currentMove();
    const RecordEntry& entry = game_->record().at(n);
    // The word is rotated the same way received words are, so both boards name cells alike.
    const MoveWord word = game_->rotatesMoveWords() ? entry.move.rotated() : entry.move;
    send(moveText(localLetter(), word, entry, n, clock_.seat(0), clock_.seat(1)));
    if (before > 0) systemChat("千日手" + std::to_string(before) + "回\r\n");
    clockLabels();
    emphasis();
    // Both agreements may open in one move. The second setChoice then replaces the first window.
    if (out.fourfoldRepetition) startAgreement("千日手");
    if (out.enteringKings) startAgreement("入玉");
    return true;
}

void OnlineGame::finishGame() {
    game_->setGameOver(true);
    stopClock();
    hideGameButtons();
    showQuit();
    // Nothing is negotiated after the result: open questions of the opponent
    // and the choice window go away.
    if (question_.kind == QuestionKind::TakeBack || question_.kind == QuestionKind::Proposal) {
        question_ = Question{};
        post(OnlineEventKind::HideQuestion);
    }
    setChoice(ChoiceWindow{});
    ownUndoRequest_ = takeBackAsked_ = false;
}

void OnlineGame::endByKingCapture(const MoveOutcome& out) {
    stopClock();
    message(out.winnerText, 1);
    const std::string letter(localLetter());
    // These are posted directly with the flag set, rather than through send().
    post(OnlineEventKind::Send, "SCORE\r\n" + letter + "\r\nWIN", 0, true);
    post(OnlineEventKind::Send, "GAMELAST\r\nWIN\r\nOK", 0, true);
    systemChat(out.winnerText + "\r\n" + kGameEndLine);
    finishGame();
    boardChanged();
}

void OnlineGame::loseLocally(bool timeOut) {
    stopClock();
    // finishGame runs before the commands, so later questions or moves are already refused. The
    // SCORE line goes out before GAMELAST LOOSE.
    finishGame();
    const std::string letter(localLetter());
    send("SCORE\r\n" + letter + "\r\n" + (timeOut ? "TIMEOUT" : "ARIMASEN"));
    systemChat(resultText(localSeat(), timeOut ? "の時間切れです。" : "は投了しました。"));
    systemChat(kGameEndLine);
    setBusy(false);
    send("GAMELAST\r\nLOOSE\r\nOK");
}

void OnlineGame::resign() {
    if (mode_ != Mode::Player || !buttons_.resign || queryPending_ || game_->gameOver() ||
        question_.kind == QuestionKind::Closing)
        return;
    loseLocally(false);
}

void OnlineGame::score(const std::vector<std::string>& lines) {
    // Only the first result counts: a result crossing this board's own (both
    // resigned at once, a time-out against a resignation) changes nothing.
    if (mode_ == Mode::Waiting || game_->gameOver()) return;
    const int seat = seatOfLetter(line(lines, 1));
    const std::string_view kind = line(lines, 2);
    const bool watching = mode_ == Mode::Watching;
    if (kind == "ARIMASEN" || kind == "TIMEOUT") {
        if (seat < 0) return;
        stopClock();
        setBusy(false);
        if (kind == "TIMEOUT") {
            // A time-out sets the loser's clock to zero before the labels are redrawn.
            clock_.seat(seat).remaining = 0;
            clock_.seat(seat).periodsLeft = 0;
            clockLabels();
        }
        finishGame();
        const std::string text = resultText(seat, kind == "TIMEOUT" ? "の時間切れです。" : "は投了しました。");
        message(text, 1);
        systemChat(text);
        systemChat(kGameEndLine);
        // Watchers only show the result, while players acknowledge it with GAMELAST.
        if (!watching) send("GAMELAST\r\nWIN\r\nOK");
    } else if (kind == "ARIMASEN2") {
        stopClock();
        showDisconnect(false);
        const std::string text = seat >= 0 ? "ネット接続切れにより「" + seatName(seat) + "」は勝利しました。"
                                           : std::string("ネット接続切れより対局終了しました。");
        systemChat("\r\n" + text + "\r\n" + kGameEndLine);
        finishGame();
        if (!watching) send("GAMELAST\r\nLOOSE\r\nOK");
    } else if (kind == "WIN") {
        if (seat < 0) return;
        stopClock();
        const std::string text =
            std::string(game_->seatLabel(seat)) + "(" + seatName(seat) + ")の勝ち";
        message(text, 1);
        systemChat(text + "\r\n" + kGameEndLine);
        finishGame();
        if (!watching) send("GAMELAST\r\nLOOSE\r\nOK");
    } else {
        // An unknown kind changes nothing and leaves queryPending_ as it was.
        return;
    }
    queryPending_ = false;
}

void OnlineGame::claimWin() {
    // A win can be claimed only while the disconnect window shows on a playing seat.
    if (!disconnectShown_ || mode_ != Mode::Player) return;
    finishGame();
    send("GAMELAST\r\nWIN\r\nERR");
    send("SCORE\r\n" + std::string(localLetter()) + "\r\nARIMASEN2");
    // If no own name was received, the name of the local seat is used.
    const std::string name = ownName_.empty() ? seatName(localSeat()) : ownName_;
    systemChat("\r\nネット接続切れより「" + name + "」は勝利しました。\r\n" + kGameEndLine);
    queryPending_ = false;
    showDisconnect(false);
}

OnlineGame::CloseDecision OnlineGame::closeRequested() {
    // Decisions, in order: close at once when approved, waiting or without a lobby; a watcher
    // leaves with LOOK -1; an open closing question keeps asking; a pending question or disconnect
    // refuses; a running game asks; after the result the window closes with LOOK 0.
    if (closeApproved_ || mode_ == Mode::Waiting || lobbyGone_) {
        closeApproved_ = true;
        return CloseDecision::kClose;
    }
    if (mode_ == Mode::Watching) {
        send("LOOK\r\n-1\r\n" + ownName_);
        closeApproved_ = true;
        return CloseDecision::kClose;
    }
    if (question_.kind == QuestionKind::Closing) return CloseDecision::kAsking;
    if (queryPending_ || disconnectShown_) {
        message(kBusyMessage);
        return CloseDecision::kRefuse;
    }
    if (!game_->gameOver()) {
        // Closing during play is a question, and answering yes resigns the game.
        ask(QuestionKind::Closing, kClosingQuestion);
        windowBlocked_ = true;
        post(OnlineEventKind::WindowBlocked, {}, 0, true);
        return CloseDecision::kAsking;
    }
    send("LOOK\r\n0\r\n" + ownName_);
    closeApproved_ = true;
    return CloseDecision::kClose;
}

void OnlineGame::answerClosing(bool yes) {
    windowBlocked_ = false;
    post(OnlineEventKind::WindowBlocked, {}, 0, false);
    if (!yes) return;
    // While the question was showing the opponent may have gone, or the link.
    if (disconnectShown_ || (queryPending_ && !game_->gameOver())) {
        message(kBusyMessage);
        return;
    }
    // Closing with a yes during play resigns first, then leaves the room and closes the window.
    if (!game_->gameOver()) loseLocally(false);
    send("LOOK\r\n0\r\n" + ownName_);
    closeApproved_ = true;
    post(OnlineEventKind::CloseWindow);
}

}  // namespace shogi
