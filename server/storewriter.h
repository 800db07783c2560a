#pragma once
// Writes to the member store on a thread of its own, so that a slow disk or a
// database locked by another program never stalls the event loop. Jobs run in
// the order given, in batches: one transaction (and one sync to disk) for all
// jobs waiting, each job inside a savepoint of its own. A locked database is
// retried a bounded number of times with growing pauses; then the jobs fail
// and say so. A job's callback runs on the event loop after its transaction
// is on disk (or has failed): only then may its change be acknowledged.
#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/options.h"
#include "server/store.h"

namespace club {

class StoreWriter : public QObject {
public:
    // Opens a second connection to the database file.
    static std::unique_ptr<StoreWriter> open(const std::filesystem::path& file, const ServerOptions& options,
                                             std::string* error);
    // Finishes the jobs already given, then stops.
    ~StoreWriter() override;

    using Job = std::function<StoreStatus(MemberStore&)>;
    // `done` runs on the event loop unless `context` is gone by then.
    void submit(QObject* context, Job job, std::function<void(StoreStatus)> done);

    // Jobs given and not yet finished.
    int pending() const { return pending_; }

private:
    StoreWriter(std::unique_ptr<MemberStore> store, const ServerOptions& options);
    struct Task {
        QPointer<QObject> context;
        Job job;
        std::function<void(StoreStatus)> done;
        StoreStatus status = StoreStatus::DbError;
    };
    void run();
    void writeBatch(std::deque<Task>& batch);

    std::unique_ptr<MemberStore> store_;
    const int attempts_;
    const Millis busyTimeout_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    bool stopping_ = false;
    int pending_ = 0;  // event loop only
    std::thread thread_;
};

}  // namespace club
