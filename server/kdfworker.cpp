#include "server/kdfworker.h"

#include <QMetaObject>

namespace club {

KdfWorker::KdfWorker(int maxQueued, QObject* parent) : QObject(parent), maxQueued_(maxQueued) {
    // One thread: the event loop keeps the other core.
    pool_.setMaxThreadCount(1);
}

KdfWorker::~KdfWorker() {
    pool_.clear();
    pool_.waitForDone();
}

bool KdfWorker::start(QObject* context, std::function<std::function<void()>()> work) {
    if (pending_ >= maxQueued_) return false;
    ++pending_;
    QPointer<QObject> guard(context);
    pool_.start([this, guard, work = std::move(work)]() {
        std::function<void()> finish = work();
        // Posted to this object: if it is destroyed first, the event goes with it.
        QMetaObject::invokeMethod(
            this,
            [this, guard, finish = std::move(finish)]() {
                --pending_;
                if (guard) finish();
            },
            Qt::QueuedConnection);
    });
    return true;
}

bool KdfWorker::verify(QObject* context, std::string password, PasswordHash stored,
                       std::function<void(bool)> done) {
    return start(context, [password = std::move(password), stored = std::move(stored),
                           done = std::move(done)]() mutable -> std::function<void()> {
        bool ok = verifyPassword(password, stored);
        std::fill(password.begin(), password.end(), '\0');
        return [ok, done]() { done(ok); };
    });
}

bool KdfWorker::hash(QObject* context, std::string password, int iterations,
                     std::function<void(PasswordHash)> done) {
    QByteArray salt = makeSalt();
    return start(context, [password = std::move(password), salt, iterations,
                           done = std::move(done)]() mutable -> std::function<void()> {
        PasswordHash h = hashPassword(password, salt, iterations);
        std::fill(password.begin(), password.end(), '\0');
        return [h, done]() { done(h); };
    });
}

}  // namespace club
