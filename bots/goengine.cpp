/*
 * Turns a Go game into a `GoPosition` (size, komi, set-up stones, moves), converts points to and
 * from GTP vertex text, and drives a GTP engine through `GtpClient`. Each request first calls
 * `sync`. `sync` either sends only the moves past those recorded in `known_`, or sets the board up
 * afresh with boardsize, clear_board, komi and a play for each set-up stone, and then records the
 * position in `known_`. A genmove answer extends `known_` only while `syncSerial_` still matches
 * the serial taken when it was sent. Any refused or failed answer clears `known_`, so the next
 * request starts from a fresh board.
 */
#include "bots/goengine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace bots {

namespace {

// Column letters skip I, and index 0 is column 1. There are 25 letters, so a point with x above 25
// has no letter and `gtpVertex` sends it as a pass.
constexpr std::string_view kColumns = "ABCDEFGHJKLMNOPQRSTUVWXYZ";

// Any colour other than White is sent as black.
const char* colourWord(go::Colour c) { return c == go::Colour::White ? "white" : "black"; }

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// %g prints the shortest form: 6.5 gives "6.5", 7.0 gives "7", 0 gives "0".
std::string komiText(double komi) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", komi);
    return buffer;
}

}  // namespace

GoPosition positionOf(const go::Game& game) {
    GoPosition pos;
    pos.size = game.board().lines();
    const std::string& komi = game.header().komiText;
    // An empty, "NULL" or unparsable komi, or one outside (-1000, 1000), leaves the default 0.
    // strtod reads a leading number, so "5.5x" still gives 5.5.
    if (!komi.empty() && komi != "NULL") {
        char* end = nullptr;
        const double value = std::strtod(komi.c_str(), &end);
        if (end != komi.c_str() && value > -1000 && value < 1000) pos.komi = value;
    }
    // A record's own set-up stones win; the standard handicap points are used only when it has
    // none.
    if (!game.setupStones().empty()) {
        for (const go::SetupStone& s : game.setupStones()) pos.setup.push_back({s.point, s.colour});
    } else {
        for (go::Point p : go::handicapPoints(pos.size, game.handicap())) pos.setup.push_back({p, go::Colour::Black});
    }
    const go::MoveList& moves = game.moves();
    // Move entries are read from index 1 through `lastIndex`; index 0 is never copied.
    for (int i = 1; i <= moves.lastIndex(); ++i) pos.moves.push_back({moves.entry(i).point, moves.entry(i).colour});
    return pos;
}

std::string gtpVertex(go::Point p, int size) {
    if (p.isPass() || p.x < 1 || p.y < 1 || p.x > size || p.y > size ||
        p.x > static_cast<int>(kColumns.size()))
        return "pass";
    return std::string(1, kColumns[static_cast<std::size_t>(p.x - 1)]) + std::to_string(size + 1 - p.y);
}

std::optional<go::Point> parseGtpVertex(std::string_view text, int size) {
    const std::string v = lowered(text);
    if (v == "pass") return go::kPass;
    // "pass" has already been handled, so only a letter plus one or two digits remains: rows up to
    // 99 can be written.
    if (v.size() < 2 || v.size() > 3) return std::nullopt;
    // The letter is upper-cased because `kColumns` holds capitals. "i" is not found, so it fails.
    const std::size_t column = kColumns.find(static_cast<char>(std::toupper(static_cast<unsigned char>(v[0]))));
    if (column == std::string_view::npos) return std::nullopt;
    int row = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9') return std::nullopt;
        row = row * 10 + (v[i] - '0');
    }
    const int x = static_cast<int>(column) + 1;
    // On 19 lines, "d4" gives column index 3, so x 4 and y 16. "a0" and "t20" fail here.
    if (x > size || row < 1 || row > size) return std::nullopt;
    return go::Point{x, size + 1 - row};
}

QStringList gnugoArguments(int level) {
    return {QStringLiteral("--mode"), QStringLiteral("gtp"), QStringLiteral("--level"), QString::number(level)};
}

// --- GTP engine --------------------------------------------------------------------------

GtpGoEngine::GtpGoEngine(const QString& program, const QStringList& arguments)
    : client_(std::make_unique<GtpClient>()) {
    // Starting failures are not seen here; they reach the owner through the client's failure
    // report.
    client_->start(program, arguments);
}

GtpGoEngine::~GtpGoEngine() = default;

void GtpGoEngine::sync(const GoPosition& position) {
    // While a genmove is unanswered the engine's board holds a move not known
    // yet: only a fresh set-up is safe.
    auto setupMatches = [&] {
        // The engine's board must be a prefix of the request: same size, komi and set-up, and its
        // moves the first moves of `position`. A take-back or a reload breaks the prefix and
        // forces a full set-up.
        return known_ && genmovesPending_ == 0 && known_->size == position.size && known_->komi == position.komi &&
               known_->setup == position.setup && known_->moves.size() <= position.moves.size() &&
               std::equal(known_->moves.begin(), known_->moves.end(), position.moves.begin());
    };
    // A command the engine refuses leaves its board unknown: the next request
    // sets it up afresh.
    auto checked = [this](const GtpReply& reply) {
        // Only "?" answers clear `known_`. Transport failures fail the whole client instead.
        if (reply.failure == EngineFailure::None && !reply.answer.success) known_.reset();
    };
    std::size_t from = 0;
    if (setupMatches()) {
        // With 10 known moves and 12 requested, only moves 10 and 11 (counting from 0) are played.
        from = known_->moves.size();
    } else {
        // clear_board follows boardsize because GTP leaves the board's contents unspecified after
        // a boardsize command.
        client_->command("boardsize " + std::to_string(position.size), checked);
        client_->command("clear_board", checked);
        client_->command("komi " + komiText(position.komi), checked);
        for (const GoStone& s : position.setup)
            client_->command(std::string("play ") + colourWord(s.colour) + " " + gtpVertex(s.point, position.size),
                             checked);
    }
    for (std::size_t i = from; i < position.moves.size(); ++i) {
        const GoStone& m = position.moves[i];
        client_->command(std::string("play ") + colourWord(m.colour) + " " + gtpVertex(m.point, position.size),
                         checked);
    }
    // `known_` is set before any reply arrives. A later "?" clears it through `checked`.
    known_ = position;
    // Bumping the serial keeps a genmove sent before this set-up from extending the new `known_`.
    ++syncSerial_;
}

void GtpGoEngine::chooseMove(const GoPosition& position, go::Colour colour, std::chrono::milliseconds limit,
                             std::function<void(EngineMove)> done) {
    sync(position);
    const int size = position.size;
    // While this is above 0, `sync` never takes the incremental path, since the engine's board
    // holds a move not yet reported.
    ++genmovesPending_;
    // The serial is taken after `sync`'s own increment. Any later `sync` or genmove changes it.
    const int serial = ++syncSerial_;
    client_->command(
        std::string("genmove ") + colourWord(colour),
        [this, size, colour, serial, done = std::move(done)](const GtpReply& reply) {
            --genmovesPending_;
            EngineMove move;
            // A transport failure, a "?" answer or unparsable text leaves the kind Failed.
            if (reply.ok()) {
                const std::string word = lowered(reply.answer.text);
                if (word == "resign") {
                    move.kind = EngineMove::Kind::Resign;
                } else if (auto p = parseGtpVertex(word, size)) {
                    move.kind = p->isPass() ? EngineMove::Kind::Pass : EngineMove::Kind::Play;
                    move.point = *p;
                }
            }
            // The engine played its move on its own board.
            if (known_ && serial == syncSerial_ &&
                (move.kind == EngineMove::Kind::Play || move.kind == EngineMove::Kind::Pass))
                known_->moves.push_back({move.point, colour});
            else
                known_.reset();
            done(move);
        },
        limit);
}

// reg_genmove asks for a move without playing it on the engine's board, so `known_` stays valid.
void GtpGoEngine::wouldPass(const GoPosition& position, go::Colour colour,
                            std::function<void(std::optional<bool>)> done) {
    sync(position);
    client_->command(
        std::string("reg_genmove ") + colourWord(colour),
        [done = std::move(done)](const GtpReply& reply) {
            if (!reply.ok()) return done(std::nullopt);
            const std::string word = lowered(reply.answer.text);
            // A resignation counts as passing: either way the engine sees nothing left to play.
            done(word == "pass" || word == "resign");
        },
        kAnalysisLimit);
}

// The reply is read as whitespace-separated vertices. Words that do not parse, and passes, are
// skipped silently.
void GtpGoEngine::deadStones(const GoPosition& position,
                             std::function<void(std::optional<std::vector<go::Point>>)> done) {
    sync(position);
    const int size = position.size;
    client_->command(
        "final_status_list dead",
        [size, done = std::move(done)](const GtpReply& reply) {
            if (!reply.ok()) return done(std::nullopt);
            std::vector<go::Point> dead;
            std::istringstream words(reply.answer.text);
            std::string word;
            while (words >> word)
                if (auto p = parseGtpVertex(word, size); p && !p->isPass()) dead.push_back(*p);
            done(std::move(dead));
        },
        kAnalysisLimit);
}

}  // namespace bots
