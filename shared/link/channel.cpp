/*
 * Carries link messages over a connected stream socket. Each message is framed as a 12-byte
 * little-endian header and up to 255 text bytes, and Qt notifiers drive the socket. Incoming bytes
 * pass from readAvailable through takeMessages into queue_, and processQueue hands them to
 * onMessage in order, replying to synchronous ones after their handler returns. send posts a
 * tagged request and polls the socket itself until the matching reply, answering the peer's
 * synchronous messages early; out_ holds what the socket has not yet taken.
 */
#include "shared/link/channel.h"

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace boardlink::detail {
namespace {

constexpr std::uint8_t kWantsReply = 1;
constexpr std::uint8_t kIsReply = 2;

void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Header order: code, number, param's low then high half, flags, text length, tag, with each
// 16-bit field low byte first. A 300-byte topic is cut to its first 255 bytes.
std::string encodeMessage(const Message& m) {
    std::string out;
    const std::size_t textSize = std::min(m.text.size(), kMaxMessageText);
    out.reserve(kMessageHeaderSize + textSize);
    put16(out, m.code);
    put16(out, m.number);
    put16(out, static_cast<std::uint16_t>(m.param & 0xffff));
    put16(out, static_cast<std::uint16_t>(m.param >> 16));
    out.push_back(static_cast<char>((m.wantsReply ? kWantsReply : 0) | (m.isReply ? kIsReply : 0)));
    out.push_back(static_cast<char>(textSize));
    put16(out, m.tag);
    out.append(m.text, 0, textSize);
    return out;
}

DecodeStatus decodeMessage(std::string_view bytes, std::size_t& offset, Message& m) {
    // Nothing is consumed until the header and all the text it announces are present; on NeedMore,
    // offset and the message are left untouched.
    if (bytes.size() - offset < kMessageHeaderSize) return DecodeStatus::NeedMore;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    const std::size_t textSize = p[9];
    if (bytes.size() - offset < kMessageHeaderSize + textSize) return DecodeStatus::NeedMore;
    m = Message{};
    m.code = get16(p);
    m.number = get16(p + 2);
    m.param = static_cast<std::uint32_t>(get16(p + 4)) | (static_cast<std::uint32_t>(get16(p + 6)) << 16);
    m.wantsReply = (p[8] & kWantsReply) != 0;
    m.isReply = (p[8] & kIsReply) != 0;
    m.tag = get16(p + 10);
    m.text.assign(bytes.data() + offset + kMessageHeaderSize, textSize);
    offset += kMessageHeaderSize + textSize;
    return DecodeStatus::Message;
}

bool peerCredentials(int fd, pid_t& pid, uid_t& uid) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) return false;
    pid = cred.pid;
    uid = cred.uid;
    return true;
}

// A read event reads all pending input and then handles the queue. The write notifier stays off
// until flush leaves bytes unsent.
Channel::Channel(int fd, QObject* parent) : QObject(parent), fd_(fd) {
    peerCredentials(fd_, peerPid_, peerUid_);
    readNotifier_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, [this] {
        readAvailable();
        processQueue();
    });
    writeNotifier_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, [this] { flush(); });
}

Channel::~Channel() { close(); }

void Channel::close() {
    if (fd_ < 0) return;
    // A synchronous message being handled is answered before the end: the
    // handling is over as far as the peer is concerned.
    const std::vector<Message> owed = std::move(owed_);
    owed_.clear();
    for (const Message& m : owed) reply(m);
    readNotifier_->setEnabled(false);
    writeNotifier_->setEnabled(false);
    ::close(fd_);
    fd_ = -1;
    queue_.clear();
    out_.clear();
}

void Channel::post(Message message) {
    if (fd_ < 0) return;
    out_ += encodeMessage(message);
    flush();
}

void Channel::flush() {
    if (fd_ < 0) return;
    while (!out_.empty()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. A return of 0 or any other error
        // counts as the peer being gone.
        const ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            out_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The peer is gone: what is left can never arrive.
        out_.clear();
        eof_ = true;
        scheduleProcessing();
        break;
    }
    writeNotifier_->setEnabled(!out_.empty());
}

void Channel::readAvailable() {
    if (fd_ < 0) return;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            in_.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        eof_ = true;  // an orderly end or a broken stream
        readNotifier_->setEnabled(false);
        break;
    }
    takeMessages();
}

void Channel::takeMessages() {
    Message m;
    while (decodeMessage(in_, inOffset_, m) == DecodeStatus::Message) {
        if (m.isReply) {
            if (waiting_ && m.tag == waitTag_) replied_ = true;
            continue;  // a late answer to a wait that gave up is dropped
        }
        const bool answer = m.wantsReply;
        queue_.push_back(std::move(m));
        if (answer && waiting_ && !replied_) answerEarly();
    }
    // The consumed prefix is erased once everything has been taken or more than 64 KiB has piled
    // up, so a steady stream is not recopied after every message.
    if (inOffset_ > 0 && (inOffset_ == in_.size() || inOffset_ > 65536)) {
        in_.erase(0, inOffset_);
        inOffset_ = 0;
    }
}

void Channel::answerEarly() {
    // The peer may be waiting for us while we wait for it: answer its
    // synchronous messages now, after securing every payload announced before
    // them (the answer lets the peer release its sections).
    for (std::size_t i = 0; i < queue_.size(); ++i) {
        Message& m = queue_[i];
        if (!m.wantsReply || m.answered) continue;
        // Only messages ahead of the one being answered are secured. Marking it answered makes
        // later calls and processQueue skip it.
        for (std::size_t j = 0; j < i; ++j)
            if (!queue_[j].secured && onSecure) onSecure(queue_[j]);
        reply(m);
        m.answered = true;
    }
}

void Channel::reply(const Message& request) {
    Message answer;
    answer.code = request.code;
    answer.isReply = true;
    answer.tag = request.tag;
    post(answer);
}

void Channel::processQueue() {
    processingScheduled_ = false;
    if (waiting_) return;  // handled after the wait
    const QPointer<Channel> self(this);
    while (fd_ >= 0 && !queue_.empty()) {
        const Message m = std::move(queue_.front());
        queue_.pop_front();
        // The owed copy lets close() answer the message if the handler closes the channel. If the
        // entry is still present afterwards, the reply is sent here. self turns null when the
        // handler deleted the channel.
        const bool owe = m.wantsReply && !m.answered;
        if (owe) owed_.push_back(m);
        if (onMessage) onMessage(m);
        if (!self) return;
        if (owe) {
            const auto it = std::find_if(owed_.begin(), owed_.end(), [&](const Message& o) { return o.tag == m.tag; });
            if (it != owed_.end()) {
                owed_.erase(it);
                reply(m);
            }
        }
    }
    // The end is reported once, only after the queue is empty, and the channel is already closed
    // when onEnd runs.
    if (fd_ >= 0 && eof_ && queue_.empty() && !endReported_) {
        endReported_ = true;
        close();
        if (onEnd) onEnd();
    }
}

void Channel::scheduleProcessing() {
    // Further requests made before the queued call runs add nothing.
    if (processingScheduled_) return;
    processingScheduled_ = true;
    QMetaObject::invokeMethod(this, [this] { processQueue(); }, Qt::QueuedConnection);
}

bool Channel::peerGone() {
    if (fd_ < 0 || eof_) return true;
    // A zero timeout checks without waiting; POLLRDHUP reports that the peer has shut its writing
    // side.
    pollfd p{fd_, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return true;
    return false;
}

Channel::SyncResult Channel::send(Message message, std::chrono::steady_clock::time_point deadline) {
    if (fd_ < 0 || eof_) return SyncResult::Gone;
    message.wantsReply = true;
    message.isReply = false;
    // The tag is 16 bits, so after 65535 it wraps to 0.
    message.tag = ++nextTag_;
    waiting_ = true;
    waitTag_ = message.tag;
    replied_ = false;
    post(message);
    answerEarly();  // messages read before, not yet handled
    SyncResult result = SyncResult::TimedOut;
    for (;;) {
        if (replied_) {
            result = SyncResult::Handled;
            break;
        }
        if (fd_ < 0 || eof_) {
            result = SyncResult::Gone;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd_, static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0};
        // left is truncated to whole milliseconds, so 1 ms is added to avoid waking just before
        // the deadline. Waits are capped at 60 s, after which the loop checks again.
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count() + 1, 60000)));
        if (n < 0 && errno != EINTR) {
            result = SyncResult::Gone;
            break;
        }
        if (n <= 0) continue;
        if (p.revents & POLLOUT) flush();
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) readAvailable();
    }
    waiting_ = false;
    // Messages read during the wait are handled later from the event loop, not from inside send.
    if (!queue_.empty() || eof_) scheduleProcessing();
    return result;
}

}  // namespace boardlink::detail
