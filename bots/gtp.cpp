/*
 * `GtpReader` turns raw engine output into answers: `feed` splits it into lines, and `line` groups
 * a marker line with the lines after it until a blank line. `GtpClient` pairs each finished answer
 * with the oldest queued command, re-arms the time limit for the next command at the head of the
 * queue, and hands the reply to that command's callback. When the engine fails, every waiting
 * command and the owner's `onFailure` are answered from the event loop, never from inside the
 * caller.
 */
#include "bots/gtp.h"

namespace bots {

// --- Reader -----------------------------------------------------------------------------

std::vector<GtpAnswer> GtpReader::feed(std::string_view chunk) {
    std::vector<GtpAnswer> out;
    // Once garbled, all further output is ignored.
    if (garbled_) return out;
    for (char c : chunk) {
        if (c == '\n') {
            // `partial_` is moved out and then cleared, so it is empty again for the next line.
            line(std::move(partial_), out);
            partial_.clear();
            if (garbled_) return out;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        // CRs are dropped, so CRLF line endings read like LF.
        if (c == '\t') c = ' ';
        else if (u < 0x20 || u == 0x7f) continue;  // CR and other control characters
        partial_.push_back(c);
        // `size_` counts the current answer's bytes across all its lines, and resets only when the
        // answer ends. Byte 262145 garbles the reader.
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
        // Text before a marker, or anything not starting with = or ?, means the conversation is
        // out of step.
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
    // A blank line ends the answer. Trailing blanks are trimmed, including those from tabs.
    if (text.empty()) {
        while (!current_.text.empty() && current_.text.back() == ' ') current_.text.pop_back();
        out.push_back(std::move(current_));
        current_ = {};
        inAnswer_ = false;
        size_ = 0;
        return;
    }
    // Continuation lines are joined with "\n"; the first line's text carries no leading newline.
    current_.text += "\n";
    current_.text += text;
}

// --- Client -----------------------------------------------------------------------------

GtpClient::GtpClient(QObject* parent) : QObject(parent) {
    engine_.onOutput = [this](std::string_view bytes) { readOutput(bytes); };
    engine_.onFailed = [this](EngineFailure why) { engineFailed(why); };
}

GtpClient::~GtpClient() = default;

void GtpClient::start(const QString& program, const QStringList& arguments) {
    // Only one start is allowed, and none after a failure.
    if (engine_.started() || failed()) return;
    engine_.start(program, arguments);
    armTimer();
}

void GtpClient::command(std::string line, Callback done, std::chrono::milliseconds limit) {
    // A command is one line: anything after a line break would be a second one.
    const std::size_t cut = line.find_first_of("\r\n");
    // "a\nb" is cut to "a".
    if (cut != std::string::npos) line.resize(cut);
    if (failed()) {
        const EngineFailure why = failure();
        // The failure reply is queued on the event loop, so `done` never runs inside `command`.
        QMetaObject::invokeMethod(
            this, [done = std::move(done), why] { if (done) done(GtpReply{why, {}}); }, Qt::QueuedConnection);
        return;
    }
    queue_.push_back(Pending{line, std::move(done), limit});
    engine_.write(line);
    // Only a command at the head of the queue starts its limit at once. Others are armed in
    // `readOutput` when the answers before them arrive.
    if (queue_.size() == 1) armTimer();
}

void GtpClient::armTimer() {
    if (queue_.empty()) engine_.disarm();
    else engine_.arm(queue_.front().limit);
}

void GtpClient::readOutput(std::string_view bytes) {
    const std::vector<GtpAnswer> answers = reader_.feed(bytes);
    for (const GtpAnswer& answer : answers) {
        // An answer arriving with nothing queued fails the engine.
        if (queue_.empty()) {
            // An answer nobody asked for: the conversation is out of step.
            engine_.fail(EngineFailure::Garbled);
            return;
        }
        if (!firstAnswerAt_) firstAnswerAt_ = std::chrono::steady_clock::now();
        Pending p = std::move(queue_.front());
        queue_.pop_front();
        // The timer is re-armed before the callback, so the next command's limit counts from this
        // answer.
        armTimer();
        if (p.done) p.done(GtpReply{EngineFailure::None, answer});
        if (failed()) return;  // the callback may have stopped everything
    }
    // Answers completed before the garbled output are still delivered first.
    if (reader_.garbled()) engine_.fail(EngineFailure::Garbled);
}

void GtpClient::engineFailed(EngineFailure why) {
    // The queue is moved out first, so commands issued from the callbacks below fail on their own
    // and never mix with the waiting ones.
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

}  // namespace bots
