#pragma once

#include "platform/matrix/model/event.h"
#include "platform/state/family.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/state_holder.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <vector>

namespace matrix {
class Client;
class Timeline;
}

namespace zv {

class MatrixSessionAccess;

// One room's messages as screens watch them: newest first, whether the first load or a history page is
// under way, the failure of the last load, and whether older history remains.
struct TimelineState
{
    std::vector<matrix::Event> messages;
    bool isLoading = true;
    std::exception_ptr error;
    bool hasMore = true;
    // Grows with every change of `messages`; two states of one timeline are equal when it and the flags are.
    quint64 revision = 0;

    friend bool operator==(const TimelineState& a, const TimelineState& b)
    {
        return a.revision == b.revision && a.isLoading == b.isLoading && a.error == b.error && a.hasMore == b.hasMore
            && a.messages.size() == b.messages.size();
    }
};

// The state holder of one room's timeline for the client that was signed in when it was made. It opens the
// room's timeline from the store, follows it, and loads older history on request. A timeline that opens
// after the account changed is dropped; the notifier of the next account makes its own.
class TimelineNotifier final : public platform::state::StateHolder<TimelineState>
{
public:
    TimelineNotifier(MatrixSessionAccess& session, QString roomId);
    ~TimelineNotifier() override;

    const QString& roomId() const { return roomId_; }
    // Loads up to `count` older messages; a failure lands in the state's `error`.
    QCoro::Task<void> loadMore(int count = 50);

private:
    QCoro::Task<void> open(QPointer<matrix::Client> client, qint64 generation);
    void publish(bool loading, std::exception_ptr error = nullptr);
    bool sessionChanged() const;

    MatrixSessionAccess& session_;
    QString roomId_;
    QPointer<matrix::Client> client_;
    qint64 generation_ = 0;
    std::unique_ptr<matrix::Timeline> timeline_;
};

// One notifier per room id while something watches it; a new one for every signed-in user and room service.
extern const platform::state::Family<platform::state::NotifierProvider<TimelineNotifier>, QString>
    timelineNotifierProvider;

} // namespace zv
