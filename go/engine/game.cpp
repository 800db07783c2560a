/*
 * The game layer over the board: it loads records (tokenised text, an already-flat list, or a
 * plain list of point names) into a board, a move list and a header, replays the move list to any
 * index, writes the move list back as record text, and runs the end phases of dame filling, dead
 * stones and counting. applyRecord is the hub: loadRecord, loadFlatRecord, reloadFromRecordText
 * and leaveEnd all end in it. It resets the board, places the start position, removes take-backs,
 * then plays each move through play(). recordText_ is kept beside moves_ so that a reload
 * reproduces the game. counted_ and regions_ cache the last count until rebuildAfterCount or a new
 * board clears them. Navigation always rebuilds from an empty board through replayTo.
 */
#include "go/engine/game.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "shared/records/proplist.h"

namespace go {

namespace {

// Only space, tab, CR and LF are stripped, from both ends; other whitespace stays. An all-blank
// string becomes empty.
std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A whole decimal integer, or nothing.
std::optional<int> toInt(std::string_view s) {
    s = trim(s);
    // A leading '+' is dropped because from_chars does not take it, while a '-' is read by
    // from_chars itself. " +12 " gives 12; "12a" gives nothing because the parse stops before 'a'.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The empty case fails here too. A value too large for int makes from_chars report out of
    // range, which also gives nothing.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<double> toNumber(std::string_view s) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Same rules as toInt, for doubles; from_chars can read "inf" and "nan", so non-finite values
    // are refused separately. " 6.5" gives 6.5.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Shortest decimal text of a number: 3, 6.5, -0.5.
std::string shortestDecimal(double value) {
    // Zero, including -0.0, returns "0" directly. Other values use to_chars without a format, the
    // shortest text that reads back the same: 3.0 gives "3", 6.5 gives "6.5".
    if (value == 0) return "0";
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

// Every colour other than White, None included, is written as "B".
const char* sideOf(Colour c) { return c == Colour::White ? "W" : "B"; }

// Concatenation by appending: GCC 12 warns falsely about "literal" + string.
template <typename... Pieces>
std::string concat(const Pieces&... pieces) {
    std::string out;
    (out.append(pieces), ...);
    return out;
}

// Why a move read from a record was refused.
RecordIssue refusalIssue(PlaceResult r) {
    switch (r) {
        case PlaceResult::Occupied: return RecordIssue::MoveOnStone;
        case PlaceResult::Forbidden: return RecordIssue::MoveOnKoPoint;
        case PlaceResult::Suicide: return RecordIssue::SuicideMove;
        case PlaceResult::Legal:
        // Legal and OffBoard fall through to BadPoint, so an off-board point in a record is
        // reported as a bad point.
        case PlaceResult::OffBoard: break;
    }
    return RecordIssue::BadPoint;
}

}  // namespace

const char* refusalMessage(PlaceResult result) {
    switch (result) {
        case PlaceResult::Occupied:
        case PlaceResult::Forbidden:
        case PlaceResult::Suicide:
            return "そこには打てません！";
        case PlaceResult::Legal:
        // Only the three refusal results get the message; Legal and OffBoard give an empty string.
        case PlaceResult::OffBoard:
            break;
    }
    return "";
}

// Star lines as near, far and centre for 9, 13 and 19 lines, e.g. 4, 16 and 10 on 19 lines. Any
// other size has no table, and handicapPoints then returns no points.
std::optional<HandicapLines> handicapLines(int lines) {
    switch (lines) {
        case 9: return HandicapLines{3, 7, 5};
        case 13: return HandicapLines{4, 10, 7};
        case 19: return HandicapLines{4, 16, 10};
        default: return std::nullopt;
    }
}

// Points come in placement order. On 19 lines a handicap of 5 gives (16,4), (4,16), (4,4),
// (16,16), (10,10). A handicap below 2 gives no points.
std::vector<Point> handicapPoints(int lines, int handicap) {
    std::vector<Point> points;
    const auto l = handicapLines(lines);
    if (!l) return points;
    const int n = l->near, f = l->far, c = l->centre;
    if (handicap >= 2) points.insert(points.end(), {{f, n}, {n, f}});
    if (handicap >= 3) points.push_back({n, n});
    if (handicap >= 4) points.push_back({f, f});
    // The centre goes only to the odd handicaps 5, 7 and 9. For 6 and 8 the side points take its
    // place, so 6 gives two corners' worth more instead of the centre.
    if (handicap == 5 || handicap == 7 || handicap == 9) points.push_back({c, c});
    if (handicap >= 6) points.insert(points.end(), {{n, c}, {f, c}});
    if (handicap >= 8) points.insert(points.end(), {{c, n}, {c, f}});
    return points;
}

const char* turnMessage(Colour toMove) {
    return toMove == Colour::White ? "白の手番です。" : "黒の手番です。";
}

const char* sideLetter(LocalSide side) {
    // Any side other than Black or White is written as "-".
    return side == LocalSide::Black ? "B" : side == LocalSide::White ? "W" : "-";
}

Game::Game() { initialiseBoard(19); }

// After a count, each region point reports kStateRegion instead of its board state, so the counted
// regions can be shown. Before a count, or off the board, the board's own state is returned.
// regions_ is indexed y * kGridSize + x.
int Game::pointState(Point p) const {
    if (counted_ && board_.onBoard(p) && regions_[static_cast<std::size_t>(p.y * kGridSize + p.x)])
        return kStateRegion;
    return board_.state(p);
}

// Clears the move list, the last move and the count cache. Header, handicap and setup are left as
// they are.
void Game::initialiseBoard(int lines) {
    board_.initialise(lines);
    moves_.clear();
    lastMove_ = kPass;
    counted_ = false;
    regions_.fill(false);
}

void Game::placeHandicap() {
    // The numbering offset is the number of setup stones when a foreign setup exists, otherwise
    // the handicap count.
    board_.setNumberOffset(setup_.empty() ? handicap_ : static_cast<int>(setup_.size()));
    turn_ = Colour::Black;
    if (!setup_.empty()) {
        // Foreign setup stones go straight onto the board. Otherwise the table points are played
        // as Black with record false, so they never enter moves_. turn_ is forced to Black first
        // because play() uses turn_.
        for (const SetupStone& s : setup_) board_.placeStone(s.point, s.colour);
    } else {
        for (Point p : handicapPoints(board_.lines(), handicap_)) play(p, false);
    }
    // White moves first whenever handicap_ is 1 or more, even though a handicap of 1 places no
    // stones.
    turn_ = handicap_ < 1 ? Colour::Black : Colour::White;
}

// Places a stone for turn_, or passes. play() never changes turn_; clickPlay, passMove and the
// record loader do that. A refused placement returns its result and records nothing.
PlaceResult Game::play(Point p, bool record) {
    if (!p.isPass()) {
        const PlaceResult r = board_.placeStone(p, turn_);
        if (r != PlaceResult::Legal) return r;
    } else {
        board_.pass(turn_);
    }
    // With record false, as for handicap stones, the move list, last move and record text stay
    // untouched.
    if (!record) return PlaceResult::Legal;
    // cuts is true when the current index stands before the end of the list, e.g. at move 3 of 6
    // after going back. It is read before record() is called.
    const bool cuts = moves_.currentIndex() + 1 < moves_.size();
    // The stored marks are the board's marks just after placement, and a pass stores 0. replayTo
    // restores these marks when replaying.
    moves_.record(p, p.isPass() ? 0 : board_.marks(p), turn_);
    if (!p.isPass()) {
        lastMove_ = p;
        // During dame filling each new stone also carries the dame mark, so count() leaves its
        // chain out of the dead stones.
        if (endPhase_ == EndPhase::DameFilling)
            board_.setMarks(p, static_cast<std::uint8_t>(board_.marks(p) | mark::kDame));
    }
    // In record mode the record text must keep describing the move list, or a
    // later reload (leaving the end phase) would replay the abandoned line.
    if (cuts && localSide_ == LocalSide::None && !watching_) {
        const Colour keep = turn_;
        recordText_ = recordTextFromMoves();
        turn_ = keep;
    }
    return PlaceResult::Legal;
}

// A clicked move: plays and records it, writes it to the record text in record mode, and hands the
// turn over. cuts is taken before play() so it reflects the position the click was made in.
PlaceResult Game::clickPlay(Point p) {
    const Colour mover = turn_;
    const bool cuts = moves_.currentIndex() + 1 < moves_.size();
    const PlaceResult r = play(p, true);
    if (r != PlaceResult::Legal) return r;
    // A cut in record mode has already rebuilt the text with this move.
    if (localSide_ == LocalSide::None && !watching_ && !cuts)
        appendRecord(concat(";", sideOf(mover), "[", pointName(p), "]"));
    changeTurn();
    return r;
}

void Game::passMove() {
    // play() always returns Legal for a pass, so the turn always changes.
    play(kPass, true);
    changeTurn();
}

namespace {

// Tokenises a record: points are held in capitals, names and texts as written.
// The same pass notes the first line of each name for the header look-ups.
records::PropertyIndex tokenize(std::string_view text, records::PropertyList& list) {
    // The Plain reader gives one line per property as NAME=value. Lines without '=' are skipped.
    // Every property line is noted in the index, which keeps the first line of each name. For
    // names whose values are held in capitals, ASCII letters are upper-cased in place, so B=dd
    // becomes B=DD.
    records::TokenizePropertyList(text, list, records::ReaderVariant::Plain);
    records::PropertyIndex index;
    for (std::size_t k = 0; k < list.size(); ++k) {
        std::string& line = list[k];
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string_view name = std::string_view(line).substr(0, eq);
        index.note(name, k);
        // Names are looked up ignoring their case, so "pl" is PL.
        if (!valuesInCapitals(name)) continue;
        for (std::size_t i = eq + 1; i < line.size(); ++i)
            if (line[i] >= 'a' && line[i] <= 'z') line[i] = static_cast<char>(line[i] - 'a' + 'A');
    }
    return index;
}

}  // namespace

LoadReport Game::loadRecord(std::string_view text) {
    records::PropertyList list;
    const records::PropertyIndex index = tokenize(text, list);
    std::vector<int> lines(list.size(), 0);
    return applyRecord(text, std::move(list), index, std::move(lines));
}

LoadReport Game::loadFlatRecord(FlatRecord flat) {
    // The given line numbers are padded with zeros, or cut, to the list's length so every list
    // index has a line.
    flat.lines.resize(flat.list.size(), 0);
    return applyRecord(flat.text, std::move(flat.list), flat.index, std::move(flat.lines));
}

LoadReport Game::applyRecord(std::string_view text, std::vector<std::string> list,
                             const records::PropertyIndex& index, std::vector<int> lines) {
    // Order matters: reset the end state, read the header, size the board, place the handicap and
    // start setup, choose the turn, remove take-backs, then walk setup, moves and end-phase
    // markers. Problems are collected in the report and none stops the load.
    LoadReport report;
    auto problem = [&](int line, RecordIssue issue, std::string detail) {
        report.problems.push_back({line, issue, std::move(detail)});
    };
    // Header values are looked up through the index of first lines (the list
    // as read, before setup and take-backs leave it). A value written with
    // empty brackets reads as NULL; for header texts it is empty.
    auto headerValue = [&](std::string_view name) { return std::string(index.value(list, name)); };
    auto text0 = [&](std::string_view name) {
        std::string v = headerValue(name);
        return v == "NULL" ? std::string() : v;
    };
    auto lineOf = [&](std::string_view name) {
        const std::size_t i = index.first(name);
        // Gives 0 for a name that is absent or whose first line lies beyond the line numbers.
        return i < lines.size() ? lines[i] : 0;
    };
    // Captured now because the index counts positions in the list as read; the setup and take-back
    // passes rebuild list and lines, after which lineOf would look up the wrong entry.
    const int handicapLine = lineOf("HA");

    moves_.setCurrentIndex(0);
    endPhase_ = EndPhase::Play;
    endPhaseCopy_ = false;
    counted_ = false;

    const std::string pl = headerValue("PL");
    recordColour_ = pl == "W" ? Colour::White : pl == "B" ? Colour::Black : Colour::None;
    // With no connection, or while watching, there is no local side. Otherwise the PL colour is
    // converted by value.
    localSide_ = (!online_ || watching_) ? LocalSide::None : static_cast<LocalSide>(recordColour_);

    // The default is 19. A whole number from 2 to kMaxLines is used. Anything else is reported,
    // except "NULL" from empty brackets, which silently keeps 19. SZ[1] and SZ[abc] are both
    // reported and keep 19.
    int lines19 = 19;
    if (const std::string sz = headerValue("SZ"); !sz.empty()) {
        const auto n = toInt(sz);
        if (n && *n >= 2 && *n <= kMaxLines)
            lines19 = *n;
        else if (n || sz != "NULL")
            problem(lineOf("SZ"), RecordIssue::BadSize, sz);
    }

    header_ = GameHeader{};
    header_.gameName = text0("GN");
    header_.application = text0("AP");
    header_.blackName = text0("PB");
    header_.whiteName = text0("PW");
    header_.blackRank = text0("BR");
    header_.whiteRank = text0("WR");
    header_.komiText = text0("KM");
    header_.mainTimeText = text0("TM");
    // Byo-yomi defaults to 0 and periods to 5 when the value is absent or not a whole number. Time
    // left stays unset when absent.
    header_.blackByoyomi = toInt(text0("BO")).value_or(0);
    header_.whiteByoyomi = toInt(text0("WO")).value_or(0);
    header_.blackPeriods = toInt(text0("OB")).value_or(5);
    header_.whitePeriods = toInt(text0("OW")).value_or(5);
    header_.blackTimeLeft = toNumber(text0("BL"));
    header_.whiteTimeLeft = toNumber(text0("WL"));

    // The board is sized before any stone is placed, since the handicap table depends on the line
    // count.
    initialiseBoard(lines19);
    handicap_ = 0;
    if (const std::string ha = text0("HA"); !ha.empty()) {
        const auto n = toInt(ha);
        // A non-number or a value outside 0..9 is reported. A number is still clamped and used:
        // HA[12] reports and uses 9, HA[-1] reports and uses 0, HA[x] reports and leaves 0.
        if (!n || *n < 0 || *n > 9) problem(handicapLine, RecordIssue::BadHandicap, ha);
        if (n) handicap_ = std::clamp(*n, 0, 9);
    }

    // Setup before the first move is the start position. Our own files repeat
    // the handicap points as AB; a record of another program may set up other
    // stones (AE may take some away again), which are then placed as written.
    // Setup after the first move changes the position where it stands (below).
    std::size_t firstMove = list.size();
    // firstMove is the index of the first B or W line. When there is none it stays at list.size(),
    // and every setup line counts as start setup.
    for (std::size_t i = 0; i < list.size() && firstMove == list.size(); ++i)
        if (list[i].rfind("B=", 0) == 0 || list[i].rfind("W=", 0) == 0) firstMove = i;
    setup_.clear();
    std::vector<SetupStone> setup;
    bool foreign = false;
    {
        std::vector<std::string> rest;
        std::vector<int> restLines;
        rest.reserve(list.size());
        restLines.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string& l = list[i];
            const bool ab = l.rfind("AB=", 0) == 0, aw = l.rfind("AW=", 0) == 0, ae = l.rfind("AE=", 0) == 0;
            // Later lines and all non-setup lines are kept in order with their line numbers. Start
            // setup lines are consumed here.
            if (i >= firstMove || (!ab && !aw && !ae)) {
                rest.push_back(std::move(list[i]));
                restLines.push_back(lines[i]);
                continue;
            }
            // substr(3) skips the "AB=", "AW=" or "AE=" prefix.
            const Point p = parsePointName(std::string_view(l).substr(3));
            if (!board_.onBoard(p)) {
                problem(lines[i], RecordIssue::BadPoint, l);
                continue;
            }
            // A later setup of a point replaces an earlier one.
            std::erase_if(setup, [p](const SetupStone& s) { return s.point == p; });
            // AE only removes an earlier setup of its point and adds nothing.
            if (ae) continue;
            foreign |= aw;
            setup.push_back({p, aw ? Colour::White : Colour::Black});
        }
        list = std::move(rest);
        lines = std::move(restLines);
    }
    // A start setup stands in for the handicap only if it is all Black, has the table's size and
    // uses only table points. In that case setup_ stays empty and placeHandicap plays the table
    // instead. On 19 lines with HA[2], AB at (16,4) and (4,16) is not foreign; a third AB makes it
    // foreign.
    if (!setup.empty()) {
        const std::vector<Point> table = handicapPoints(lines19, handicap_);
        foreign |= setup.size() != table.size();
        for (const SetupStone& s : setup)
            foreign |= std::find(table.begin(), table.end(), s.point) == table.end();
        if (foreign) setup_ = std::move(setup);
    }
    // A handicap of 2 or more on a size without a table, such as 15 lines, places no stones and is
    // reported. handicap_ is kept, so White still moves first.
    if (setup_.empty() && handicap_ >= 2 && !handicapLines(lines19))
        problem(handicapLine, RecordIssue::BadHandicap, "HA on " + std::to_string(lines19));
    placeHandicap();

    // With any handicap White moves first. Otherwise, in record mode the PL colour moves first,
    // and with no PL Black moves and recordColour_ becomes Black. With a local side and no
    // handicap, Black moves first.
    if (localSide_ == LocalSide::None) {
        if (recordColour_ != Colour::None) {
            turn_ = handicap_ != 0 ? Colour::White : recordColour_;
        } else {
            turn_ = handicap_ != 0 ? Colour::White : Colour::Black;
            recordColour_ = Colour::Black;
        }
    } else {
        turn_ = handicap_ != 0 ? Colour::White : Colour::Black;
    }

    // Take-backs: each ZA removes the asking side's last stone and what
    // follows, all of Black's first, then all of White's. One pass per side
    // with the kept lines as a stack, so that a file full of ZA stays linear.
    for (const std::string_view side : {std::string_view("B="), std::string_view("W=")}) {
        // Example for Black: B=DD, W=PP, B=ZA. The ZA pops W=PP, which is not Black's, then B=DD,
        // which stops the pop, so both go and only what came before them remains. The ZA line
        // itself is never kept, and a ZA with no earlier own stone empties everything kept.
        // Non-move properties in between are dropped as well.
        const std::string za = std::string(side) + "ZA";
        std::vector<std::string> kept;
        std::vector<int> keptLines;
        kept.reserve(list.size());
        keptLines.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] != za) {
                kept.push_back(std::move(list[i]));
                keptLines.push_back(lines[i]);
                continue;
            }
            while (!kept.empty()) {
                const bool asked = kept.back().rfind(side, 0) == 0;
                kept.pop_back();
                keptLines.pop_back();
                if (asked) break;
            }
        }
        list = std::move(kept);
        lines = std::move(keptLines);
    }

    // A run of setup changes ends before the next property that is no setup.
    int setupLine = 0;
    auto finishSetup = [&] {
        if (setupLine == 0) return;
        const std::vector<Point> removed = board_.finishSetup();
        if (!removed.empty()) problem(setupLine, RecordIssue::SetupWithoutLiberty, pointFileName(removed.front()));
        setupLine = 0;
    };
    int moveNumber = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& l = list[i];
        const std::size_t eq = l.find('=');
        const std::string_view name = std::string_view(l).substr(0, eq);
        const std::string_view value = eq == std::string::npos ? std::string_view() : std::string_view(l).substr(eq + 1);
        if (name == "AB" || name == "AW" || name == "AE") {
            const Point p = parsePointName(value);
            if (!board_.onBoard(p)) {
                problem(lines[i], RecordIssue::BadPoint, l);
                continue;
            }
            const Colour c = name == "AB" ? Colour::Black : name == "AW" ? Colour::White : Colour::None;
            board_.setupPoint(p, c);
            // Recording the change in moves_ lets replayTo and recordTextFromMoves apply it after
            // the same move.
            moves_.addSetup(p, c);
            if (setupLine == 0) setupLine = std::max(lines[i], 1);
            continue;
        }
        // Any property that is not setup closes the open setup run before it takes effect.
        finishSetup();
        if (name == "B" || name == "W") {
            const Colour mover = name == "B" ? Colour::Black : Colour::White;
            // turn_ follows the colour written in the record, not alternation, and is set to the
            // other side after the move.
            turn_ = mover;
            ++moveNumber;
            const Point p = parsePointName(value);
            // In an end phase a B or W line is a mark, not a move. dispatch sets a dame mark for
            // the mover or toggles a dead group.
            if (endPhase_ != EndPhase::Play) {
                dispatch(p);
            } else if (const PlaceResult r = play(p, true); r != PlaceResult::Legal) {
                // A move the rules refuse is skipped, and said so: which one and why.
                std::string written(value.substr(0, 8));
                for (char& c : written)
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                report.problems.push_back(
                    {lines[i], refusalIssue(r), std::string(name) + "[" + written + "]", moveNumber});
            }
            turn_ = opposite(mover);
        } else if (name == "CL") {
            // A colour of None gives marks 0, clearing a dame mark on an empty point.
            setDameMark(parsePointName(value), Colour::None);
        } else if (name == "C" && !value.empty() && value.front() == '_') {
            // "_0" returns to play, "_2" enters dead stones, and any other value, including "_"
            // alone (read as 'x'), enters dame filling.
            const char digit = value.size() > 1 ? value[1] : 'x';
            const EndPhase phase = digit == '0' ? EndPhase::Play
                                   : digit == '2' ? EndPhase::DeadStones
                                                  : EndPhase::DameFilling;
            endPhase_ = phase;
            if (phase != EndPhase::Play) enterPhase(phase);
        }
    }
    finishSetup();
    // The record text becomes the text as given, replacing any earlier text, so a later reload
    // sees the same input.
    recordText_ = std::string(text);
    return report;
}

// Play has no step to enter, so it does nothing here.
void Game::enterPhase(EndPhase phase) {
    if (phase == EndPhase::DameFilling) enterStep1();
    if (phase == EndPhase::DeadStones) enterStep2();
}

LoadReport Game::loadPlainList(const std::vector<std::string>& lines) {
    // One point name per line, colours alternating from Black. "@0" or a pass name passes. There
    // is no header, handicap or setup.
    LoadReport report;
    board_.reset();
    moves_.clear();
    handicap_ = 0;
    setup_.clear();
    board_.setNumberOffset(0);
    endPhase_ = EndPhase::Play;
    counted_ = false;
    Colour colour = Colour::Black;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = trim(lines[i]);
        Point p = kPass;
        std::uint8_t marks = 0;
        if (line != "@0") p = parsePointName(line);
        if (p.isPass()) {
            board_.pass(colour);  // "@0" and pass names: the turn goes by
        } else {
            const PlaceResult r = board_.placeStone(p, colour);
            // A refused move is still appended with marks 0, so the list keeps its numbering.
            // Problem lines are 1-based (i + 1). An off-board point is reported without a move
            // number.
            if (r == PlaceResult::Legal)
                marks = board_.marks(p);
            else if (r == PlaceResult::OffBoard)
                report.problems.push_back({static_cast<int>(i) + 1, RecordIssue::BadPoint,
                                           std::string(line.substr(0, 16))});
            else
                report.problems.push_back({static_cast<int>(i) + 1, refusalIssue(r),
                                           std::string(line.substr(0, 16)), static_cast<int>(i) + 1});
        }
        moves_.append(p, marks, colour);
        colour = opposite(colour);
    }
    turn_ = colour;
    moves_.setCurrentIndex(moves_.lastIndex());
    lastMove_ = moves_.entry(moves_.lastIndex()).point;
    recordText_ = recordTextFromMoves();
    turn_ = colour;
    return report;
}

LoadReport Game::reloadFromRecordText() {
    board_.reset();
    moves_.clear();
    // The text is copied first: loadRecord ends by assigning recordText_ from its argument, and a
    // view into recordText_ itself would be read while it is being replaced.
    const std::string text = recordText_;
    LoadReport report = loadRecord(text);
    // The last move is the last entry's point, not whatever play() left during the load.
    lastMove_ = moves_.entry(moves_.lastIndex()).point;
    return report;
}

int Game::replayTo(int n) {
    // Rebuilds from an empty board: the handicap or setup start, setup changes made before the
    // first move, then moves 1..n with the setup changes recorded after each. Returns the index
    // reached.
    board_.reset();
    placeHandicap();
    // Setup a record made after move i stands from that move on.
    const std::vector<SetupChange>& setups = moves_.setups();
    std::size_t nextSetup = 0;
    auto setupAfter = [&](int i) {
        bool any = false;
        // Changes are taken in list order while their move index is at most i, so the list must be
        // stored in increasing order of that index.
        for (; nextSetup < setups.size() && setups[nextSetup].after <= i; ++nextSetup) {
            board_.setupPoint(setups[nextSetup].point, setups[nextSetup].colour);
            any = true;
        }
        if (any) board_.finishSetup();
    };
    setupAfter(0);
    if (n <= 0) {
        lastMove_ = kPass;
        return 0;
    }
    // A target beyond the end is cut: asking for 50 with 30 moves replays 30 and returns 30.
    n = std::min(n, moves_.lastIndex());
    for (int i = 1; i <= n; ++i) {
        const MoveEntry& e = moves_.entry(i);
        // An entry without a colour is played by turn_, which alternates from the start position.
        const Colour mover = e.colour != Colour::None ? e.colour : turn_;
        // Points with x or y of 0 or less are not placed, but the turn still passes on. Stored
        // marks, such as dame marks, come back only when the placement is legal and the marks are
        // non-zero.
        if (e.point.isPass())
            board_.pass(mover);
        else if (e.point.x > 0 && e.point.y > 0 &&
                 board_.placeStone(e.point, mover) == PlaceResult::Legal && e.marks != 0)
            board_.setMarks(e.point, e.marks);
        turn_ = opposite(mover);
        setupAfter(i);
    }
    lastMove_ = moves_.entry(n).point;
    return n;
}

void Game::goFirst() { moves_.setCurrentIndex(replayTo(0)); }
// Each step replays from the start. goBack(3) at move 10 lands on 7, and going back past the start
// stops at 0.
void Game::goBack(int steps) { moves_.setCurrentIndex(replayTo(std::max(0, moves_.currentIndex() - steps))); }
void Game::goForward(int steps) {
    moves_.setCurrentIndex(replayTo(std::min(moves_.lastIndex(), moves_.currentIndex() + steps)));
}
void Game::goLast() { moves_.setCurrentIndex(replayTo(moves_.lastIndex())); }
void Game::goTo(int index) { moves_.setCurrentIndex(replayTo(std::clamp(index, 0, moves_.lastIndex()))); }

std::string Game::recordTextFromMoves() const {
    // Header properties are written only when not empty. PL and HA are always written, HA even as
    // 0, and PL writes B for any colour but White. Foreign setup stones go in the root node, then
    // each move follows as its own node, with any setup changes made after it in a node of their
    // own.
    std::string out = "(;";
    auto prop = [&](const char* name, const std::string& value) {
        if (!value.empty()) out += records::WriteProperty(name, value);
    };
    prop("PL", recordColour_ == Colour::White ? "W" : "B");
    prop("SZ", std::to_string(board_.lines()));
    prop("GN", header_.gameName);
    prop("AP", header_.application);
    prop("BR", header_.blackRank);
    prop("PB", header_.blackName);
    prop("WR", header_.whiteRank);
    prop("PW", header_.whiteName);
    prop("KM", header_.komiText);
    prop("TM", header_.mainTimeText);
    prop("HA", std::to_string(handicap_));
    for (const SetupStone& s : setup_) out += (s.colour == Colour::White ? "AW[" : "AB[") + pointName(s.point) + "]";
    const std::vector<SetupChange>& setups = moves_.setups();
    std::size_t nextSetup = 0;
    auto setupAfter = [&](int i) {
        // A ';' is written only when at least one change is due, so moves without setup get no
        // empty node.
        if (nextSetup < setups.size() && setups[nextSetup].after <= i) out += ";";
        for (; nextSetup < setups.size() && setups[nextSetup].after <= i; ++nextSetup) {
            const SetupChange& c = setups[nextSetup];
            out.append(c.colour == Colour::Black ? "AB[" : c.colour == Colour::White ? "AW[" : "AE[")
                .append(pointName(c.point))
                .append("]");
        }
    };
    setupAfter(0);
    // Entry 0 is the start position and is not written as a move.
    for (int i = 1; i < moves_.size(); ++i) {
        const MoveEntry& e = moves_.entry(i);
        out.append(";").append(sideOf(e.colour)).append("[").append(pointName(e.point)).append("]");
        setupAfter(i);
    }
    return out;
}

// ---------------------------------------------------------------- end of game

void Game::enterStep1() {
    step1Entered_ = true;
    endPhase_ = EndPhase::DameFilling;
    endPhaseCopy_ = false;
    // The turn is saved so leaveEnd can restore it. The "C[_1]" marker is what leaveEnd later cuts
    // the record text at.
    savedTurn_ = turn_;
    appendRecord("C[_1]");
}

void Game::enterStep2() {
    endPhase_ = EndPhase::DeadStones;
    step2Entered_ = true;
    // Unlike step 1, this step sets endPhaseCopy_ and clears the last-move point.
    endPhaseCopy_ = true;
    savedTurn_ = turn_;
    lastMove_ = kPass;
    appendRecord("C[_2]");
}

std::optional<std::uint8_t> Game::dameClick(Point p, Colour own) {
    // Only empty points on the board react, and dame marks sit on empty points. nextDameMark
    // decides the new mark; the result is the new marks, or nothing when the point does not react.
    if (!board_.onBoard(p) || board_.state(p) != kStateEmpty) return std::nullopt;
    std::uint8_t next = 0;
    if (!nextDameMark(board_.marks(p), own, &next)) return std::nullopt;
    board_.setMarks(p, next);
    return next;
}

void Game::setDameMark(Point p, Colour colour) {
    // Only empty points carry dame stones: a mark on a stone would hide it.
    if (board_.onBoard(p) && board_.state(p) == kStateEmpty) board_.setMarks(p, dameMarks(colour));
}

int Game::toggleDead(Point p) { return toggleDeadGroup(board_, p); }

// Empty points return false and record nothing. The flip count is ignored, so any click on a stone
// is recorded, under the local side's colour.
bool Game::deadStoneClick(Point p) {
    if (board_.stoneAt(p) == Colour::None) return false;
    toggleDead(p);
    appendRecord(std::string(localSide_ == LocalSide::Black ? ";B[" : ";W[") + pointName(p) + "]");
    return true;
}

// Routes a point by phase: a dame mark for turn_'s colour on an empty point, a dead-group toggle
// that succeeds when at least one stone flips, or a recorded move. Callers set turn_ to the mover
// first.
bool Game::dispatch(Point p) {
    switch (endPhase_) {
        case EndPhase::DameFilling:
            if (!board_.onBoard(p) || board_.state(p) != kStateEmpty) return false;
            setDameMark(p, turn_);
            return true;
        case EndPhase::DeadStones:
            return toggleDead(p) > 0;
        case EndPhase::Play:
            break;
    }
    return play(p, true) == PlaceResult::Legal;
}

CountResult Game::count() {
    CountResult& c = lastCount_;
    // The board work runs once until counted_ is cleared. Prisoners, texts and the margin are
    // recomputed on every call from the cached counts, so a changed komi text shows without a
    // recount.
    if (!counted_) {
        counted_ = true;
        c = CountResult{};
        markTerritory(board_, regions_);
        for (int id : board_.chainIds()) {
            const std::uint8_t m = board_.marks(board_.chainFirstStone(id));
            // A chain's marks are read from its first stone. A chain marked dead that also carries
            // the dame mark is not counted as dead.
            if ((m & mark::kDead) && !(m & mark::kDame))
                (board_.chainColour(id) == Colour::Black ? c.deadBlack : c.deadWhite) += board_.chainStoneCount(id);
        }
        for (int y = 1; y <= board_.lines(); ++y)
            for (int x = 1; x <= board_.lines(); ++x) {
                const Point p{x, y};
                if (!regions_[static_cast<std::size_t>(y * kGridSize + x)]) continue;
                const std::uint8_t m = board_.marks(p);
                // Region points with a dame mark count for neither side; the others count for the
                // side whose territory bit markTerritory set.
                if (m & mark::kDame) continue;
                if (m & mark::kBlackTerritory)
                    ++c.blackTerritory;
                else if (m & mark::kWhiteTerritory)
                    ++c.whiteTerritory;
            }
    }
    // Dead stones of the other colour are added to each side's captures.
    c.blackPrisoners = board_.captures(Colour::Black) + c.deadWhite;
    c.whitePrisoners = board_.captures(Colour::White) + c.deadBlack;
    const std::string komiShown = header_.komiText.empty() ? "0" : header_.komiText;
    c.summary = "黒地は" + std::to_string(c.blackTerritory) + "目、白地は" + std::to_string(c.whiteTerritory) +
                "目、ｺﾐは" + komiShown + "目です。";
    // An empty or non-numeric komi counts as 0, while the summary shows the text as written, or
    // "0" when it is empty.
    const double komi = toNumber(header_.komiText).value_or(0.0);
    // Example: Black territory 40, Black prisoners 5, White prisoners 3, White territory 35, komi
    // 6.5 gives 40 + 5 - 3 - 35 - 6.5 = 0.5, so Black wins and recordResult is "B+0.5".
    c.margin = c.blackTerritory + c.blackPrisoners - c.whitePrisoners - c.whiteTerritory - komi;
    if (c.margin == 0) {
        c.outcome = CountOutcome::Draw;
        c.recordResult = "0";
        c.chatResult = "結果、引分けです。 ";
        c.statusText = "引分けです";
        c.message = "引分けになりました";
        c.gameLast = watching_ ? "" : "GAMELAST\r\nDRAW\r\nOK";
    } else {
        const bool black = c.margin > 0;
        c.outcome = black ? CountOutcome::BlackWins : CountOutcome::WhiteWins;
        const std::string won = std::string(black ? "黒の" : "白の") + shortestDecimal(std::fabs(c.margin)) + "目勝ちです";
        c.recordResult = std::string(black ? "B+" : "W+") + shortestDecimal(std::fabs(c.margin));
        c.chatResult = "結果、" + won;
        c.statusText = won;
        c.message = won;
        // The win text goes only when the winner is the local side. With no local side the other
        // text goes, and nothing goes while watching.
        const bool mine = localSide_ == (black ? LocalSide::Black : LocalSide::White);
        c.gameLast = watching_ ? "" : mine ? "GAMELAST\r\nWIN\r\nOK" : "GAMELAST\r\nLOOSE\r\nOK";
    }
    // CRLF-separated lines: the side letter, both territories, then dead Black and dead White
    // stones.
    c.scoreText = std::string("SCORE\r\n") + sideLetter(localSide_) + "\r\nRESULT\r\n" +
                  std::to_string(c.blackTerritory) + "\r\n" + std::to_string(c.whiteTerritory) + "\r\n" +
                  std::to_string(c.deadBlack) + "\r\n" + std::to_string(c.deadWhite);
    return c;
}

void Game::rebuildAfterCount() {
    // Only the territory bits, the regions and the cached count are cleared, so the next count()
    // recounts; dead and dame marks stay on the board.
    lastCount_ = CountResult{};
    for (int y = 1; y <= board_.lines(); ++y)
        for (int x = 1; x <= board_.lines(); ++x) {
            const Point p{x, y};
            board_.setMarks(p, static_cast<std::uint8_t>(board_.marks(p) &
                                                         ~(mark::kBlackTerritory | mark::kWhiteTerritory)));
        }
    regions_.fill(false);
    counted_ = false;
}

LoadReport Game::leaveEnd() {
    moves_.clear();
    turn_ = savedTurn_;
    board_.reset();
    counted_ = false;
    regions_.fill(false);
    endPhaseCopy_ = false;
    std::string_view text = recordText_;
    // Everything from the first "C[_1]" marker on, the whole end phase, is dropped, along with a
    // trailing ';' that would leave an empty node. Without a marker the whole text is reloaded.
    // kept is a copy for the same reason as in reloadFromRecordText.
    if (const std::size_t cut = text.find("C[_1]"); cut != std::string_view::npos) text = text.substr(0, cut);
    text = trim(text);
    if (!text.empty() && text.back() == ';') text.remove_suffix(1);
    const std::string kept(text);
    return loadRecord(kept);
}

// ---------------------------------------------------------------- online

std::string Game::moveNode(Colour colour, Point p, int blackSeconds, int whiteSeconds, int blackPeriods,
                           int whitePeriods) const {
    // A pass is written with empty brackets. NM is the board's stone count, BL and WL the seconds
    // left, OB and OW the periods, and C the two capture counts followed by ",0,0".
    return concat(";", sideOf(colour), "[", p.isPass() ? std::string() : pointName(p), "]NM[",
                  std::to_string(board_.stoneCount()), "]BL[", std::to_string(blackSeconds), "]WL[",
                  std::to_string(whiteSeconds), "]OB[", std::to_string(blackPeriods), "]OW[",
                  std::to_string(whitePeriods), "]C[", std::to_string(board_.captures(Colour::Black)), ",",
                  std::to_string(board_.captures(Colour::White)), ",0,0]");
}

ReceivedMove Game::applyReceivedMove(std::string_view payload) {
    ReceivedMove result;
    // A cached count is undone first, because the received point may change marks or stones.
    if (counted_) rebuildAfterCount();
    payload = trim(payload);
    // End-phase markers are not appended here; enterStep1 and enterStep2 append their own.
    if (payload.find("C[_") == std::string_view::npos) appendRecord(payload);
    records::PropertyList list;
    records::TokenizePropertyList(payload, list, records::ReaderVariant::GoUpperCase);
    std::string value;
    // The point comes from B, else W, else CL. Only B and W set the sender's colour.
    if (value = records::PropertyValue(list, "B"); !value.empty()) {
        result.colour = Colour::Black;
    } else if (value = records::PropertyValue(list, "W"); !value.empty()) {
        result.colour = Colour::White;
    } else {
        value = records::PropertyValue(list, "CL");
    }
    const std::string c = records::PropertyValue(list, "C");
    // "_1" only enters dame filling and returns. "_2" enters dead stones and then still applies a
    // point if one came with it.
    if (c == "_1") {
        enterStep1();
        result.kind = ReceivedKind::EnteredStep1;
        return result;
    }
    if (c == "_2") {
        enterStep2();
        result.kind = ReceivedKind::EnteredStep2;
    }
    if (value.empty()) return result;
    // Received during play, the ZA has just been appended, so reloading the record text applies
    // the take-back through the loader's ZA pass.
    if (value == "ZA" && endPhase_ == EndPhase::Play) {
        reloadFromRecordText();
        result.kind = ReceivedKind::TakeBack;
        return result;
    }
    result.point = parsePointName(value);
    turn_ = result.colour;
    // turn_ stays with the sender when the point is refused.
    if (!dispatch(result.point)) {
        turn_ = result.colour;
        result.kind = ReceivedKind::Refused;
        return result;
    }
    // A mark in an end phase does not change the turn.
    if (endPhase_ != EndPhase::Play) {
        result.kind = ReceivedKind::Marked;
        return result;
    }
    // Time and period values are overwritten only when present and numeric.
    if (const auto bl = toNumber(records::PropertyValue(list, "BL"))) header_.blackTimeLeft = bl;
    if (const auto wl = toNumber(records::PropertyValue(list, "WL"))) header_.whiteTimeLeft = wl;
    if (const auto ob = toInt(records::PropertyValue(list, "OB"))) header_.blackPeriods = *ob;
    if (const auto ow = toInt(records::PropertyValue(list, "OW"))) header_.whitePeriods = *ow;
    changeTurn();
    result.kind = result.point.isPass() ? ReceivedKind::Pass : ReceivedKind::Stone;
    return result;
}

}  // namespace go
