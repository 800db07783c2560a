#include "server/room.h"

#include <QDateTime>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <unordered_set>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "server/admin.h"
#include "server/listener.h"
#include "shared/protocol/framereader.h"
#include "shared/protocol/frames.h"
#include "shared/protocol/memberrecord.h"
#include "shared/text/sjis.h"

namespace club {

namespace {

constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);
constexpr std::int32_t kMaxFilePayload = (1 << 20) + 1024;  // a file sent to a member
constexpr std::size_t kMaxMessagePayload = 64 * 1024;       // any other member message
constexpr std::size_t kMaxWaitingInput = 64 * 1024;         // bytes held while the login is checked
constexpr std::size_t kReadPerTurn = 256 * 1024;           // bytes read from one connection before the others' turn
constexpr std::size_t kEarlyFlush = 256 * 1024;             // queued bytes that are written without waiting
// What a queued frame costs a member's queue besides its bytes (its place in
// the queue); counted against the member's cap and the server's budget, so
// that a queue of many small frames is bounded too.
constexpr std::size_t kQueueEntryCost = sizeof(QByteArray);
constexpr std::size_t kChunkRecords = 16;                   // records per roster chunk
constexpr int kMaxWriteSegments = 64;                       // pieces handed to one writev
constexpr std::size_t kNameWidth = 32;                      // the record's name field without its NUL
constexpr std::size_t kIntroductionWidth = 512;

// The largest payload a type may have; -1 when a member may not send the type.
std::int32_t payloadLimit(std::uint8_t type) {
    switch (type) {
    case protocol::to_server::kAdminProcesses:
    case protocol::to_server::kAdminFiles:
    case protocol::to_server::kAdminStart:
    case protocol::to_server::kAdminStop:
    case protocol::to_server::kAdminDelete: return 4096;
    case protocol::to_server::kAdminPutFile: return kMaxFilePayload;
    case protocol::to_server::kOwnStatus: return 16;
    case protocol::to_server::kOwnProfile: return 4096;
    case protocol::to_server::kToMember: return kMaxFilePayload;
    case protocol::to_server::kOwnRecord: return static_cast<std::int32_t>(protocol::kMemberRecordSize);
    case protocol::to_server::kTestAnswer: return 64;
    case protocol::to_server::kGameListRequest: return 64;
    case protocol::to_server::kRegisterGame: return 64 * 1024;
    case protocol::to_server::kGameTraffic: return 64 * 1024;
    case protocol::to_server::kLeaveRoom: return 64;
    case protocol::to_server::kRoomChat: return 1024;
    default: return -1;
    }
}
constexpr std::int32_t kLoginPayloadLimit = 256;

double oleNow() {
    QDateTime now = QDateTime::currentDateTime();
    qint64 localMs = now.toMSecsSinceEpoch() + static_cast<qint64>(now.offsetFromUtc()) * 1000;
    return protocol::toOleDate(protocol::WallTime(std::chrono::milliseconds(localMs)));
}

template <class Frame>
QByteArray frameBytes(const Frame& frame) {
    return QByteArray::fromStdString(protocol::encode(frame));
}

// Control characters in a text that the lobby shows in a line of its own
// (chat, whisper) become spaces: a CR LF inside a chat line would otherwise show
// the rest as a line of its own, under any name the sender likes.
std::string withoutControls(std::string text) {
    for (char& ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
    return text;
}

// An introduction is shown in a multi-line field: its line breaks stay, as CR
// LF; every other control character becomes a space.
std::string cleanIntroduction(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) {
            out.push_back(' ');
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

const char* describe(DropReason reason) {
    switch (reason) {
    case DropReason::BadOpener: return "bad opener";
    case DropReason::NotLoggedIn: return "first frame was not the room login";
    case DropReason::LoginRefused: return "login refused";
    case DropReason::Malformed: return "malformed frame";
    case DropReason::Oversized: return "oversized frame";
    case DropReason::NotAllowed: return "frame not allowed";
    case DropReason::Flooding: return "too many frames";
    case DropReason::SlowReader: return "output not read";
    case DropReason::OverBudget: return "server output budget spent, this member read least recently";
    case DropReason::Silent: return "silent too long";
    case DropReason::LoginTimeout: return "login not completed in time";
    case DropReason::Replaced: return "entered again elsewhere";
    case DropReason::Count: break;
    }
    return "?";
}

// A chunk of the roster: up to kChunkRecords encoded records, back to back.
// Member lists being sent hold chunks; the room changes a chunk only when no
// list holds it, and copies it otherwise.
struct RoomServer::RosterChunk {
    std::string bytes;
};

// A member list on its way out: the room as it was when the member entered,
// written from the roster's chunks as the socket takes it, never copied whole.
struct RoomServer::ListStream {
    std::string header;  // the frame header
    std::vector<std::shared_ptr<const RosterChunk>> chunks;
    std::size_t recordBytes = 0;  // of all the records
    std::string tail;    // the member's own number
    std::size_t sent = 0;  // bytes of the whole frame written

    std::size_t size() const { return header.size() + recordBytes + tail.size(); }
    // The unsent bytes as pieces, at most `room` of them.
    int pieces(iovec* out, int room) const {
        int n = 0;
        std::size_t at = 0;
        auto piece = [&](const char* data, std::size_t length) {
            if (n >= room || length == 0) return;
            if (sent < at + length) {
                std::size_t skip = sent > at ? sent - at : 0;
                out[n].iov_base = const_cast<char*>(data + skip);
                out[n].iov_len = length - skip;
                ++n;
            }
            at += length;
        };
        piece(header.data(), header.size());
        std::size_t left = recordBytes;
        for (const auto& chunk : chunks) {
            std::size_t take = std::min(left, chunk->bytes.size());
            piece(chunk->bytes.data(), take);
            left -= take;
        }
        piece(tail.data(), tail.size());
        return n;
    }
};

// One entry of a member's queue: a frame of its own, or the room's broadcast
// frames [from, to) (a run grows while nothing else comes between).
struct RoomServer::Pending {
    QByteArray frame;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool run = false;
};

struct RoomServer::Client {
    enum class Phase { Opener, Login, Verifying, InRoom, Closing };

    int fd = -1;
    std::uint64_t serial = 0;
    std::string address;  // the peer's address, for the login checks
    std::unique_ptr<QObject> authContext;  // alive while the login is checked
    Phase phase = Phase::Opener;
    std::string opener;
    protocol::FrameReader reader{kMaxFilePayload};
    std::string payload;
    qint64 connectedAt = 0;
    qint64 lastReceive = 0;
    Member member;
    protocol::MemberRecord record;
    std::size_t index = kNoIndex;  // in members_ and the roster
    double chatTokens = 0;
    double frameTokens = 0;
    double changeTokens = 0;
    qint64 lastRefill = 0;
    bool leaving = false;        // left with type 254: queued output still goes out
    qint64 leftAt = 0;
    // Output: the member list being sent, then what is queued, in order:
    // frames for this member alone and runs of the room's broadcast frames,
    // which every recipient reads from the one copy in the room's log. Written
    // at the end of each turn of the event loop, and when the socket can take more.
    std::unique_ptr<ListStream> list;
    std::vector<Pending> pending;
    std::size_t firstFrame = 0;   // entries of pending before it are written
    std::size_t frameOffset = 0;  // bytes written of the first unwritten frame
    std::size_t queued = 0;      // what the unwritten frames cost (bytes and entries)
    std::size_t turnBytes = 0;   // bytes queued since the last write
    bool dirty = false;          // in dirty_
    bool waitingToWrite = false; // the kernel took less than offered: writes wait for it to take more
    std::size_t accounted = 0;   // this client's share of the output budget
    qint64 stalledSince = -1;    // since when the kernel holds back bytes for it (-1: it does not)

    bool hasOutput() const { return list || firstFrame < pending.size(); }
};

// The room as the game service sees it: members by number.
struct RoomServer::GameHostAdapter : GameHost {
    explicit GameHostAdapter(RoomServer& room) : room(room) {}
    bool present(std::int32_t member) const override { return room.byNumber_.count(member) != 0; }
    std::string memberName(std::int32_t member) const override {
        auto it = room.byNumber_.find(member);
        if (it != room.byNumber_.end()) return it->second->record.name;
        auto stored = room.store_.findByNumber(member);
        return stored ? protocol::truncateToWidth(stored->name, kNameWidth) : std::string();
    }
    void sendTo(std::int32_t member, const std::string& frame) override {
        auto it = room.byNumber_.find(member);
        if (it != room.byNumber_.end()) room.send(*it->second, QByteArray::fromStdString(frame));
    }
    void standingChanged(std::int32_t member, const GameStanding& standing) override {
        auto it = room.byNumber_.find(member);
        if (it == room.byNumber_.end()) return;
        Client& c = *it->second;
        (room.game_ == Game::Go ? c.member.go : c.member.shogi) = standing;
        room.refreshRecord(c);
        room.broadcast(frameBytes(protocol::MemberChanged{c.record}));
    }
    RoomServer& room;
};

RoomServer::RoomServer(std::uint8_t roomKind, MemberStore& store, StoreWriter& writer, Authenticator& auth,
                       const ServerOptions& options, OutputBudget& budget, QObject* parent)
    : QObject(parent),
      roomKind_(roomKind),
      game_(roomKind == protocol::kRoomShogi ? Game::Shogi : Game::Go),
      store_(store),
      writer_(writer),
      auth_(auth),
      options_(options),
      budget_(budget),
      server_(new Listener(options.timing.acceptPause, this)) {
    clock_.start();
    // Every connection of the room is on one epoll set, watched by one
    // notifier: a chat line to 2000 members costs one wake-up per turn, and
    // a member costs no socket object, no notifiers and no read buffer.
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ >= 0) {
        pollNotifier_ = new QSocketNotifier(epoll_, QSocketNotifier::Read, this);
        connect(pollNotifier_, &QSocketNotifier::activated, this, &RoomServer::pollEvents);
    }
    server_->onDescriptor = [this](int fd) { accept(fd); };
    sweepTimer_.setInterval(std::min({options.timing.sweep, options.timing.keepAlive, options.timing.test}));
    connect(&sweepTimer_, &QTimer::timeout, this, &RoomServer::sweep);
    sweepTimer_.start();
    gameHost_ = std::make_unique<GameHostAdapter>(*this);
    games_ = std::make_unique<GameService>(roomKind, store, *gameHost_, options.timing.reconnectWait);
    profileTimer_.setInterval(options.timing.profileTick);
    connect(&profileTimer_, &QTimer::timeout, this, &RoomServer::publishProfiles);
    profileTimer_.start();
}

RoomServer::~RoomServer() {
    for (auto& [serial, client] : clients_) {
        if (client->fd >= 0) ::close(client->fd);
        budget_.used -= std::min(budget_.used, client->accounted);
    }
    delete pollNotifier_;
    if (epoll_ >= 0) ::close(epoll_);
}

std::uint64_t RoomServer::refusedConnections() const { return server_->refused(); }

bool RoomServer::listen(const QHostAddress& address, quint16 port, QString* error) {
    return server_->listen(address, port, error);
}

quint16 RoomServer::port() const { return server_->port(); }

void RoomServer::accept(int fd) {
    if (epoll_ < 0 || clients_.size() >= static_cast<std::size_t>(options_.limits.maxRoomConnections)) {
        ::close(fd);
        return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A modest kernel buffer: what a member does not read piles up where
    // the output cap can see it.
    int sendBuffer = options_.limits.sendBuffer;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    auto client = std::make_unique<Client>();
    Client& c = *client;
    c.fd = fd;
    c.serial = ++lastSerial_;
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0)
        c.address = QHostAddress(reinterpret_cast<const sockaddr*>(&peer)).toString().toStdString();
    c.connectedAt = c.lastReceive = c.lastRefill = clock_.elapsed();
    c.chatTokens = options_.limits.chatBurst;
    c.frameTokens = options_.limits.frameBurst;
    c.changeTokens = options_.limits.changeBurst;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.ptr = &c;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        ::close(fd);
        return;
    }
    clients_.emplace(c.serial, std::move(client));
}

void RoomServer::pollEvents() {
    epoll_event events[256];
    for (;;) {
        int n = ::epoll_wait(epoll_, events, 256, 0);
        if (n <= 0) return;
        // Output first: a member that has read makes progress before new
        // input adds to what waits. A client closed earlier in this batch is
        // still allocated (it is freed on a later turn) and has no socket.
        bool wrote = false;
        for (int i = 0; i < n; ++i) {
            Client& c = *static_cast<Client*>(events[i].data.ptr);
            if (c.fd >= 0 && (events[i].events & EPOLLOUT)) {
                writeMore(c);
                wrote = true;
            }
        }
        if (wrote) trimLog();
        for (int i = 0; i < n; ++i) {
            Client& c = *static_cast<Client*>(events[i].data.ptr);
            if (c.fd >= 0 && (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))) readFrom(c);
        }
        if (n < 256) return;
    }
}

void RoomServer::readFrom(Client& c) {
    std::size_t taken = 0;
    while (c.fd >= 0 && taken < kReadPerTurn) {
        ssize_t got = ::recv(c.fd, readBuffer_.data(), readBuffer_.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got <= 0) return peerClosed(c);
        taken += static_cast<std::size_t>(got);
        if (c.phase == Client::Phase::Closing) continue;  // a leaver's last bytes mean nothing
        c.lastReceive = clock_.elapsed();
        std::string_view bytes(readBuffer_.data(), static_cast<std::size_t>(got));
        if (c.phase == Client::Phase::Opener) {
            std::size_t take = std::min<std::size_t>(3 - c.opener.size(), bytes.size());
            c.opener.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (c.opener.size() < 3) continue;
            if (c.opener != "777") return drop(c, DropReason::BadOpener);
            c.phase = Client::Phase::Login;
        }
        c.reader.append(bytes);
        if (c.phase == Client::Phase::Verifying) {
            if (c.reader.buffered() > kMaxWaitingInput) return drop(c, DropReason::Oversized);
            continue;
        }
        if (!process(c)) return;
    }
}

void RoomServer::peerClosed(Client& c) {
    // The member closed the connection (or it broke).
    if (c.phase == Client::Phase::InRoom) removeMember(c, true);
    c.phase = Client::Phase::Closing;
    c.leaving = false;
    closeSocket(c);
    account(c);
    bury(c);
}

void RoomServer::closeSocket(Client& c) {
    if (c.fd < 0) return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
    ::close(c.fd);
    c.fd = -1;
    c.list.reset();
    c.pending.clear();
    c.pending.shrink_to_fit();
    c.firstFrame = c.frameOffset = c.queued = c.turnBytes = 0;
    c.waitingToWrite = false;
}

bool RoomServer::process(Client& c) {
    std::uint8_t type = 0;
    while (c.phase == Client::Phase::Login || c.phase == Client::Phase::InRoom) {
        switch (c.reader.next(type, c.payload)) {
        case protocol::FrameReader::Status::BadLength:
            drop(c, DropReason::Malformed);
            return false;
        case protocol::FrameReader::Status::NeedMore:
            if (c.reader.hasPendingHeader()) {
                // Judge a frame by its header: an unwanted or oversized frame
                // is refused before its payload is waited for.
                const protocol::FrameHeader& h = c.reader.pendingHeader();
                if (c.phase == Client::Phase::Login) {
                    if (h.type != protocol::to_server::kEnterRoom) return drop(c, DropReason::NotLoggedIn), false;
                    if (h.length > kLoginPayloadLimit) return drop(c, DropReason::Oversized), false;
                } else {
                    std::int32_t limit = payloadLimit(h.type);
                    if (limit < 0) return drop(c, DropReason::NotAllowed), false;
                    if (h.length > limit) return drop(c, DropReason::Oversized), false;
                }
            }
            return true;
        case protocol::FrameReader::Status::Frame:
            if (!handleFrame(c, type, c.payload)) return false;
            break;
        }
    }
    return c.phase != Client::Phase::Closing;
}

bool RoomServer::handleFrame(Client& c, std::uint8_t type, const std::string& payload) {
    if (c.phase == Client::Phase::Login) {
        if (type != protocol::to_server::kEnterRoom) return drop(c, DropReason::NotLoggedIn), false;
        if (payload.size() > static_cast<std::size_t>(kLoginPayloadLimit))
            return drop(c, DropReason::Oversized), false;
        startLogin(c, payload);
        return c.phase != Client::Phase::Closing;
    }
    std::int32_t limit = payloadLimit(type);
    if (limit < 0) return drop(c, DropReason::NotAllowed), false;
    if (payload.size() > static_cast<std::size_t>(limit)) return drop(c, DropReason::Oversized), false;

    // Rate limits: tokens refill with time; a member that spends more is flooding.
    qint64 now = clock_.elapsed();
    double seconds = static_cast<double>(now - c.lastRefill) / 1000.0;
    c.lastRefill = now;
    const Limits& l = options_.limits;
    c.frameTokens = std::min(l.frameBurst, c.frameTokens + seconds * l.framesPerSecond) - 1.0;
    c.chatTokens = std::min(l.chatBurst, c.chatTokens + seconds * l.chatPerSecond);
    c.changeTokens = std::min(l.changeBurst, c.changeTokens + seconds * l.changesPerSecond);
    if (type == protocol::to_server::kRoomChat || type == protocol::to_server::kToMember) c.chatTokens -= 1.0;
    if (type == protocol::to_server::kOwnStatus || type == protocol::to_server::kOwnProfile ||
        type == protocol::to_server::kOwnRecord)
        c.changeTokens -= 1.0;
    if (c.frameTokens < 0 || c.chatTokens < 0 || c.changeTokens < 0) return drop(c, DropReason::Flooding), false;

    protocol::FrameView view{type, payload};
    switch (type) {
    case protocol::to_server::kOwnStatus: return handleStatus(c, payload);
    case protocol::to_server::kOwnProfile: return handleProfile(c, payload);
    case protocol::to_server::kToMember: return handleToMember(c, payload);
    case protocol::to_server::kOwnRecord: return handleOwnRecord(c, payload);
    case protocol::to_server::kRoomChat: return handleChat(c, payload);
    case protocol::to_server::kTestAnswer:
        // The answer only feeds the silence clock; a member that tests us gets
        // the same answer the lobby gives.
        if (payload == "TEST") send(c, frameBytes(protocol::TestAnswer{}));
        return c.phase == Client::Phase::InRoom;
    case protocol::to_server::kGameListRequest: {
        protocol::GameListRequest request;
        if (!protocol::decode(view, request)) return drop(c, DropReason::Malformed), false;
        games_->listGames(c.member.number);
        return c.phase == Client::Phase::InRoom;
    }
    case protocol::to_server::kRegisterGame: {
        protocol::RegisterGame game;
        if (!protocol::decode(view, game)) return drop(c, DropReason::Malformed), false;
        games_->registerGame(c.member.number, game);
        return c.phase == Client::Phase::InRoom;
    }
    case protocol::to_server::kGameTraffic: {
        protocol::GameTraffic traffic;
        if (!protocol::decode(view, traffic)) return drop(c, DropReason::Malformed), false;
        games_->traffic(c.member.number, traffic);
        return c.phase == Client::Phase::InRoom;
    }
    case protocol::to_server::kLeaveRoom:
        leave(c);
        return false;
    default: {
        // Administrator requests: only from a member with the administrator
        // flag; anyone else's is logged and the connection dropped.
        if (!c.member.admin) {
            if (admin_) admin_->refuse(c.member, type);
            return drop(c, DropReason::NotAllowed), false;
        }
        if (!admin_) return true;
        std::uint64_t serial = c.serial;
        admin_->handle(c.member, type, payload, [this, serial](const QByteArray& frame) {
            auto it = clients_.find(serial);
            if (it != clients_.end() && it->second->phase == Client::Phase::InRoom) send(*it->second, frame);
        });
        return c.phase == Client::Phase::InRoom;
    }
    }
}

void RoomServer::startLogin(Client& c, const std::string& payload) {
    protocol::EnterRoom login;
    if (!protocol::decode(protocol::FrameView{protocol::to_server::kEnterRoom, payload}, login))
        return drop(c, DropReason::Malformed);
    c.phase = Client::Phase::Verifying;
    // The check is called off when the connection goes before it is done.
    c.authContext = std::make_unique<QObject>();
    std::uint64_t serial = c.serial;
    std::int32_t claimed = login.member;
    auth_.check(c.authContext.get(), c.address, std::string(protocol::trimmed(login.id)),
                std::string(protocol::trimmed(login.password)),
                [this, serial, claimed](AuthStatus status, std::optional<Member> member) {
                    auto it = clients_.find(serial);
                    if (it == clients_.end()) return;
                    Client& c = *it->second;
                    if (c.phase != Client::Phase::Verifying) return;
                    if (status != AuthStatus::Ok || member->number != claimed) {
                        std::fprintf(stderr, "clubd: room %d login refused: %s\n", roomKind_,
                                     status != AuthStatus::Ok ? describe(status) : "member number mismatch");
                        return drop(c, DropReason::LoginRefused);
                    }
                    enter(c, *member);
                });
}

void RoomServer::refreshRecord(Client& c) {
    const Member& m = c.member;
    protocol::MemberRecord& r = c.record;
    r.number = m.number;
    r.name = protocol::truncateToWidth(m.name, kNameWidth);
    r.goRank = m.go.rank;
    r.goRecord = protocol::formatWinsLosses({m.go.wins, m.go.losses});
    r.goRating = m.go.rating;
    r.shogiRank = m.shogi.rank;
    r.shogiRecord = protocol::formatWinsLosses({m.shogi.wins, m.shogi.losses});
    r.shogiRating = m.shogi.rating;
    r.introduction = protocol::truncateToWidth(m.introduction, kIntroductionWidth);
    if (c.index != kNoIndex) rosterSet(c.index, protocol::encodeMemberRecord(r));
}

std::string& RoomServer::writableChunk(std::size_t chunk) {
    std::shared_ptr<RosterChunk>& p = roster_[chunk];
    // A member list on its way out holds this chunk: it keeps the old bytes.
    if (p.use_count() > 1) {
        auto copy = std::make_shared<RosterChunk>();
        copy->bytes.reserve(kChunkRecords * protocol::kMemberRecordSize);
        copy->bytes = p->bytes;
        p = std::move(copy);
    }
    return p->bytes;
}

void RoomServer::rosterAppend(const std::string& record) {
    std::size_t index = members_.size() - 1;
    std::size_t chunk = index / kChunkRecords;
    if (chunk == roster_.size()) {
        auto fresh = std::make_shared<RosterChunk>();
        fresh->bytes.reserve(kChunkRecords * protocol::kMemberRecordSize);
        roster_.push_back(std::move(fresh));
    }
    writableChunk(chunk).append(record);
}

void RoomServer::rosterSet(std::size_t index, const std::string& record) {
    writableChunk(index / kChunkRecords)
        .replace((index % kChunkRecords) * protocol::kMemberRecordSize, protocol::kMemberRecordSize, record);
}

void RoomServer::rosterRemove(std::size_t index) {
    // The last record moves into the place of the removed one, as in members_.
    std::size_t last = members_.size();  // members_ is already one shorter
    std::size_t lastChunk = last / kChunkRecords;
    std::size_t lastAt = (last % kChunkRecords) * protocol::kMemberRecordSize;
    if (index != last) {
        std::string record = roster_[lastChunk]->bytes.substr(lastAt, protocol::kMemberRecordSize);
        rosterSet(index, record);
    }
    if (lastAt == 0) {
        roster_.pop_back();
    } else {
        writableChunk(lastChunk).resize(lastAt);
    }
}

void RoomServer::enter(Client& c, const Member& member) {
    c.member = member;
    c.record.status = protocol::kStatusWishing;
    bool replacing = false;
    auto existing = byNumber_.find(member.number);
    if (existing != byNumber_.end()) {
        // The member entered again (a reconnect while the old connection still
        // looks alive): the new connection takes over the row; the others see
        // neither an exit nor a second entry.
        Client& old = *existing->second;
        c.record.status = old.record.status;
        removeMember(old, false);
        drop(old, DropReason::Replaced);
        replacing = true;
    }
    refreshRecord(c);
    c.phase = Client::Phase::InRoom;
    c.lastReceive = clock_.elapsed();
    c.index = members_.size();
    members_.push_back(&c);
    byNumber_[member.number] = &c;
    rosterAppend(protocol::encodeMemberRecord(c.record));
    c.authContext.reset();

    // The member list: everybody else, then the member's own record (the
    // newest, last in the roster), then its number. It goes out from the
    // roster's chunks as the socket takes it; what happens meanwhile follows it.
    auto list = std::make_unique<ListStream>();
    std::size_t count = members_.size();
    list->recordBytes = count * protocol::kMemberRecordSize;
    protocol::appendFrameHeader(list->header, protocol::from_server::kMemberList,
                                static_cast<std::int32_t>(list->recordBytes + 4));
    protocol::ByteWriter(list->tail).i32(member.number);
    list->chunks.assign(roster_.begin(), roster_.end());
    c.list = std::move(list);
    markDirty(c);
    if (!replacing) broadcast(frameBytes(protocol::MemberEntered{c.record}), &c);
    if (c.phase == Client::Phase::InRoom) games_->memberEntered(member.number);
    if (c.phase == Client::Phase::InRoom) process(c);
}

bool RoomServer::handleStatus(Client& c, const std::string& payload) {
    protocol::OwnStatus status;
    if (!protocol::decode(protocol::FrameView{protocol::to_server::kOwnStatus, payload}, status))
        return drop(c, DropReason::Malformed), false;
    if (status.status < protocol::kStatusRefusing || status.status > protocol::kStatusWatching)
        return drop(c, DropReason::NotAllowed), false;
    c.record.status = status.status;
    refreshRecord(c);
    broadcast(frameBytes(protocol::StatusChanged{c.member.number, status.status}));
    return c.phase == Client::Phase::InRoom;
}

bool RoomServer::handleProfile(Client& c, const std::string& payload) {
    protocol::OwnProfile profile;
    if (!protocol::decode(protocol::FrameView{protocol::to_server::kOwnProfile, payload}, profile))
        return drop(c, DropReason::Malformed), false;
    // Stored and broadcast at the next tick; a later change before it replaces this one.
    pendingProfiles_[c.member.number] =
        protocol::truncateToWidth(cleanIntroduction(profile.text), kIntroductionWidth);
    return true;
}

void RoomServer::publishProfiles() {
    if (pendingProfiles_.empty()) return;
    std::unordered_map<std::int32_t, std::string> pending;
    pending.swap(pendingProfiles_);
    for (auto& [number, text] : pending) {
        // Broadcast (acknowledged) only once it is on disk.
        writer_.submit(
            this, [number = number, text = text](MemberStore& db) { return db.setIntroduction(number, text); },
            [this, number = number, text = text](StoreStatus status) {
                auto it = byNumber_.find(number);
                Client* c = it != byNumber_.end() ? it->second : nullptr;
                if (status != StoreStatus::Ok) {
                    std::fprintf(stderr, "clubd: the introduction of member %d was not stored: %s\n", number,
                                 describe(status));
                    if (c) notify(*c, "自己紹介を保存できませんでした。しばらくしてからもう一度お試しください。");
                    return;
                }
                if (!c) return;
                c->member.introduction = text;
                refreshRecord(*c);
                broadcast(frameBytes(protocol::MemberChanged{c->record}));
            });
    }
}

void RoomServer::notify(Client& c, const std::string& text) {
    protocol::FromMember notice;
    notice.sender = 0;
    notice.time = oleNow();
    notice.message.subtype = protocol::member_subtype::kNotice;
    notice.message.text = text;
    send(c, frameBytes(notice));
}

bool RoomServer::handleToMember(Client& c, const std::string& payload) {
    protocol::ToMember message;
    protocol::DecodeResult decoded = protocol::decode(protocol::FrameView{protocol::to_server::kToMember, payload}, message);
    // The codec refuses subtypes a lobby never sends (the server's notices among them).
    if (decoded.status == protocol::DecodeStatus::BadValue) return drop(c, DropReason::NotAllowed), false;
    if (!decoded) return drop(c, DropReason::Malformed), false;
    switch (message.message.subtype) {
    case protocol::member_subtype::kFile: break;
    case protocol::member_subtype::kChallenge:
    case protocol::member_subtype::kConditions:
    case protocol::member_subtype::kDecline:
    case protocol::member_subtype::kAccept:
    case protocol::member_subtype::kWhisper:
        if (payload.size() > kMaxMessagePayload) return drop(c, DropReason::Oversized), false;
        break;
    default:
        // Notices (254) come from the server only.
        return drop(c, DropReason::NotAllowed), false;
    }
    auto target = byNumber_.find(message.target);
    // A message for someone who has left, or for oneself, goes nowhere.
    if (target == byNumber_.end() || target->second == &c) return true;
    if (message.message.subtype == protocol::member_subtype::kWhisper)
        message.message.text = withoutControls(std::move(message.message.text));
    // The sender is the connection's member, whatever the frame may claim.
    protocol::FromMember out{c.member.number, oleNow(), std::move(message.message)};
    QByteArray bytes = frameBytes(out);
    // A message goes only where it fits: into half the target's output cap and
    // into the server's budget. What does not fit is refused to its sender;
    // nobody can push another member out by sending it more than it reads.
    Client& to = *target->second;
    std::size_t size = static_cast<std::size_t>(bytes.size());
    bool fits = backlog(to) + size <= options_.limits.outputCap / 2 &&
                (budget_.limit == 0 || budget_.used + size <= budget_.limit);
    if (!fits) {
        ++refusedMessages_;
        notify(c, "相手が受信中のため送信できませんでした。しばらくしてからもう一度お試しください。");
        return c.phase == Client::Phase::InRoom;
    }
    send(to, bytes);
    return c.phase == Client::Phase::InRoom;
}

bool RoomServer::handleOwnRecord(Client& c, const std::string& payload) {
    protocol::OwnRecord own;
    if (!protocol::decode(protocol::FrameView{protocol::to_server::kOwnRecord, payload}, own))
        return drop(c, DropReason::Malformed), false;
    if (own.record.number != c.member.number) return drop(c, DropReason::NotAllowed), false;
    // The record is the lobby's claim about its last game, never stored as
    // sent: standings change only by the results the game service books.
    games_->ownRecord(c.member.number, own.record);
    return c.phase == Client::Phase::InRoom;
}

bool RoomServer::handleChat(Client& c, const std::string& payload) {
    protocol::RoomChatLine chat;
    if (!protocol::decode(protocol::FrameView{protocol::to_server::kRoomChat, payload}, chat))
        return drop(c, DropReason::Malformed), false;
    chat.line = withoutControls(std::move(chat.line));
    // A member speaks only as itself: the line starts with its own name.
    std::string prefix = c.record.name + " >";
    if (!startsWith(chat.line, prefix)) return drop(c, DropReason::NotAllowed), false;
    if (protocol::trimmed(std::string_view(chat.line).substr(prefix.size())).empty()) return true;
    broadcast(frameBytes(protocol::RoomChat{c.member.number, oleNow(), std::move(chat.line)}));
    return c.phase == Client::Phase::InRoom;
}

void RoomServer::leave(Client& c) {
    removeMember(c, true);
    // Whatever is still queued for the member goes out before the close.
    c.leaving = true;
    c.leftAt = clock_.elapsed();
    c.phase = Client::Phase::Closing;
    writeOut(c);
    if (c.fd >= 0 && !c.hasOutput()) {
        closeSocket(c);
        bury(c);
    }
}

void RoomServer::markDirty(Client& c) {
    if (!c.dirty) {
        c.dirty = true;
        dirty_.push_back(&c);
    }
    if (!flushQueued_) {
        flushQueued_ = true;
        QTimer::singleShot(0, this, &RoomServer::flushAll);
    }
}

bool RoomServer::queue(Client& c, const QByteArray& frame) {
    if (c.phase == Client::Phase::Closing || c.fd < 0) return true;
    c.pending.push_back(Pending{frame, 0, 0, false});
    std::size_t size = static_cast<std::size_t>(frame.size());
    return queued(c, size + kQueueEntryCost, size);
}

bool RoomServer::queueBroadcast(Client& c, std::uint64_t seq) {
    if (c.phase == Client::Phase::Closing || c.fd < 0) return true;
    std::size_t size = static_cast<std::size_t>(log_[seq - logBase_].size());
    std::size_t cost = size;
    if (c.firstFrame < c.pending.size() && c.pending.back().run && c.pending.back().to == seq) {
        ++c.pending.back().to;
    } else {
        c.pending.push_back(Pending{QByteArray(), seq, seq + 1, true});
        cost += kQueueEntryCost;
    }
    return queued(c, cost, size);
}

bool RoomServer::queued(Client& c, std::size_t cost, std::size_t bytes) {
    // Frames wait in the member's queue until the end of this turn of the
    // event loop; then each member gets all of them in one write. Under load
    // many chat lines fall into one turn and cost one system call per member.
    c.queued += cost;
    c.turnBytes += bytes;
    account(c);
    markDirty(c);
    // A big turn (a burst of frames) goes out early; what the member has not
    // taken is what counts against the cap.
    if (c.turnBytes >= kEarlyFlush || c.queued > options_.limits.outputCap) return flush(c);
    return true;
}

void RoomServer::trimLog() {
    // Broadcast frames go once every member's queue is past them.
    if (log_.empty()) return;
    std::uint64_t keep = logBase_ + log_.size();
    for (auto& [serial, client] : clients_) {
        const Client& c = *client;
        for (std::size_t i = c.firstFrame; i < c.pending.size(); ++i)
            if (c.pending[i].run) {
                keep = std::min(keep, c.pending[i].from);
                break;
            }
    }
    while (logBase_ < keep) {
        log_.pop_front();
        ++logBase_;
    }
}

bool RoomServer::flush(Client& c) {
    c.turnBytes = 0;
    if (c.phase == Client::Phase::Closing && c.index == kNoIndex && !c.leaving) return true;
    // While the kernel holds back, the socket says when it can take more;
    // before the member is found over its cap, the kernel is asked once more.
    if (!c.waitingToWrite || c.queued > options_.limits.outputCap) writeOut(c);
    return c.queued <= options_.limits.outputCap;
}

bool RoomServer::writeOut(Client& c) {
    // Straight from the shared frames (and the roster's chunks) to the kernel,
    // many pieces in one call; only our references wait, never a copy.
    bool progress = false;
    while (c.fd >= 0 && c.hasOutput()) {
        iovec pieces[kMaxWriteSegments];
        int n = 0;
        if (c.list) n = c.list->pieces(pieces, kMaxWriteSegments);
        auto piece = [&](const QByteArray& f, std::size_t skip) {
            pieces[n].iov_base = const_cast<char*>(f.constData()) + skip;
            pieces[n].iov_len = static_cast<std::size_t>(f.size()) - skip;
            ++n;
        };
        for (std::size_t i = c.firstFrame; i < c.pending.size() && n < kMaxWriteSegments; ++i) {
            const Pending& e = c.pending[i];
            if (!e.run) {
                piece(e.frame, i == c.firstFrame ? c.frameOffset : 0);
                continue;
            }
            for (std::uint64_t seq = e.from; seq < e.to && n < kMaxWriteSegments; ++seq)
                piece(log_[seq - logBase_], i == c.firstFrame && seq == e.from ? c.frameOffset : 0);
        }
        std::size_t offered = 0;
        for (int i = 0; i < n; ++i) offered += pieces[i].iov_len;
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = static_cast<std::size_t>(n);
        ssize_t sent = ::sendmsg(c.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // A broken connection: nothing more goes out; reading finds the break.
            c.list.reset();
            c.pending.clear();
            c.firstFrame = c.frameOffset = c.queued = 0;
            break;
        }
        std::size_t taken = sent > 0 ? static_cast<std::size_t>(sent) : 0;
        if (taken > 0) progress = true;
        if (c.list) {
            std::size_t step = std::min(c.list->size() - c.list->sent, taken);
            c.list->sent += step;
            taken -= step;
            if (c.list->sent == c.list->size()) c.list.reset();
        }
        while (taken > 0) {
            Pending& e = c.pending[c.firstFrame];
            const QByteArray& f = e.run ? log_[e.from - logBase_] : e.frame;
            std::size_t rest = static_cast<std::size_t>(f.size()) - c.frameOffset;
            if (taken < rest) {
                c.frameOffset += taken;
                c.queued -= taken;
                break;
            }
            taken -= rest;
            c.queued -= rest;
            c.frameOffset = 0;
            if (e.run && ++e.from < e.to) continue;
            c.queued -= kQueueEntryCost;
            e.frame = QByteArray();  // our reference goes at once
            ++c.firstFrame;
        }
        if (c.firstFrame == c.pending.size()) {
            c.pending.clear();
            c.firstFrame = 0;
            if (c.pending.capacity() > 64) c.pending.shrink_to_fit();
        } else if (c.firstFrame > 1024 && c.firstFrame * 2 > c.pending.size()) {
            c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<std::ptrdiff_t>(c.firstFrame));
            c.firstFrame = 0;
        }
        // The kernel took less than offered: it is full.
        if (sent < 0 || static_cast<std::size_t>(sent) < offered) break;
    }
    if (c.fd >= 0 && c.hasOutput()) {
        if (!c.waitingToWrite) c.stalledSince = clock_.elapsed();
        else if (progress) c.stalledSince = clock_.elapsed();
        watchWrites(c, true);
    } else {
        c.stalledSince = -1;
        watchWrites(c, false);
    }
    account(c);
    return progress;
}

void RoomServer::watchWrites(Client& c, bool on) {
    if (c.waitingToWrite == on || c.fd < 0) return;
    c.waitingToWrite = on;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | (on ? EPOLLOUT : 0u);
    ev.data.ptr = &c;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
}

void RoomServer::writeMore(Client& c) {
    // The socket can take more: progress restarts the stall clock.
    writeOut(c);
    if (c.leaving && c.fd >= 0 && !c.hasOutput()) {
        closeSocket(c);
        bury(c);
    }
}

std::size_t RoomServer::backlog(const Client& c) const {
    if (c.phase == Client::Phase::Closing && !c.leaving) return 0;
    return c.queued;
}

void RoomServer::account(Client& c) {
    std::size_t now = backlog(c);
    budget_.used = budget_.used - std::min(budget_.used, c.accounted) + now;
    c.accounted = now;
    budget_.peak = std::max(budget_.peak, budget_.used);
}

void RoomServer::enforceBudget() {
    if (enforcing_ || budget_.limit == 0 || budget_.used <= budget_.limit) return;
    enforcing_ = true;
    // The frames batched for this turn go out now: what the kernel takes no
    // longer counts, and who does not read shows.
    flushDirty();
    // Only members whose kernel buffers are full (they are not reading) can be
    // dropped; the one that has taken nothing for longest goes first, and the
    // one holding most among equals. A member that reads keeps making progress.
    // Those held back are asked once more: one that has read since makes
    // progress now, even if the socket has not said so yet.
    std::vector<Client*> candidates;
    for (auto& [serial, client] : clients_)
        if (client->phase != Client::Phase::Closing && client->stalledSince >= 0) {
            writeOut(*client);
            if (client->stalledSince >= 0) candidates.push_back(client.get());
        }
    std::sort(candidates.begin(), candidates.end(), [](const Client* a, const Client* b) {
        if (a->stalledSince != b->stalledSince) return a->stalledSince < b->stalledSince;
        return a->accounted > b->accounted;
    });
    for (Client* c : candidates) {
        if (budget_.used <= budget_.limit) break;
        drop(*c, DropReason::OverBudget);
    }
    enforcing_ = false;
}

void RoomServer::flushAll() {
    flushQueued_ = false;
    flushDirty();
    enforceBudget();
    trimLog();
}

void RoomServer::flushDirty() {
    std::vector<Client*> dirty;
    dirty.swap(dirty_);
    std::vector<Client*> slow;
    for (Client* c : dirty) {
        c->dirty = false;
        if (!flush(*c)) slow.push_back(c);
    }
    for (Client* c : slow) drop(*c, DropReason::SlowReader);
}

void RoomServer::send(Client& c, const QByteArray& frame) {
    if (!queue(c, frame)) drop(c, DropReason::SlowReader);
    enforceBudget();
}

void RoomServer::broadcast(const QByteArray& frame, const Client* except) {
    // One encoding, the same bytes for everybody: the frame goes into the
    // room's log once, and each member's queue refers to it. Slow readers are
    // dropped after the loop, since dropping changes the member list.
    std::uint64_t seq = logBase_ + log_.size();
    log_.push_back(frame);
    std::vector<Client*> slow;
    for (Client* m : members_)
        if (m != except && !queueBroadcast(*m, seq)) slow.push_back(m);
    // Nobody to hear it (an empty room): the frame does not wait for the next turn.
    if (members_.empty() || (members_.size() == 1 && members_.front() == except)) {
        log_.pop_back();
    }
    for (Client* m : slow) drop(*m, DropReason::SlowReader);
    // Checked after every frame, not once a turn: one turn may read many frames.
    enforceBudget();
}

void RoomServer::removeMember(Client& c, bool announce) {
    if (c.index == kNoIndex) return;
    Client* last = members_.back();
    members_[c.index] = last;
    last->index = c.index;
    members_.pop_back();
    rosterRemove(c.index);
    c.index = kNoIndex;
    auto it = byNumber_.find(c.member.number);
    if (it != byNumber_.end() && it->second == &c) byNumber_.erase(it);
    if (announce) {
        broadcast(frameBytes(protocol::MemberLeft{c.member.number}));
        games_->memberLeft(c.member.number);
    }
}

void RoomServer::drop(Client& c, DropReason reason) {
    if (c.phase == Client::Phase::Closing) return;
    ++drops_[static_cast<int>(reason)];
    if (reason == DropReason::SlowReader)
        std::fprintf(stderr, "clubd: room %d dropped a connection of member %d: %s (%zu bytes waiting, limit %zu)\n",
                     roomKind_, c.member.number, describe(reason), c.queued, options_.limits.outputCap);
    else
        std::fprintf(stderr, "clubd: room %d dropped a connection of member %d: %s\n", roomKind_, c.member.number,
                     describe(reason));
    c.phase = Client::Phase::Closing;
    closeSocket(c);
    account(c);
    bury(c);
    // The exit is announced last: announcing may find more slow readers, whose
    // drops then run here again, each one finished before the next.
    removeMember(c, reason != DropReason::Replaced);
}

void RoomServer::bury(Client& c) {
    // Freed later, never while one of its handlers may still be on the stack.
    dead_.push_back(&c);
    if (!reapQueued_) {
        reapQueued_ = true;
        QTimer::singleShot(0, this, &RoomServer::reap);
    }
}

void RoomServer::reap() {
    reapQueued_ = false;
    // Nothing more is written for the dead.
    if (!dead_.empty() && !dirty_.empty()) {
        std::unordered_set<Client*> gone(dead_.begin(), dead_.end());
        dirty_.erase(std::remove_if(dirty_.begin(), dirty_.end(), [&](Client* c) { return gone.count(c) != 0; }),
                     dirty_.end());
    }
    std::vector<Client*> dead;
    dead.swap(dead_);
    for (Client* c : dead) {
        budget_.used -= std::min(budget_.used, c->accounted);
        c->accounted = 0;
        closeSocket(*c);
        clients_.erase(c->serial);
    }
}

void RoomServer::sweep() {
    qint64 now = clock_.elapsed();
    const Timing& t = options_.timing;
    std::vector<std::pair<Client*, DropReason>> expired;
    std::vector<Client*> gone;
    for (auto& [serial, client] : clients_) {
        Client& c = *client;
        if (c.phase == Client::Phase::Closing) {
            // A member that left and does not take its last frames is not waited for forever.
            if (c.leaving && c.fd >= 0 && now - c.leftAt > t.silenceLimit.count()) gone.push_back(&c);
            continue;
        }
        if (c.phase != Client::Phase::InRoom) {
            if (now - c.connectedAt > t.loginLimit.count()) expired.emplace_back(&c, DropReason::LoginTimeout);
        } else if (now - c.lastReceive > t.silenceLimit.count()) {
            expired.emplace_back(&c, DropReason::Silent);
        }
    }
    for (Client* c : gone) {
        c->leaving = false;
        closeSocket(*c);
        account(*c);
        bury(*c);
    }
    for (auto& [c, reason] : expired) drop(*c, reason);
    games_->tick();
    if (now - lastKeepAlive_ >= t.keepAlive.count()) {
        lastKeepAlive_ = now;
        broadcast(frameBytes(protocol::KeepAlive{}));
    }
    if (now - lastTest_ >= t.test.count()) {
        lastTest_ = now;
        broadcast(frameBytes(protocol::TestRequest{"TEST"}));
    }
}

void RoomServer::closeAll() {
    for (Client* m : std::vector<Client*>(members_)) removeMember(*m, false);
    for (auto& [serial, client] : clients_) {
        Client& c = *client;
        // What is queued goes out as far as the kernel takes it; then the connection closes.
        if (c.phase != Client::Phase::Closing || c.leaving) writeOut(c);
        c.phase = Client::Phase::Closing;
        c.leaving = false;
        closeSocket(c);
        account(c);
    }
}

}  // namespace club
