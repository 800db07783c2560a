/*
 * Runs member-store jobs on a worker thread and reports each result back on the event loop. submit
 * queues a Task under the mutex and wakes the thread. run takes up to kMaxBatch tasks at a time
 * and hands them to writeBatch, which runs them inside one transaction. run then posts each
 * callback back to the event loop with a queued call on this object, where pending_ is decreased.
 * pending_ is raised in submit and lowered only in those posted calls.
 */
#include "server/storewriter.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>

namespace club {

namespace {
// Limit on tasks taken into one transaction; for example, 600 waiting tasks are written as batches
// of 256, 256 and 88.
constexpr std::size_t kMaxBatch = 256;
}

std::unique_ptr<StoreWriter> StoreWriter::open(const std::filesystem::path& file, const ServerOptions& options,
                                               std::string* error) {
    auto store = MemberStore::open(file, error);
    if (!store) return nullptr;
    return std::unique_ptr<StoreWriter>(new StoreWriter(std::move(store), options));
}

StoreWriter::StoreWriter(std::unique_ptr<MemberStore> store, const ServerOptions& options)
    : store_(std::move(store)),
      attempts_(std::max(1, options.limits.dbWriteAttempts)),
      busyTimeout_(options.timing.dbBusyTimeout) {
    // The store is given the busy timeout in whole milliseconds.
    store_->setBusyTimeout(static_cast<int>(busyTimeout_.count()));
    // The thread starts last, once every member it reads has been set.
    thread_ = std::thread([this]() { run(); });
}

StoreWriter::~StoreWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void StoreWriter::submit(QObject* context, Job job, std::function<void(StoreStatus)> done) {
    // Counted before queuing; the matching decrement happens in the callback that run posts for
    // this task.
    ++pending_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(Task{QPointer<QObject>(context), std::move(job), std::move(done)});
    }
    wake_.notify_one();
}

void StoreWriter::run() {
    for (;;) {
        std::deque<Task> batch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this]() { return stopping_ || !queue_.empty(); });
            // The thread returns only when the queue is empty, so the destructor's join waits
            // until every queued task has been written.
            if (queue_.empty()) return;  // stopping, and everything given is written
            while (!queue_.empty() && batch.size() < kMaxBatch) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        // The database work happens outside the lock, so submit can keep queuing while a batch is
        // being written.
        writeBatch(batch);
        for (Task& t : batch) {
            // Back to the event loop; posted to this object, so that the
            // callbacks die with it.
            QMetaObject::invokeMethod(
                this,
                [this, context = t.context, done = std::move(t.done), status = t.status]() {
                    --pending_;
                    if (context && done) done(status);
                },
                Qt::QueuedConnection);
        }
    }
}

// Failed attempts are followed by sleeps of 50, 100, 200 ms and so on, capped at 2000 ms. With
// three attempts all busy, the sleeps are 50, 100 and 200 ms, and then every task is marked Busy.
void StoreWriter::writeBatch(std::deque<Task>& batch) {
    MemberStore& db = *store_;
    auto pause = std::chrono::milliseconds(50);
    std::string why;
    for (int attempt = 1; attempt <= attempts_; ++attempt) {
        int code = 0;
        // The write lock first: every job of the batch then runs without waiting.
        if (!db.execute("BEGIN IMMEDIATE", &code)) {
            why = db.lastError();
            // Errors other than busy or locked end the retries at once.
            if (code != SQLITE_BUSY && code != SQLITE_LOCKED) break;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(2000));
            continue;
        }
        for (Task& t : batch) {
            db.execute("SAVEPOINT job");
            // A retried batch runs every job again, and each status is overwritten.
            t.status = t.job(db);
            // Only the failing job's changes are undone; the other jobs in the batch keep theirs.
            if (t.status != StoreStatus::Ok) db.execute("ROLLBACK TO job");
            db.execute("RELEASE job");
        }
        if (db.execute("COMMIT", &code)) return;
        why = db.lastError();
        // A failed COMMIT is rolled back as a whole, so the next attempt starts from none of the
        // batch's changes.
        db.execute("ROLLBACK");
        if (code != SQLITE_BUSY && code != SQLITE_LOCKED) break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(2000));
    }
    std::fprintf(stderr, "clubd: could not write %zu change(s) to the database: %s\n", batch.size(), why.c_str());
    // Every task is reported as Busy, whatever error ended the attempts.
    for (Task& t : batch) t.status = StoreStatus::Busy;
}

}  // namespace club
