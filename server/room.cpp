#include "server/room.h"

#include <QDateTime>
#include <QPointer>
#include <QTcpSocket>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <unordered_set>
#include <sys/socket.h>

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
constexpr qint64 kReadChunk = 64 * 1024;
constexpr std::size_t kEarlyFlush = 256 * 1024;             // queued bytes that are written without waiting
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

struct RoomServer::Client {
    enum class Phase { Opener, Login, Verifying, InRoom, Closing };

    QTcpSocket* socket = nullptr;
    Phase phase = Phase::Opener;
    std::string opener;
    protocol::FrameReader reader{kMaxFilePayload};
    std::string payload;
    qint64 connectedAt = 0;
    qint64 lastReceive = 0;
    Member member;
    protocol::MemberRecord record;
    QByteArray encoded;  // the record's 652 bytes, kept for member lists
    std::size_t index = kNoIndex;
    double chatTokens = 0;
    double frameTokens = 0;
    double changeTokens = 0;
    qint64 lastRefill = 0;
    bool leaving = false;        // left with type 254: queued output still goes out
    QByteArray out;              // frames of this turn, written by flushAll
    std::size_t accounted = 0;   // this client's share of the output budget
    qint64 stalledSince = -1;    // since when the kernel holds back bytes for it (-1: it does not)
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
    server_->onConnection = [this](QTcpSocket* socket) { accept(socket); };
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
    for (auto& [socket, client] : clients_) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        budget_.used -= std::min(budget_.used, client->accounted);
    }
}

std::uint64_t RoomServer::refusedConnections() const { return server_->refused(); }

bool RoomServer::listen(const QHostAddress& address, quint16 port, QString* error) {
    return server_->listen(address, port, error);
}

quint16 RoomServer::port() const { return server_->port(); }

void RoomServer::accept(QTcpSocket* socket) {
    if (clients_.size() >= static_cast<std::size_t>(options_.limits.maxRoomConnections)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setParent(this);
    socket->setReadBufferSize(kReadChunk * 4);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A modest kernel buffer: what a member does not read piles up where
    // the output cap can see it.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 256 * 1024);
    auto client = std::make_unique<Client>();
    Client& c = *client;
    c.socket = socket;
    c.connectedAt = c.lastReceive = c.lastRefill = clock_.elapsed();
    c.chatTokens = options_.limits.chatBurst;
    c.frameTokens = options_.limits.frameBurst;
    c.changeTokens = options_.limits.changeBurst;
    clients_.emplace(socket, std::move(client));
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() {
        auto it = clients_.find(socket);
        if (it != clients_.end()) readFrom(*it->second);
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket]() {
        auto it = clients_.find(socket);
        if (it == clients_.end()) return;
        Client& c = *it->second;
        // Progress: the stall clock starts again, or stops when all is out.
        c.stalledSince = c.socket->bytesToWrite() > 0 ? clock_.elapsed() : -1;
        account(c);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
        auto it = clients_.find(socket);
        if (it == clients_.end()) return;
        Client& gone = *it->second;
        if (gone.phase == Client::Phase::InRoom) removeMember(gone, true);
        gone.phase = Client::Phase::Closing;
        bury(gone);
    });
    if (socket->bytesAvailable() > 0) readFrom(c);
}

void RoomServer::readFrom(Client& c) {
    while (c.phase != Client::Phase::Closing && c.socket->bytesAvailable() > 0) {
        QByteArray chunk = c.socket->read(kReadChunk);
        if (chunk.isEmpty()) break;
        c.lastReceive = clock_.elapsed();
        std::string_view bytes(chunk.constData(), static_cast<std::size_t>(chunk.size()));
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
        QPointer<QTcpSocket> socket = c.socket;
        admin_->handle(c.member, type, payload, [this, socket](const QByteArray& frame) {
            auto it = socket ? clients_.find(socket) : clients_.end();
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
    QTcpSocket* socket = c.socket;
    std::int32_t claimed = login.member;
    auth_.check(socket, socket->peerAddress().toString().toStdString(), std::string(protocol::trimmed(login.id)),
                std::string(protocol::trimmed(login.password)),
                [this, socket, claimed](AuthStatus status, std::optional<Member> member) {
                    auto it = clients_.find(socket);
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
    c.encoded = QByteArray::fromStdString(protocol::encodeMemberRecord(r));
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

    // The member list: everybody else, then the member's own record, then its number.
    qsizetype count = static_cast<qsizetype>(members_.size());
    qint64 length = count * static_cast<qsizetype>(protocol::kMemberRecordSize) + 4;
    QByteArray list;
    list.reserve(static_cast<qsizetype>(protocol::kFrameHeaderSize + length));
    std::string header;
    protocol::appendFrameHeader(header, protocol::from_server::kMemberList, static_cast<std::int32_t>(length));
    std::string number;
    protocol::ByteWriter(number).i32(member.number);
    list.append(header.data(), static_cast<qsizetype>(header.size()));
    for (const Client* other : members_)
        if (other != &c) list.append(other->encoded);
    list.append(c.encoded);
    list.append(number.data(), static_cast<qsizetype>(number.size()));
    send(c, list);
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
    flush(c);
    c.phase = Client::Phase::Closing;
    c.socket->disconnectFromHost();
}

bool RoomServer::queue(Client& c, const QByteArray& frame) {
    if (c.phase == Client::Phase::Closing) return true;
    // Frames wait in the member's queue until the end of this turn of the
    // event loop; then each member gets all of them in one write. Under load
    // many chat lines fall into one turn and cost one system call per member.
    if (c.out.isEmpty()) dirty_.push_back(&c);
    c.out.append(frame);
    account(c);
    if (!flushQueued_) {
        flushQueued_ = true;
        QTimer::singleShot(0, this, &RoomServer::flushAll);
    }
    // A big turn (a member list, a burst of frames) goes out early; what the
    // member has not taken from earlier writes is what counts against the cap.
    if (static_cast<std::size_t>(c.out.size()) >= kEarlyFlush) return flush(c);
    return static_cast<std::size_t>(c.socket->bytesToWrite()) <= options_.limits.outputCap;
}

bool RoomServer::flush(Client& c) {
    if (c.out.isEmpty()) return true;
    QByteArray bytes;
    bytes.swap(c.out);
    if (c.phase == Client::Phase::Closing && c.index == kNoIndex && !c.leaving) return true;
    qsizetype sent = 0;
    if (c.socket->bytesToWrite() == 0) {
        // Nothing queued in the socket: hand the bytes to the kernel at once,
        // without a copy. Only what the kernel does not take goes into the
        // socket's buffer (in order), to leave when it becomes writable; errors
        // are left for the socket to find on that write.
        ssize_t n = ::send(static_cast<int>(c.socket->socketDescriptor()), bytes.constData(),
                           static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent = static_cast<qsizetype>(n);
        if (sent == bytes.size()) {
            account(c);
            return true;
        }
    }
    if (c.socket->bytesToWrite() == 0) c.stalledSince = clock_.elapsed();
    c.socket->write(bytes.constData() + sent, bytes.size() - sent);
    account(c);
    return static_cast<std::size_t>(c.socket->bytesToWrite()) <= options_.limits.outputCap;
}

std::size_t RoomServer::backlog(const Client& c) const {
    if (c.phase == Client::Phase::Closing && !c.leaving) return 0;
    return static_cast<std::size_t>(c.out.size()) + static_cast<std::size_t>(std::max<qint64>(0, c.socket->bytesToWrite()));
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
    std::vector<Client*> candidates;
    for (auto& [socket, client] : clients_)
        if (client->phase != Client::Phase::Closing && client->stalledSince >= 0) candidates.push_back(client.get());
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
}

void RoomServer::flushDirty() {
    std::vector<Client*> dirty;
    dirty.swap(dirty_);
    std::vector<Client*> slow;
    for (Client* c : dirty)
        if (!flush(*c)) slow.push_back(c);
    for (Client* c : slow) drop(*c, DropReason::SlowReader);
}

void RoomServer::send(Client& c, const QByteArray& frame) {
    if (!queue(c, frame)) drop(c, DropReason::SlowReader);
    enforceBudget();
}

void RoomServer::broadcast(const QByteArray& frame, const Client* except) {
    // One encoding, the same bytes for everybody. Slow readers are dropped
    // after the loop, since dropping changes the member list.
    std::vector<Client*> slow;
    for (Client* m : members_)
        if (m != except && !queue(*m, frame)) slow.push_back(m);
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
    std::fprintf(stderr, "clubd: room %d dropped a connection of member %d: %s\n", roomKind_, c.member.number,
                 describe(reason));
    c.phase = Client::Phase::Closing;
    c.out.clear();
    QObject::disconnect(c.socket, nullptr, this, nullptr);
    c.socket->abort();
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
        QTcpSocket* socket = c->socket;
        QObject::disconnect(socket, nullptr, this, nullptr);
        clients_.erase(socket);
        socket->deleteLater();
    }
}

void RoomServer::sweep() {
    qint64 now = clock_.elapsed();
    const Timing& t = options_.timing;
    std::vector<std::pair<Client*, DropReason>> expired;
    for (auto& [socket, client] : clients_) {
        Client& c = *client;
        if (c.phase == Client::Phase::Closing) continue;
        if (c.phase != Client::Phase::InRoom) {
            if (now - c.connectedAt > t.loginLimit.count()) expired.emplace_back(&c, DropReason::LoginTimeout);
        } else if (now - c.lastReceive > t.silenceLimit.count()) {
            expired.emplace_back(&c, DropReason::Silent);
        }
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
    for (auto& [socket, client] : clients_) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        client->phase = Client::Phase::Closing;
        socket->disconnectFromHost();
    }
}

}  // namespace club
