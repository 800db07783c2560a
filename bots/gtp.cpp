#include "bots/gtp.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

namespace bots {

// --- Reader -----------------------------------------------------------------------------

std::vector<GtpAnswer> GtpReader::feed(std::string_view chunk) {
    std::vector<GtpAnswer> out;
    if (garbled_) return out;
    for (char c : chunk) {
        if (c == '\n') {
            line(std::move(partial_), out);
            partial_.clear();
            if (garbled_) return out;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        if (c == '\t') c = ' ';
        else if (u < 0x20 || u == 0x7f) continue;  // CR and other control characters
        partial_.push_back(c);
        if (++size_ > kMaxAnswer) {
            garbled_ = true;
            return out;
        }
    }
    return out;
}

void GtpReader::line(std::string text, std::vector<GtpAnswer>& out) {
    if (!inAnswer_) {
        if (text.empty()) return;  // blank lines between answers
        if (text[0] != '=' && text[0] != '?') {
            garbled_ = true;
            return;
        }
        current_ = GtpAnswer{text[0] == '=', {}};
        std::size_t i = 1;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;  // the id
        while (i < text.size() && text[i] == ' ') ++i;
        current_.text = text.substr(i);
        inAnswer_ = true;
        return;
    }
    if (text.empty()) {
        while (!current_.text.empty() && current_.text.back() == ' ') current_.text.pop_back();
        out.push_back(std::move(current_));
        current_ = {};
        inAnswer_ = false;
        size_ = 0;
        return;
    }
    current_.text += "\n";
    current_.text += text;
}

// --- Client -----------------------------------------------------------------------------

GtpClient::GtpClient(QObject* parent) : QObject(parent), clock_([] { return std::chrono::steady_clock::now(); }) {
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &GtpClient::checkLimit);
}

GtpClient::~GtpClient() {
    stopping_ = true;
    release();
}

void GtpClient::release() {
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

QString GtpClient::findProgram(const QString& program) {
    if (program.isEmpty()) return {};
    if (program.contains(QLatin1Char('/'))) {
        QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/games"), QStringLiteral("/usr/local/games")});
    return found;
}

void GtpClient::start(const QString& program, const QStringList& arguments) {
    if (process_ || failed()) return;
    const QString path = findProgram(program);
    if (path.isEmpty()) {
        fail(EngineFailure::Missing);
        return;
    }
    process_ = new QProcess(this);
    process_->setStandardErrorFile(QProcess::nullDevice());
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    connect(process_, &QProcess::readyReadStandardOutput, this, &GtpClient::readOutput);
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
    // Commands queued before the start go out now; the process buffers them
    // until it runs.
    for (const Pending& p : queue_) process_->write((p.line + "\n").c_str());
    armTimer();
}

void GtpClient::command(std::string line, Callback done, std::chrono::milliseconds limit) {
    // A command is one line: anything after a line break would be a second one.
    const std::size_t cut = line.find_first_of("\r\n");
    if (cut != std::string::npos) line.resize(cut);
    if (failed()) {
        const EngineFailure why = failure_;
        QMetaObject::invokeMethod(
            this, [done = std::move(done), why] { if (done) done(GtpReply{why, {}}); }, Qt::QueuedConnection);
        return;
    }
    queue_.push_back(Pending{line, std::move(done), limit});
    if (process_) process_->write((line + "\n").c_str());
    if (queue_.size() == 1) armTimer();
}

void GtpClient::armTimer() {
    if (queue_.empty() || !process_ || failed()) {
        deadline_.reset();
        timer_->stop();
        return;
    }
    deadline_ = clock_() + queue_.front().limit;
    timer_->start(queue_.front().limit);
}

void GtpClient::checkLimit() {
    if (!deadline_ || failed()) return;
    const auto now = clock_();
    if (now >= *deadline_) {
        fail(EngineFailure::Timeout);
        return;
    }
    timer_->start(std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - now) +
                  std::chrono::milliseconds(1));
}

void GtpClient::readOutput() {
    if (!process_ || failed()) return;
    const QByteArray bytes = process_->readAllStandardOutput();
    const std::vector<GtpAnswer> answers = reader_.feed(std::string_view(bytes.constData(), bytes.size()));
    for (const GtpAnswer& answer : answers) {
        if (queue_.empty()) {
            // An answer nobody asked for: the conversation is out of step.
            fail(EngineFailure::Garbled);
            return;
        }
        if (!firstAnswerAt_) firstAnswerAt_ = std::chrono::steady_clock::now();
        Pending p = std::move(queue_.front());
        queue_.pop_front();
        armTimer();
        if (p.done) p.done(GtpReply{EngineFailure::None, answer});
        if (failed()) return;  // the callback may have stopped everything
    }
    if (reader_.garbled()) fail(EngineFailure::Garbled);
}

void GtpClient::fail(EngineFailure why) {
    if (failed() || stopping_) return;
    failure_ = why;
    deadline_.reset();
    timer_->stop();
    release();  // never deleted inside its own signal: release() defers it
    std::deque<Pending> waiting = std::move(queue_);
    queue_.clear();
    // Replies and the report come from the event loop, never from inside a call
    // of the owner.
    QMetaObject::invokeMethod(
        this,
        [this, waiting = std::move(waiting), why]() mutable {
            for (Pending& p : waiting)
                if (p.done) p.done(GtpReply{why, {}});
            if (onFailure) onFailure(why);
        },
        Qt::QueuedConnection);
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
    return {};
}

}  // namespace bots
