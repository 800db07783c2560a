#pragma once
// The Universal Shogi Interface seen from its controller: a reader of the
// engine's output lines (plain C++) and a client that runs the engine as a
// child process with an argument list and talks to it on the Qt event loop.
//
// USI answers only some commands ("usi" with "usiok", "isready" with
// "readyok", "go" with "bestmove"); the rest ("setoption", "usinewgame",
// "position", "stop") are just sent. Requests that wait for an answer are
// answered in order; every one has a time limit, and a search can be told to
// stop at a moment of its own before the limit. Lines that answer nothing
// waiting ("id", "option", "info") are passed over. An engine that cannot be
// started, ends, writes endless lines or misses a time limit has failed: the
// client stops it, answers every waiting request with the failure and reports
// the failure once. Nothing here blocks or waits.
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bots/engineprocess.h"

namespace bots {

// Splits the engine's output into lines across reads. CRs are dropped, tabs
// become blanks, other control characters are removed, blanks at both ends go.
// A line longer than the limit makes the reader garbled for good.
class UsiLineReader {
public:
    static constexpr std::size_t kMaxLine = 64 * 1024;

    // The lines completed by this chunk, in order (empty lines included).
    std::vector<std::string> feed(std::string_view chunk);
    bool garbled() const { return garbled_; }

private:
    std::string partial_;
    bool garbled_ = false;
};

// The first word of a line, and the words of a line.
std::string_view usiWord(std::string_view line);
std::vector<std::string> usiWords(std::string_view line);

// The reply to one request: the answering line, or the failure that prevented it.
struct UsiReply {
    EngineFailure failure = EngineFailure::None;
    std::string line;
    bool ok() const { return failure == EngineFailure::None; }
};

class UsiClient : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const UsiReply&)>;
    static constexpr std::chrono::milliseconds kDefaultLimit{10000};

    explicit UsiClient(QObject* parent = nullptr);
    ~UsiClient() override;

    // Starts `program` (a path, or a name looked up on PATH and in /usr/games)
    // with `arguments`; never through a shell. A program that cannot be found
    // fails at once (reported from the event loop).
    void start(const QString& program, const QStringList& arguments);
    // Sends a command line that nobody waits for (no line break).
    void send(std::string line);
    // Sends a command and waits for the first later line whose first word is
    // `answer`; `done` gets it. `limit` counts from the moment the requests
    // before it were answered; when `stopAfter` is given, "stop" is sent that
    // long after that moment (a search that runs over its time).
    void request(std::string line, std::string answer, Callback done,
                 std::chrono::milliseconds limit = kDefaultLimit,
                 std::optional<std::chrono::milliseconds> stopAfter = std::nullopt);

    bool failed() const { return engine_.failed(); }
    EngineFailure failure() const { return engine_.failure(); }
    // Requests not yet answered.
    std::size_t waiting() const { return queue_.size(); }
    // The moment the process was started and the one it answered its first
    // request (start-up figures).
    std::chrono::steady_clock::time_point startedAt() const { return engine_.startedAt(); }
    std::optional<std::chrono::steady_clock::time_point> firstAnswerAt() const { return firstAnswerAt_; }

    // The time source of the limits (the steady clock unless replaced), and the
    // check of the running limit; a timer runs the check when a limit or a stop
    // falls due, and tests call it after moving their clock.
    using Clock = EngineProcess::Clock;
    void setClock(Clock clock) { engine_.setClock(std::move(clock)); }
    void checkLimit() { engine_.checkLimit(); }

    // The failure, reported once, from the event loop.
    std::function<void(EngineFailure)> onFailure;

private:
    struct Pending {
        std::string answer;
        Callback done;
        std::chrono::milliseconds limit;
        std::optional<std::chrono::milliseconds> stopAfter;
    };
    void readOutput(std::string_view bytes);
    void armTimer();
    void engineFailed(EngineFailure why);

    UsiLineReader reader_;
    std::deque<Pending> queue_;
    std::optional<std::chrono::steady_clock::time_point> firstAnswerAt_;
    // Last, so that it goes first: the process is stopped before the queue goes.
    EngineProcess engine_;
};

}  // namespace bots
