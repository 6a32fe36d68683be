#pragma once

// A room service holding the tasks a test or a benchmark sets, recording what the dashboard sends.

#include "tests/support/stub_room_service.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QStringList>

#include <stdexcept>
#include <utility>

namespace zv::test {

using namespace Qt::StringLiterals;

// The room service as far as the dashboard reads and drives it; a refusal text makes the next send fail.
class TaskRooms final : public StubRoomService
{
public:
    std::vector<MatrixTask> getAllTasksAcrossRooms() override
    {
        ++reads;
        return tasks;
    }
    QCoro::Task<std::optional<QString>> updateTaskStatus(TaskStatus status, QString roomId, QString taskEventId,
        QString taskId) override
    {
        sent.append(u"status %1 %2 %3 %4"_s.arg(QString::fromLatin1(taskStatusToString(status)), roomId,
            taskEventId, taskId));
        // A refusal may leave the next read still holding the refused status (the room's messages are rebuilt
        // with the old one a moment later).
        const bool refused = !refusal.isEmpty();
        if (!refused || staleAfterRefusal)
            for (MatrixTask& task : tasks)
                if (task.id == taskId)
                    task.status = status;
        refuseIfAsked();
        co_return u"$update"_s;
    }
    QCoro::Task<std::optional<QString>> addTaskNote(QString text, QString roomId, QString taskEventId,
        QString taskId) override
    {
        sent.append(u"note %1 %2 %3 %4"_s.arg(text, roomId, taskEventId, taskId));
        if (noteGate)
            co_await qCoro(noteGate.data(), &QTimer::timeout);
        refuseIfAsked();
        for (MatrixTask& task : tasks)
            if (task.id == taskId)
                task.notes.push_back(TaskNote{u"note_%1"_s.arg(task.notes.size() + 1), ownUserId, u"Tôi"_s, text,
                    QDateTime::currentDateTime()});
        co_return u"$note"_s;
    }
    QCoro::Task<std::optional<QString>> pingTaskAssignee(QString roomId, MatrixTask task) override
    {
        sent.append(u"ping %1 %2"_s.arg(roomId, task.id));
        refuseIfAsked();
        co_return u"$ping"_s;
    }

    std::vector<MatrixTask> tasks;
    QString ownUserId;
    QStringList sent;
    QString refusal;
    bool staleAfterRefusal = false;
    // While set, a note waits for the timer before it is answered.
    QPointer<QTimer> noteGate;
    int reads = 0;

private:
    void refuseIfAsked()
    {
        if (!refusal.isEmpty())
            throw std::runtime_error(std::exchange(refusal, QString()).toStdString());
    }
};

} // namespace zv::test
