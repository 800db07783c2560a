#pragma once
// A thinking engine run as a child process that speaks a line protocol on its
// standard input and output: started with an argument list (never through a
// shell), written to a line at a time, read in chunks, watched against a time
// limit. An engine that cannot be started, ends or misses its limit has failed;
// so has one whose protocol reader says so. The process is stopped and the
// failure is passed on once. Nothing here blocks or waits. The protocol
// clients (GTP, USI) sit on top and keep their own queue of waiting commands.
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTimer;

namespace bots {

// Why an engine stopped serving.
enum class EngineFailure { None, Missing, NotStarted, Crashed, Ended, Timeout, Garbled };

// A short Japanese description of a failure for the board's chat.
std::string failureText(EngineFailure failure);

class EngineProcess : public QObject {
    Q_OBJECT
public:
    explicit EngineProcess(QObject* parent = nullptr);
    ~EngineProcess() override;

    // The full path a program name resolves to; empty when there is none.
    static QString findProgram(const QString& program);

    // Starts `program` (a path, or a name looked up on PATH and in /usr/games)
    // with `arguments`. A program that cannot be found fails at once. Lines
    // written before the start go out as it starts.
    void start(const QString& program, const QStringList& arguments);
    bool started() const { return process_ != nullptr; }
    // Writes one line (the line break is added).
    void write(const std::string& line);

    bool failed() const { return failure_ != EngineFailure::None; }
    EngineFailure failure() const { return failure_; }
    // Stops the process and passes the failure on (once; never after the
    // engine object started going away).
    void fail(EngineFailure why);

    // Sets the running limit to `limit` from now; `early`, when given and
    // shorter, is a moment before it at which onEarly runs. Without a running
    // process the limit is cleared instead.
    void arm(std::chrono::milliseconds limit, std::optional<std::chrono::milliseconds> early = std::nullopt);
    void disarm();

    // The time source of the limits (the steady clock unless replaced), and the
    // check of the running limit; a timer runs the check when a limit or the
    // early moment falls due, and tests call it after moving their clock.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void setClock(Clock clock) { clock_ = std::move(clock); }
    void checkLimit();

    // The moment the process was started (start-up figures).
    std::chrono::steady_clock::time_point startedAt() const { return startedAt_; }

    // What the process wrote, as it comes.
    std::function<void(std::string_view)> onOutput;
    // The early moment of the running limit has come.
    std::function<void()> onEarly;
    // The engine failed; called once, from inside fail().
    std::function<void(EngineFailure)> onFailed;

private:
    void readOutput();
    // Stops the process (if any) and lets it go.
    void release();

    QProcess* process_ = nullptr;
    QTimer* timer_;
    Clock clock_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::optional<std::chrono::steady_clock::time_point> earlyAt_;
    std::vector<std::string> unsent_;  // lines written before the process runs
    EngineFailure failure_ = EngineFailure::None;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point startedAt_{};
};

}  // namespace bots
