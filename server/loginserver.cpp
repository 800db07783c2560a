/*
 * Accepts login connections, collects a request that has no terminator and answers it with a
 * single reply before closing. Each Session owns its socket and is counted in sessions_,
 * perAddress_ and order_ until forget releases it; when the global cap is reached, makeRoom evicts
 * the oldest connection that has sent nothing. The settle timer hands the request to handle once
 * the client falls quiet. Member logins go to the Authenticator; guest registrations are checked,
 * limited per address, then done in three asynchronous steps (reserve the row, derive the hash on
 * the KdfWorker, store it) before the reply carries the number and a secret.
 */
#include "server/loginserver.h"

#include <QPointer>
#include <QRandomGenerator>
#include <memory>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "server/admin.h"
#include "server/listener.h"
#include "shared/protocol/login.h"
#include "shared/records/rank.h"
#include "shared/text/sjis.h"

namespace club {

namespace {

// A rank code is one or two digits without a leading zero followed by 'd' or 'k'. Example: "12k"
// with maxKyu 15 gives digits "12", n = 12, accepted; "0d", "16k" and "3x" are refused.
bool rankIn(std::string_view code, int maxDan, int maxKyu) {
    if (code.size() < 2 || code.size() > 3) return false;
    char letter = code.back();
    auto digits = code.substr(0, code.size() - 1);
    if (digits[0] == '0') return false;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (letter == 'd') return n >= 1 && n <= maxDan;
    if (letter == 'k') return n >= 1 && n <= maxKyu;
    return false;
}

// Counts every byte that is not a continuation byte (10xxxxxx), so each code point is counted once
// by its lead byte; only meaningful for input already checked as valid UTF-8.
std::size_t countCodePoints(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

void note(const char* what, const QTcpSocket* socket) {
    std::fprintf(stderr, "clubd: login from %s: %s\n", qPrintable(socket->peerAddress().toString()), what);
}

}  // namespace

// Go guests may claim 1d to 8d or 1k to 15k; Shogi guests 1d to 5d or 1k to 15k.
bool isGuestGoRank(std::string_view code) { return rankIn(code, 8, 15); }
bool isGuestShogiRank(std::string_view code) { return rankIn(code, 5, 15); }

bool isAcceptableGuestName(std::string_view name) {
    if (name.empty() || !sjis::isValidUtf8(name)) return false;
    if (countCodePoints(name) > 28 || sjis::byteWidth(name) > 32) return false;
    // Refuses control bytes below 0x20 and DEL; bytes of multibyte characters pass because the
    // cast puts them at 0x80 or above.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    // Every character must survive the trip to Shift-JIS and back.
    return sjis::toUtf8(sjis::fromUtf8(name)) == name;
}

// Zero is drawn again, so a real secret is never 0, the value the failure reply below sends.
std::uint32_t makeGuestSecret() {
    std::uint32_t secret = 0;
    while (secret == 0) secret = QRandomGenerator::system()->generate();
    return secret;
}

// request gathers the bytes received so far. handled is set once an answer has begun, after which
// later bytes and the settle timer are ignored. counted stays true until forget has given back the
// session's place in the counters, so that bookkeeping happens once.
class LoginServer::Session : public QObject {
public:
    explicit Session(QTcpSocket* s) : socket(s) {}
    QTcpSocket* socket;
    std::string address;
    std::string request;
    QTimer settle;
    bool handled = false;
    bool counted = true;
};

LoginServer::LoginServer(StoreWriter& writer, Authenticator& auth, KdfWorker& kdf, const ServerOptions& options,
                         QObject* parent)
    : QObject(parent), writer_(writer), auth_(auth), kdf_(kdf), options_(options), server_(new Listener(options.timing.acceptPause, this)) {
    server_->onConnection = [this](QTcpSocket* socket) { accept(socket); };
    // clock_ is the time base of the hourly guest window.
    clock_.start();
}

// A sliding one-hour window of timestamps per address. Example: limit 3, registrations at minutes
// 0, 10 and 20; at minute 30 the fourth is refused, at minute 61 the first has expired and one
// more is taken. A limit of 0 or less turns the check off. The place is taken here even if a later
// step refuses the guest.
bool LoginServer::guestAllowed(const QString& address) {
    int limit = options_.limits.guestsPerAddressPerHour;
    if (limit <= 0) return true;
    constexpr qint64 kHour = 3600 * 1000;
    qint64 now = clock_.elapsed();
    // Old entries go first, and addresses without recent registrations with them.
    for (auto it = guestTimes_.begin(); it != guestTimes_.end();) {
        while (!it->second.empty() && now - it->second.front() >= kHour) it->second.pop_front();
        it = it->second.empty() ? guestTimes_.erase(it) : std::next(it);
    }
    auto& times = guestTimes_[address.toStdString()];
    if (static_cast<int>(times.size()) >= limit) return false;
    times.push_back(now);
    return true;
}

LoginServer::~LoginServer() = default;

bool LoginServer::listen(const QHostAddress& address, quint16 port, QString* error) {
    return server_->listen(address, port, error);
}

quint16 LoginServer::port() const { return server_->port(); }

// Both the disconnected signal and explicit calls reach here; counted makes the second call do
// nothing. deleteLater lets a signal handler that is still using the session finish first.
void LoginServer::forget(Session* session) {
    if (!session->counted) return;
    session->counted = false;
    --sessions_;
    auto it = perAddress_.find(session->address);
    if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
    auto pos = std::find(order_.begin(), order_.end(), session);
    if (pos != order_.end()) order_.erase(pos);
    session->deleteLater();
}

bool LoginServer::makeRoom() {
    // All places taken: the oldest connection that has not sent a byte yet
    // makes way. Idle connections cannot keep real logins out this way; a
    // login in progress is never cut.
    for (Session* s : order_) {
        if (!s->request.empty() || s->handled) continue;
        ++turnedAway_;
        forget(s);
        // forget runs before abort, so if abort emits disconnected, the second forget finds
        // counted already false.
        s->socket->abort();
        return true;
    }
    return false;
}

void LoginServer::accept(QTcpSocket* socket) {
    const Limits& limits = options_.limits;
    std::string address = socket->peerAddress().toString().toStdString();
    auto count = perAddress_.find(address);
    // A full address is refused outright, without evicting anyone; only the global cap tries
    // makeRoom. The socket still has no parent here, hence deleteLater.
    bool addressFull = count != perAddress_.end() && count->second >= limits.maxLoginSessionsPerAddress;
    if (addressFull || (sessions_ >= limits.maxLoginSessions && !makeRoom())) {
        ++turnedAway_;
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++sessions_;
    ++perAddress_[address];
    auto* session = new Session(socket);
    session->address = address;
    order_.push_back(session);
    // The server owns the session and the session owns the socket, so deleting the session also
    // ends the socket and every timer and connection that uses the session as context.
    session->setParent(this);
    socket->setParent(session);
    // Qt buffers at most one byte more than the limit between reads, enough for the length check
    // below to see an overlong request.
    socket->setReadBufferSize(static_cast<qint64>(limits.maxLoginRequest) + 1);
    session->settle.setSingleShot(true);
    session->settle.setInterval(options_.timing.loginSettle);
    // The request has no terminator: it is complete when the client has
    // been quiet for a moment (it sends it in one piece) or has half-closed.
    connect(&session->settle, &QTimer::timeout, session, [this, session]() {
        if (!session->handled) handle(session, session->request);
    });
    // A connection that says nothing goes soon; one that never finishes
    // its request goes a little later.
    QTimer::singleShot(options_.timing.loginIdle, session, [session]() {
        if (session->request.empty() && !session->handled) session->socket->abort();
    });
    // The hard limit aborts the socket whatever state the session is in by then.
    QTimer::singleShot(options_.timing.loginRequestLimit, session, [session]() { session->socket->abort(); });
    connect(socket, &QTcpSocket::readyRead, session, [this, session]() {
        // Bytes are read out even after an answer has begun so they do not pile up in the buffer;
        // they are then dropped.
        QByteArray bytes = session->socket->readAll();
        if (session->handled) return;
        session->request.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        if (session->request.size() > options_.limits.maxLoginRequest) {
            note("request too long", session->socket);
            reply(session, -1);
            return;
        }
        // Every chunk restarts the single-shot settle timer, so the request is handled only after
        // loginSettle passes with no new bytes.
        session->settle.start();
    });
    connect(socket, &QTcpSocket::disconnected, session, [this, session]() { forget(session); });
    // A socket already gone before these connections were made would never emit disconnected, so
    // its place is released here.
    if (socket->state() != QAbstractSocket::ConnectedState) forget(session);
}

void LoginServer::reply(Session* session, std::int32_t member, std::uint32_t secret) {
    // Setting handled makes the read handler drop later bytes; disconnectFromHost closes the
    // socket once the written reply has been sent.
    session->handled = true;
    session->settle.stop();
    protocol::LoginReply r;
    r.member = member;
    r.reserved = secret;
    r.minimumVersion = options_.minimumVersion;
    std::string bytes = protocol::encodeLoginReply(r);
    session->socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    session->socket->disconnectFromHost();
}

void LoginServer::handle(Session* session, const std::string& request) {
    // Set before the asynchronous check so that bytes arriving meanwhile cannot restart the settle
    // timer and start a second attempt.
    session->handled = true;
    auto credentials = protocol::decodeLoginRequest(request);
    if (!credentials) {
        note("malformed request", session->socket);
        return reply(session, -1);
    }
    if (credentials->id == protocol::kGuestId) {
        auto guest = protocol::parseGuestRegistration(*credentials);
        if (!guest) {
            note("malformed guest registration", session->socket);
            return reply(session, -1);
        }
        std::string name(protocol::trimmed(guest->name));
        return registerGuest(session, name, guest->goRankCode, guest->shogiRankCode);
    }
    std::string id(protocol::trimmed(credentials->id));
    std::string password(protocol::trimmed(credentials->password));
    // The guard turns null when the session is deleted, for instance after the client disconnects,
    // before the authenticator answers; no reply is then attempted.
    QPointer<Session> guard(session);
    auth_.check(session, session->address, id, password, [this, guard](AuthStatus status, std::optional<Member> member) {
        if (!guard) return;
        if (status != AuthStatus::Ok) {
            note(describe(status), guard->socket);
            return reply(guard, -1);
        }
        reply(guard, member->number);
    });
}

void LoginServer::registerGuest(Session* session, const std::string& name, const std::string& goRank,
                                const std::string& shogiRank) {
    // The lobby shows the administrator's tools to whoever bears this name.
    if (name == kAdministratorName) {
        note("guest registration under the administrator's name refused", session->socket);
        return reply(session, -1);
    }
    if (!isAcceptableGuestName(name) || !isGuestGoRank(goRank) || !isGuestShogiRank(shogiRank)) {
        note("guest registration refused", session->socket);
        return reply(session, -1);
    }
    if (!guestAllowed(session->socket->peerAddress().toString())) {
        note("too many guest registrations from this address", session->socket);
        return reply(session, -1);
    }
    // The row is only made when its password can be derived at once.
    if (!kdf_.canAccept(session->address)) {
        note(describe(AuthStatus::Busy), session->socket);
        return reply(session, -1);
    }
    GameStanding go{goRank, records::GoRankToRating(goRank), 0, 0};
    GameStanding shogi{shogiRank, records::ShogiRankToRating(shogiRank), 0, 0};
    QPointer<Session> guard(session);
    const std::string address = session->address;
    // Shared between the store job, which sets the reserved number, and the completion, which
    // reads it.
    auto number = std::make_shared<std::int32_t>(0);
    // The row first (it gives the number), then the password's hash; the reply
    // goes out only once both are on disk.
    writer_.submit(
        this, [name, go, shogi, number](MemberStore& db) { return db.reserveGuest(name, go, shogi, *number); },
        [this, guard, address, number](StoreStatus status) {
            if (status != StoreStatus::Ok) {
                std::fprintf(stderr, "clubd: login from %s: guest registration refused: %s\n", address.c_str(),
                             describe(status));
                if (guard) reply(guard, -1);
                return;
            }
            // The guest's password follows from its number and a secret that
            // only the reply carries: nobody who merely knows the number can log
            // in as the guest. The server keeps the secret only inside the hash.
            const std::int32_t n = *number;
            const std::uint32_t secret = makeGuestSecret();
            const std::string password = protocol::guestPassword(n, secret);
            // The hash job is queued under the same address as the other derivations; if the queue
            // filled up since canAccept, hash returns false and the guest gets -1.
            bool queued = kdf_.hash(this, address, password, options_.kdfIterations,
                                    [this, guard, n, secret, password](PasswordHash hash) {
                writer_.submit(
                    this, [n, hash](MemberStore& db) { return db.setPassword(n, hash); },
                    [this, guard, n, secret, password, hash](StoreStatus stored) {
                        // The authenticator is told of the hash and the secret sent only after the
                        // hash is stored; on a store failure the client gets -1 and secret 0.
                        if (stored == StoreStatus::Ok) auth_.remember(n, password, hash);
                        else std::fprintf(stderr, "clubd: the password of guest %d was not stored: %s\n", n, describe(stored));
                        if (guard) reply(guard, stored == StoreStatus::Ok ? n : -1, stored == StoreStatus::Ok ? secret : 0);
                    });
            });
            if (!queued && guard) reply(guard, -1);
        });
}

}  // namespace club
