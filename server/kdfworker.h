#pragma once
// Runs the password key derivation away from the event loop. Deriving a key
// takes about a second at the default iteration count; done on the event loop
// it would freeze every room for that long. The worker thread only computes:
// it gets copies of its inputs and hands the result back to the event loop,
// where the callback runs. Nothing else is shared with it.
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <string>

#include "server/password.h"

namespace club {

class KdfWorker : public QObject {
public:
    // At most `maxQueued` derivations wait or run at any time.
    explicit KdfWorker(int maxQueued = 64, QObject* parent = nullptr);
    // Waits for the derivation that runs; queued ones are dropped.
    ~KdfWorker() override;

    // Checks `password` against `stored`; `done` runs on the event loop unless
    // `context` was destroyed meanwhile. False (and no call) when the queue is full.
    bool verify(QObject* context, std::string password, PasswordHash stored,
                std::function<void(bool)> done);

    // Derives a new hash with a fresh salt.
    bool hash(QObject* context, std::string password, int iterations,
              std::function<void(PasswordHash)> done);

    int pending() const { return pending_; }

private:
    bool start(QObject* context, std::function<std::function<void()>()> work);

    QThreadPool pool_;
    int maxQueued_;
    int pending_ = 0;
};

}  // namespace club
