#pragma once
// The Go Text Protocol seen from its controller: a reader of the engine's
// answers (plain C++) and a client that runs the engine as a child process with
// an argument list and talks to it on the Qt event loop. Commands are queued
// and answered in order; every command has a time limit. An engine that cannot
// be started, ends, garbles its output or misses a time limit has failed: the
// client stops it, answers every waiting command with the failure and reports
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

// One answer: "=" (success) or "?" (an error the engine reports), with its text
// (the lines after the marker, without the id, joined by "\n").
struct GtpAnswer {
    bool success = false;
    std::string text;
    bool operator==(const GtpAnswer&) const = default;
};

// Collects answers from the engine's output across reads. An answer is the
// marker line and the lines after it up to an empty line. CRs are dropped, tabs
// become blanks, other control characters are removed. Output that is not an
// answer, or an answer longer than the limit, makes the reader garbled for good.
class GtpReader {
public:
    static constexpr std::size_t kMaxAnswer = 256 * 1024;

    // The answers completed by this chunk, in order.
    std::vector<GtpAnswer> feed(std::string_view chunk);
    bool garbled() const { return garbled_; }

private:
    void line(std::string text, std::vector<GtpAnswer>& out);

    std::string partial_;       // the current line so far
    bool inAnswer_ = false;
    GtpAnswer current_;
    std::size_t size_ = 0;      // bytes of the current answer
    bool garbled_ = false;
};

// The reply to one command: the answer, or the failure that prevented it.
struct GtpReply {
    EngineFailure failure = EngineFailure::None;
    GtpAnswer answer;
    bool ok() const { return failure == EngineFailure::None && answer.success; }
};

class GtpClient : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const GtpReply&)>;
    static constexpr std::chrono::milliseconds kDefaultLimit{10000};

    explicit GtpClient(QObject* parent = nullptr);
    ~GtpClient() override;

    // Starts `program` (a path, or a name looked up on PATH and in /usr/games)
    // with `arguments`; never through a shell. A program that cannot be found
    // fails at once (reported from the event loop).
    void start(const QString& program, const QStringList& arguments);
    // Queues a command line (no line break); `done` gets its reply. `limit`
    // counts from the moment the engine has answered everything before it.
    void command(std::string line, Callback done, std::chrono::milliseconds limit = kDefaultLimit);

    bool failed() const { return engine_.failed(); }
    EngineFailure failure() const { return engine_.failure(); }
    // Commands sent and not yet answered.
    std::size_t waiting() const { return queue_.size(); }
    // The moment the process was started and the one it answered its first
    // command (start-up figures).
    std::chrono::steady_clock::time_point startedAt() const { return engine_.startedAt(); }
    std::optional<std::chrono::steady_clock::time_point> firstAnswerAt() const { return firstAnswerAt_; }

    // The time source of the limits (the steady clock unless replaced), and the
    // check of the running limit; a timer runs the check when a limit falls due,
    // and tests call it after moving their clock.
    using Clock = EngineProcess::Clock;
    void setClock(Clock clock) { engine_.setClock(std::move(clock)); }
    void checkLimit() { engine_.checkLimit(); }

    // The failure, reported once, from the event loop.
    std::function<void(EngineFailure)> onFailure;

    // The full path a program name resolves to; empty when there is none.
    static QString findProgram(const QString& program) { return EngineProcess::findProgram(program); }

private:
    struct Pending {
        std::string line;
        Callback done;
        std::chrono::milliseconds limit;
    };
    void readOutput(std::string_view bytes);
    void armTimer();
    void engineFailed(EngineFailure why);

    GtpReader reader_;
    std::deque<Pending> queue_;
    std::optional<std::chrono::steady_clock::time_point> firstAnswerAt_;
    // Last, so that it goes first: the process is stopped before the queue goes.
    EngineProcess engine_;
};

}  // namespace bots
