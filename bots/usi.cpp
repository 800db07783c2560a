#include "bots/usi.h"

#include <QTimer>

namespace bots {

// --- Reader -----------------------------------------------------------------------------

std::vector<std::string> UsiLineReader::feed(std::string_view chunk) {
    std::vector<std::string> out;
    if (garbled_) return out;
    for (char c : chunk) {
        if (c == '\n') {
            std::string line = std::move(partial_);
            partial_.clear();
            while (!line.empty() && line.back() == ' ') line.pop_back();
            std::size_t i = 0;
            while (i < line.size() && line[i] == ' ') ++i;
            out.push_back(line.substr(i));
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        if (c == '\t') c = ' ';
        else if (u < 0x20 || u == 0x7f) continue;  // CR and other control characters
        partial_.push_back(c);
        if (partial_.size() > kMaxLine) {
            garbled_ = true;
            partial_.clear();
            return out;
        }
    }
    return out;
}

std::string_view usiWord(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    return line.substr(i, j - i);
}

std::vector<std::string> usiWords(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        if (j > i) words.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// --- Client -----------------------------------------------------------------------------

UsiClient::UsiClient(QObject* parent) : QObject(parent), clock_([] { return std::chrono::steady_clock::now(); }) {
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &UsiClient::checkLimit);
}

UsiClient::~UsiClient() {
    stopping_ = true;
    release();
}

void UsiClient::release() {
    if (!process_) return;
    QProcess* old = process_;
    process_ = nullptr;
    old->disconnect(this);
    old->setParent(nullptr);
    if (old->state() == QProcess::NotRunning) {
        old->deleteLater();
        return;
    }
    // The object goes once the killed child is reaped; nothing waits for it.
    connect(old, &QProcess::finished, old, &QObject::deleteLater);
    old->kill();
}

void UsiClient::start(const QString& program, const QStringList& arguments) {
    if (process_ || failed()) return;
    const QString path = GtpClient::findProgram(program);
    if (path.isEmpty()) {
        fail(EngineFailure::Missing);
        return;
    }
    process_ = new QProcess(this);
    process_->setStandardErrorFile(QProcess::nullDevice());
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    connect(process_, &QProcess::readyReadStandardOutput, this, &UsiClient::readOutput);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) fail(EngineFailure::NotStarted);
        else if (error == QProcess::Crashed) fail(EngineFailure::Crashed);
        // Read and write errors show up as the end of the process.
    });
    connect(process_, &QProcess::finished, this, [this](int, QProcess::ExitStatus status) {
        readOutput();
        fail(status == QProcess::CrashExit ? EngineFailure::Crashed : EngineFailure::Ended);
    });
    startedAt_ = std::chrono::steady_clock::now();
    process_->start(path, arguments, QIODevice::ReadWrite | QIODevice::Unbuffered);
    // Lines written before the start go out now; the process buffers them
    // until it runs.
    for (const std::string& line : unsent_) process_->write((line + "\n").c_str());
    unsent_.clear();
    armTimer();
}

void UsiClient::write(const std::string& line) {
    if (process_) process_->write((line + "\n").c_str());
    else unsent_.push_back(line);
}

void UsiClient::send(std::string line) {
    // A command is one line: anything after a line break would be a second one.
    const std::size_t cut = line.find_first_of("\r\n");
    if (cut != std::string::npos) line.resize(cut);
    if (failed()) return;
    write(line);
}

void UsiClient::request(std::string line, std::string answer, Callback done, std::chrono::milliseconds limit,
                        std::optional<std::chrono::milliseconds> stopAfter) {
    const std::size_t cut = line.find_first_of("\r\n");
    if (cut != std::string::npos) line.resize(cut);
    if (failed()) {
        const EngineFailure why = failure_;
        QMetaObject::invokeMethod(
            this, [done = std::move(done), why] { if (done) done(UsiReply{why, {}}); }, Qt::QueuedConnection);
        return;
    }
    queue_.push_back(Pending{std::move(answer), std::move(done), limit, stopAfter});
    write(line);
    if (queue_.size() == 1) armTimer();
}

void UsiClient::armTimer() {
    if (queue_.empty() || !process_ || failed()) {
        deadline_.reset();
        stopAt_.reset();
        timer_->stop();
        return;
    }
    const auto now = clock_();
    const Pending& p = queue_.front();
    deadline_ = now + p.limit;
    stopAt_.reset();
    if (p.stopAfter && *p.stopAfter < p.limit) stopAt_ = now + *p.stopAfter;
    timer_->start(stopAt_ ? *p.stopAfter : p.limit);
}

void UsiClient::checkLimit() {
    if (!deadline_ || failed()) return;
    const auto now = clock_();
    if (now >= *deadline_) {
        fail(EngineFailure::Timeout);
        return;
    }
    if (stopAt_ && now >= *stopAt_) {
        stopAt_.reset();
        write("stop");
    }
    const auto next = stopAt_ ? *stopAt_ : *deadline_;
    timer_->start(std::chrono::duration_cast<std::chrono::milliseconds>(next - now) + std::chrono::milliseconds(1));
}

void UsiClient::readOutput() {
    if (!process_ || failed()) return;
    const QByteArray bytes = process_->readAllStandardOutput();
    const std::vector<std::string> lines = reader_.feed(std::string_view(bytes.constData(), bytes.size()));
    for (const std::string& line : lines) {
        // Lines that answer nothing waiting (names, options, search reports, a
        // late bestmove after a stop) are passed over.
        if (queue_.empty() || usiWord(line) != queue_.front().answer) continue;
        if (!firstAnswerAt_) firstAnswerAt_ = std::chrono::steady_clock::now();
        Pending p = std::move(queue_.front());
        queue_.pop_front();
        armTimer();
        if (p.done) p.done(UsiReply{EngineFailure::None, line});
        if (failed()) return;  // the callback may have stopped everything
    }
    if (reader_.garbled()) fail(EngineFailure::Garbled);
}

void UsiClient::fail(EngineFailure why) {
    if (failed() || stopping_) return;
    failure_ = why;
    deadline_.reset();
    stopAt_.reset();
    timer_->stop();
    release();  // never deleted inside its own signal: release() defers it
    std::deque<Pending> waiting = std::move(queue_);
    queue_.clear();
    unsent_.clear();
    // Replies and the report come from the event loop, never from inside a call
    // of the owner.
    QMetaObject::invokeMethod(
        this,
        [this, waiting = std::move(waiting), why]() mutable {
            for (Pending& p : waiting)
                if (p.done) p.done(UsiReply{why, {}});
            if (onFailure) onFailure(why);
        },
        Qt::QueuedConnection);
}

}  // namespace bots
