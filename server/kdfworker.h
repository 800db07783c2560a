#pragma once
// Runs the password key derivation away from the event loop. Deriving a key
// takes about a second at the default iteration count; done on the event loop
// it would freeze every room for that long. The worker thread only computes:
// it gets copies of its inputs and hands the result back to the event loop,
// where the callback runs. Nothing else is shared with it.
//
// Waiting derivations are queued per key (the client's address) and served in
// turn, one key after the other, so that one address sending many logins
// cannot make everybody else wait behind it.
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>

#include "server/password.h"

namespace club {

class KdfWorker : public QObject {
public:
    // At most `maxQueued` derivations wait or run at any time, at most
    // `maxPerKey` of them for one key.
    explicit KdfWorker(int maxQueued = 64, int maxPerKey = 4, QObject* parent = nullptr);
    // Waits for the derivation that runs; queued ones are dropped.
    ~KdfWorker() override;

    // Checks `password` against `stored`; `done` runs on the event loop unless
    // `context` was destroyed meanwhile. False (and no call) when the queue, or
    // the key's share of it, is full.
    bool verify(QObject* context, const std::string& key, std::string password, PasswordHash stored,
                std::function<void(bool)> done);

    // Derives a new hash with a fresh salt.
    bool hash(QObject* context, const std::string& key, std::string password, int iterations,
              std::function<void(PasswordHash)> done);

    int pending() const { return pending_; }
    // Whether a job for `key` would be taken now.
    bool canAccept(const std::string& key) const;
    // Derivations started so far (tests count what a login cost).
    std::uint64_t derivations() const { return derivations_; }

private:
    using Work = std::function<std::function<void()>()>;
    struct Job {
        QPointer<QObject> context;
        Work work;
    };
    bool enqueue(QObject* context, const std::string& key, Work work);
    void runNext();

    QThreadPool pool_;
    int maxQueued_;
    int maxPerKey_;
    int pending_ = 0;
    bool running_ = false;
    std::uint64_t derivations_ = 0;
    std::unordered_map<std::string, std::deque<Job>> queues_;
    std::deque<std::string> turns_;  // keys with waiting jobs, in serving order
};

}  // namespace club
