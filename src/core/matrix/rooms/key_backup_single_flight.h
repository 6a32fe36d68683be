#pragma once

#include "platform/async/shared_task.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace zv {

// One run per text key of key-backup work: a caller that comes while a run of its key is pending gets that
// run's result (or its failure) instead of starting another. The entry goes when the run completes; reset()
// forgets every entry (runs already started go on for whoever awaits them). Main thread only.
class KeyBackupSingleFlight
{
public:
    QCoro::Task<void> run(QString key, std::function<QCoro::Task<void>()> task);
    void reset();
    bool isPending(const QString& key) const { return runs_->contains(key); }

private:
    struct Run
    {
        quint64 id = 0;
        platform::async::SharedTask<void> task;
    };
    using Runs = QHash<QString, Run>;
    // Shared with the running work, which may finish after this object is gone.
    static QCoro::Task<void> runAndForget(std::shared_ptr<Runs> runs, QString key, quint64 id,
        std::function<QCoro::Task<void>()> task);

    std::shared_ptr<Runs> runs_ = std::make_shared<Runs>();
    quint64 nextId_ = 1;
};

} // namespace zv
