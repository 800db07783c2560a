/*
 * Takes key-derivation jobs into one queue per key and runs them one at a time on a single pool
 * thread, serving keys in turn from turns_. enqueue adds a job and starts the chain when idle.
 * runNext picks the next job whose context still exists, hands it to the pool and returns. The
 * job's result is posted back to this object's thread, where pending_ is lowered, the callback
 * runs if its context survived, and the next job starts. A job whose context is gone before it
 * starts is dropped without being derived.
 */
#include "server/kdfworker.h"

#include <QMetaObject>

namespace club {

KdfWorker::KdfWorker(int maxQueued, int maxPerKey, QObject* parent)
    : QObject(parent), maxQueued_(maxQueued), maxPerKey_(maxPerKey) {
    // One thread: the event loop keeps the other core.
    pool_.setMaxThreadCount(1);
}

// Clearing queues_ first leaves runNext nothing to pick, and pool_.clear removes a job not yet
// started, so waitForDone waits only for the derivation already running.
KdfWorker::~KdfWorker() {
    queues_.clear();
    pool_.clear();
    pool_.waitForDone();
}

bool KdfWorker::canAccept(const std::string& key) const {
    // pending_ counts the waiting jobs and the running one, so the total cap covers both; the
    // per-key size counts only jobs still waiting, because runNext pops a job before starting it.
    if (pending_ >= maxQueued_) return false;
    auto it = queues_.find(key);
    return it == queues_.end() || static_cast<int>(it->second.size()) < maxPerKey_;
}

bool KdfWorker::enqueue(QObject* context, const std::string& key, Work work) {
    if (!canAccept(key)) return false;
    auto& queue = queues_[key];
    // A key joins turns_ only when its deque goes from empty to filled, and runNext puts it back
    // only while jobs remain, so each key with waiting jobs stands in the line once.
    if (queue.empty()) turns_.push_back(key);
    queue.push_back(Job{QPointer<QObject>(context), std::move(work)});
    ++pending_;
    // While a job runs, its completion handler calls runNext instead.
    if (!running_) runNext();
    return true;
}

void KdfWorker::runNext() {
    while (!turns_.empty()) {
        std::string key = std::move(turns_.front());
        turns_.pop_front();
        auto it = queues_.find(key);
        // Example of the turns: A queues two jobs, then B one, so turns_ is A,B; serving A1 moves
        // A behind B, giving A1, B1, A2.
        if (it == queues_.end() || it->second.empty()) continue;
        Job job = std::move(it->second.front());
        it->second.pop_front();
        // One job per turn: the key goes to the back of the line.
        if (it->second.empty()) queues_.erase(it);
        else turns_.push_back(key);
        // context is a QPointer that is null once the requester is destroyed; the derivation is
        // skipped and its place in pending_ released.
        if (!job.context) {
            --pending_;
            continue;
        }
        running_ = true;
        ++derivations_;
        // Runs on the pool thread and owns the moved job; no member of this object is touched
        // there, only the pointer passed to invokeMethod.
        pool_.start([this, job = std::move(job)]() {
            std::function<void()> finish = job.work();
            // Posted to this object: if it is destroyed first, the event goes with it.
            QMetaObject::invokeMethod(
                this,
                [this, context = job.context, finish = std::move(finish)]() {
                    // Back on this object's thread. running_ is cleared before finish() so a
                    // callback that queues another job starts it through enqueue; the check
                    // afterwards keeps a second job from starting.
                    --pending_;
                    running_ = false;
                    if (context) finish();
                    if (!running_) runNext();
                },
                Qt::QueuedConnection);
        });
        return;
    }
}

bool KdfWorker::verify(QObject* context, const std::string& key, std::string password, PasswordHash stored,
                       std::function<void(bool)> done) {
    return enqueue(context, key, [password = std::move(password), stored = std::move(stored),
                                  done = std::move(done)]() mutable -> std::function<void()> {
        bool ok = verifyPassword(password, stored);
        // The copied password is zeroed once checked; the posted callback carries only the boolean
        // result.
        std::fill(password.begin(), password.end(), '\0');
        return [ok, done]() { done(ok); };
    });
}

bool KdfWorker::hash(QObject* context, const std::string& key, std::string password, int iterations,
                     std::function<void(PasswordHash)> done) {
    // The salt is made on the calling thread; only the derivation runs on the pool.
    QByteArray salt = makeSalt();
    return enqueue(context, key, [password = std::move(password), salt, iterations,
                                  done = std::move(done)]() mutable -> std::function<void()> {
        PasswordHash h = hashPassword(password, salt, iterations);
        std::fill(password.begin(), password.end(), '\0');
        return [h, done]() { done(h); };
    });
}

}  // namespace club
