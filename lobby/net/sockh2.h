#pragma once
// The lobby's TCP connection objects. Everything arrives through the Qt event
// loop on the GUI thread; nothing blocks and no event loop is nested. The
// transport knows no frames: it queues outgoing bytes, hands every received chunk
// to its owner and reports connect, close and failures through events.
//
// One object serves one connection attempt; to reconnect, free it and create a
// new one. The socket itself comes from the network module (netmodule.h), loaded
// at the first connection, so the program starts without Qt Network.
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lobby/net/netmodule.h"
#include "shared/protocol/dispatcher.h"

namespace net {

// Status texts, set before OnClose is raised (or before Connect gives up).
inline constexpr const char* kStatusSelectError = "ServerH WSAASyncSelect ERR";
inline constexpr const char* kStatusHostError = "ClientH gethostbyname ERR";
inline constexpr const char* kStatusError = "ERR";
inline constexpr const char* kStatusReadError = "READERR";
inline constexpr const char* kStatusWriteError = "WRITE_ERR";
inline constexpr const char* kStatusNoError = "NO ERR";

// Received data is handed over in chunks of at most this many bytes.
inline constexpr qint64 kReadChunkSize = 1025;

class TServerToClientH : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Resolving, Connecting, Connected, Failed, Closed };

    using Event = std::function<void(TServerToClientH* sender)>;
    using ReadEvent = std::function<void(TServerToClientH* sender, const char* bytes, int count)>;
    using ErrorEvent = std::function<void(TServerToClientH* sender, int code)>;

    // Each may be left unset. Every event is the last thing its notification
    // does, so an owner may free the object from inside OnClose (the room window
    // rather posts that for later).
    Event OnConnect;      // the connection is established
    ReadEvent OnRead;     // a chunk was received
    Event OnClose;        // any failure, or the peer closed (status text set first)
    Event OnWriteDone;    // the send queue became empty after a send
    ErrorEvent OnCloseError;  // closing the socket failed

    explicit TServerToClientH(QObject* parent = nullptr);
    ~TServerToClientH() override;

    // Appends `count` bytes to the send queue (if count > 0) and schedules a send
    // of the queue from the event loop, so that several sends made in one handler
    // leave together and in order. Bytes queued before the connection is up wait
    // for it.
    void Send(const char* bytes, qint64 count);
    void SendStream(std::string_view bytes);

    // Closes the socket: queued bytes are handed to the socket first and it is
    // shut down gracefully. Returns -1 when there is no socket, else 0. No event
    // follows.
    virtual int Close();

    // The socket descriptor, or -1.
    qintptr Handle() const;

    const QString& statusText() const { return statusText_; }
    State state() const { return state_; }
    // Bytes waiting in the send queue (not yet handed to the socket).
    std::size_t queuedBytes() const { return sendQueue_.size(); }

    // The frame layer of this connection: receive buffer, pending header, idle
    // flag and last receive time live and die with the connection. The owner
    // feeds it from OnRead; the transport empties it when the connection fails.
    protocol::FrameDispatcher& frames() { return frames_; }

protected:
    // Takes charge of a socket (created by the derived class through the
    // network module) and wires its notifications.
    void attachSocket(QIODevice* socket);
    void setState(State state) { state_ = state; }
    // Failure: both buffers emptied, status set, OnClose raised.
    void fail(const char* status);
    // Raises an event as the last thing the caller does; survives the owner
    // freeing this object inside it.
    void raise(const Event& event);

    // The TCP socket, reached through QIODevice and the network module only.
    QIODevice* socket_ = nullptr;
    QString statusText_;

private slots:
    // Connected by signal name: the signals belong to Qt Network's socket class.
    void onConnected();
    void onDisconnected();
    void onError();

private:
    void scheduleFlush();
    void flush();
    void onReadyRead();
    // Hands every received byte to OnRead in chunks; false when this object was
    // freed or failed meanwhile.
    bool drain();

    State state_ = State::Idle;
    std::string sendQueue_;
    protocol::FrameDispatcher frames_;
    bool flushScheduled_ = false;
};

class TClientH : public TServerToClientH {
    Q_OBJECT
public:
    explicit TClientH(QObject* parent = nullptr);
    ~TClientH() override;

    // Set by the owner before Connect.
    QString hostText;
    QString portText;

    // Starts the connection attempt: a dotted IPv4 host is used as it stands,
    // any other name is looked up without blocking. Completion is reported by
    // OnConnect, or by OnClose with status "ERR" (refused, unreachable) or
    // "ClientH gethostbyname ERR" (the name did not resolve). Returns false when
    // no attempt was started (the object was used already).
    bool Connect();

    int Close() override;

    // After resolution: the address and host name used (an empty address before).
    const QHostAddress& address() const;
    const QString& hostName() const { return hostName_; }
    quint16 port() const { return port_; }

    // The port of a port text: a text starting with a decimal digit is read as a
    // decimal number; any other is a service name. Unknown names and texts that
    // are not a port number give 0.
    static quint16 portFromText(const QString& text);

private:
    void startConnect(module::Address address);
    void failResolution();
    // No network module: the attempt fails like an unreachable server.
    void failWithoutModule();

    module::Address address_;
    QString hostName_;
    quint16 port_ = 0;
    int lookupId_ = -1;
};

}  // namespace net
