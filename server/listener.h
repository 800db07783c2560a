#pragma once
// A listening TCP socket that keeps accepting through the open-file limit.
// When accept fails for lack of descriptors, Qt's own server retries at once,
// forever, and the waiting clients hang. This listener keeps one descriptor in
// reserve: on that failure it frees it, takes the waiting connections off the
// queue and closes them (they are refused, not left hanging), stops listening
// for a short pause, then takes the reserve again and goes on accepting.
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>

class QSocketNotifier;
class QTcpSocket;

namespace club {

class Listener : public QObject {
public:
    explicit Listener(std::chrono::milliseconds pause, QObject* parent = nullptr);
    ~Listener() override;

    bool listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const { return port_; }

    // A new connection, as a connected socket without parent for the callee to own.
    std::function<void(QTcpSocket*)> onConnection;
    // Instead: a new connection as a plain non-blocking descriptor for the callee to own.
    std::function<void(int)> onDescriptor;

    // Connections closed at once because no descriptor was free.
    std::uint64_t refused() const { return refused_; }

private:
    void acceptAll();
    void shed();
    void takeReserve();

    int fd_ = -1;
    quint16 port_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    QTimer resume_;
    int reserve_ = -1;
    std::uint64_t refused_ = 0;
};

}  // namespace club
