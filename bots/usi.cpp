/*
 * Talks to a USI engine running as a child process, from the raw bytes it writes to the answers
 * the client waits for. UsiLineReader turns byte chunks into trimmed lines, drops control
 * characters, and stays garbled once a line grows past kMaxLine; usiWord and usiWords split lines
 * at blanks. UsiClient cuts every command to one line and queues each request with the first word
 * of its expected answer. Only the front of the queue is matched, so answers come back in order,
 * and the engine's timer is armed for the front request. When the engine process fails, every
 * waiting request and onFailure get the failure from the event loop.
 */
#include "bots/usi.h"

namespace bots {

// --- Reader -----------------------------------------------------------------------------

std::vector<std::string> UsiLineReader::feed(std::string_view chunk) {
    std::vector<std::string> out;
    // A garbled reader returns nothing for good.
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
        // The size is checked after the character is added, so kMaxLine+1 characters garble the
        // reader. Lines completed earlier in the same chunk are still returned.
        if (partial_.size() > kMaxLine) {
            garbled_ = true;
            partial_.clear();
            return out;
        }
    }
    return out;
}

// This gives the first blank-separated word, or an empty view for a line of blanks.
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
        // Runs of blanks never produce empty words.
        if (j > i) words.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// --- Client -----------------------------------------------------------------------------

UsiClient::UsiClient(QObject* parent) : QObject(parent) {
    engine_.onOutput = [this](std::string_view bytes) { readOutput(bytes); };
    // When the engine reaches a request's stop time, the client writes stop. The search's answer
    // is still awaited.
    engine_.onEarly = [this] { engine_.write("stop"); };
    engine_.onFailed = [this](EngineFailure why) { engineFailed(why); };
}

UsiClient::~UsiClient() = default;

void UsiClient::start(const QString& program, const QStringList& arguments) {
    // A client is started at most once. A second start, or a start after a failure, is ignored.
    if (engine_.started() || failed()) return;
    engine_.start(program, arguments);
    armTimer();
}

void UsiClient::send(std::string line) {
    // A command is one line: anything after a line break would be a second one.
    const std::size_t cut = line.find_first_of("\r\n");
    if (cut != std::string::npos) line.resize(cut);
    // After a failure nothing more is written.
    if (failed()) return;
    engine_.write(line);
}

void UsiClient::request(std::string line, std::string answer, Callback done, std::chrono::milliseconds limit,
                        std::optional<std::chrono::milliseconds> stopAfter) {
    const std::size_t cut = line.find_first_of("\r\n");
    if (cut != std::string::npos) line.resize(cut);
    // After a failure the request is never queued. Its callback gets the failure later, from the
    // event loop, never inside this call.
    if (failed()) {
        const EngineFailure why = failure();
        QMetaObject::invokeMethod(
            this, [done = std::move(done), why] { if (done) done(UsiReply{why, {}}); }, Qt::QueuedConnection);
        return;
    }
    queue_.push_back(Pending{std::move(answer), std::move(done), limit, stopAfter});
    engine_.write(line);
    // Only a request that becomes the front arms the timer. Later ones wait until the requests
    // before them are answered.
    if (queue_.size() == 1) armTimer();
}

void UsiClient::armTimer() {
    // A search that runs over its time is told to stop at its own moment.
    if (queue_.empty()) engine_.disarm();
    else engine_.arm(queue_.front().limit, queue_.front().stopAfter);
}

void UsiClient::readOutput(std::string_view bytes) {
    const std::vector<std::string> lines = reader_.feed(bytes);
    for (const std::string& line : lines) {
        // Lines that answer nothing waiting (names, options, search reports, a
        // late bestmove after a stop) are passed over.
        if (queue_.empty() || usiWord(line) != queue_.front().answer) continue;
        if (!firstAnswerAt_) firstAnswerAt_ = std::chrono::steady_clock::now();
        Pending p = std::move(queue_.front());
        queue_.pop_front();
        // The timer is re-armed for the next request before the callback runs, so the callback may
        // issue new requests safely.
        armTimer();
        if (p.done) p.done(UsiReply{EngineFailure::None, line});
        if (failed()) return;  // the callback may have stopped everything
    }
    // Lines completed before the reader garbled are still delivered, and only then does the engine
    // fail.
    if (reader_.garbled()) engine_.fail(EngineFailure::Garbled);
}

void UsiClient::engineFailed(EngineFailure why) {
    // The queue is emptied now, so later output can no longer match any of these requests.
    std::deque<Pending> waiting = std::move(queue_);
    queue_.clear();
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
