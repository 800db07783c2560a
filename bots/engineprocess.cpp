/*
 * Runs a thinking engine as a child process. start resolves the program, creates the QProcess,
 * wires its output, error and finish signals, and flushes the lines that write queued before it.
 * arm sets a deadline and an optional early moment from the replaceable clock; the single-shot
 * timer calls checkLimit, which runs onEarly and re-arms until the deadline becomes a Timeout.
 * fail records the first reason, clears the limits, hands the process to release and reports it;
 * once failed, start, arm and readOutput do nothing.
 */
#include "bots/engineprocess.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

namespace bots {

EngineProcess::EngineProcess(QObject* parent)
    : QObject(parent), clock_([] { return std::chrono::steady_clock::now(); }) {
    // Single-shot: checkLimit restarts it for each next moment it has to watch.
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &EngineProcess::checkLimit);
}

EngineProcess::~EngineProcess() {
    // Set first so that any fail() reached from here on returns without calling onFailed.
    stopping_ = true;
    release();
}

void EngineProcess::release() {
    if (!process_) return;
    QProcess* old = process_;
    process_ = nullptr;
    // Cut off the signals so that the dying child's finished or errorOccurred no longer reaches
    // fail or readOutput.
    old->disconnect(this);
    // Unparented so that deleting this object does not delete the QProcess while the child still
    // runs; deleteLater removes it instead.
    old->setParent(nullptr);
    if (old->state() == QProcess::NotRunning) {
        old->deleteLater();
        return;
    }
    // The object goes once the killed child is reaped; nothing waits for it.
    connect(old, &QProcess::finished, old, &QObject::deleteLater);
    old->kill();
}

QString EngineProcess::findProgram(const QString& program) {
    if (program.isEmpty()) return {};
    // A name with a slash is taken as a path and checked as it stands, not looked up.
    if (program.contains(QLatin1Char('/'))) {
        QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/games"), QStringLiteral("/usr/local/games")});
    return found;
}

void EngineProcess::start(const QString& program, const QStringList& arguments) {
    if (process_ || failed()) return;
    const QString path = findProgram(program);
    if (path.isEmpty()) {
        fail(EngineFailure::Missing);
        return;
    }
    process_ = new QProcess(this);
    process_->setStandardErrorFile(QProcess::nullDevice());
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    connect(process_, &QProcess::readyReadStandardOutput, this, &EngineProcess::readOutput);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) fail(EngineFailure::NotStarted);
        else if (error == QProcess::Crashed) fail(EngineFailure::Crashed);
        // Read and write errors show up as the end of the process.
    });
    // Output still pending is handed on before the failure, because fail releases the process.
    connect(process_, &QProcess::finished, this, [this](int, QProcess::ExitStatus status) {
        readOutput();
        fail(status == QProcess::CrashExit ? EngineFailure::Crashed : EngineFailure::Ended);
    });
    // Taken from the steady clock, not clock_, so a replaced clock does not change it.
    startedAt_ = std::chrono::steady_clock::now();
    process_->start(path, arguments, QIODevice::ReadWrite | QIODevice::Unbuffered);
    // Lines written before the start go out now; the process buffers them
    // until it runs.
    for (const std::string& line : unsent_) process_->write((line + "\n").c_str());
    unsent_.clear();
}

void EngineProcess::write(const std::string& line) {
    if (process_) process_->write((line + "\n").c_str());
    else unsent_.push_back(line);
}

void EngineProcess::arm(std::chrono::milliseconds limit, std::optional<std::chrono::milliseconds> early) {
    if (!process_ || failed()) {
        disarm();
        return;
    }
    const auto now = clock_();
    deadline_ = now + limit;
    earlyAt_.reset();
    // Example: with a limit of 5000 ms and early 4000 ms, the timer first fires at 4000; with
    // early 6000 ms the early moment is dropped and it fires at 5000.
    if (early && *early < limit) earlyAt_ = now + *early;
    timer_->start(earlyAt_ ? *early : limit);
}

void EngineProcess::disarm() {
    deadline_.reset();
    earlyAt_.reset();
    timer_->stop();
}

void EngineProcess::checkLimit() {
    if (!deadline_ || failed()) return;
    const auto now = clock_();
    if (now >= *deadline_) {
        fail(EngineFailure::Timeout);
        return;
    }
    if (earlyAt_ && now >= *earlyAt_) {
        earlyAt_.reset();
        if (onEarly) onEarly();
    }
    const auto next = earlyAt_ ? *earlyAt_ : *deadline_;
    // duration_cast truncates, so 2.4 ms left becomes 2 ms; the added millisecond makes the timer
    // fire at or after the moment rather than just before it.
    timer_->start(std::chrono::duration_cast<std::chrono::milliseconds>(next - now) + std::chrono::milliseconds(1));
}

void EngineProcess::readOutput() {
    if (!process_ || failed()) return;
    const QByteArray bytes = process_->readAllStandardOutput();
    if (onOutput) onOutput(std::string_view(bytes.constData(), bytes.size()));
}

void EngineProcess::fail(EngineFailure why) {
    if (failed() || stopping_) return;
    failure_ = why;
    disarm();
    release();  // never deleted inside its own signal: release() defers it
    unsent_.clear();
    if (onFailed) onFailed(why);
}

std::string failureText(EngineFailure failure) {
    switch (failure) {
        case EngineFailure::Missing: return "思考エンジンが見つかりません";
        case EngineFailure::NotStarted: return "思考エンジンを起動できません";
        case EngineFailure::Crashed: return "思考エンジンが異常終了しました";
        case EngineFailure::Ended: return "思考エンジンが終了しました";
        case EngineFailure::Timeout: return "思考エンジンが時間内に応答しません";
        case EngineFailure::Garbled: return "思考エンジンの応答が読めません";
        case EngineFailure::None: break;
    }
    // None, or any value outside the cases, gives an empty text.
    return {};
}

}  // namespace bots
