#pragma once

#include "features/social/state/feed_notifier.h"

#include <QPointer>

#include <functional>

namespace zv {

class MatrixRoomServiceImpl;

// Story replies through the room service: its direct-chat creation and its text send (the echo-first path of
// every chat message). The service is looked up at each call, so that a rebuilt room service is followed.
class RoomServiceDirectMessages final : public FeedDirectMessages
{
public:
    using ServiceSource = std::function<MatrixRoomServiceImpl*()>;

    // The application's room service (the session access's) when no source is given.
    explicit RoomServiceDirectMessages(ServiceSource source = {});

    QCoro::Task<QString> createDM(QString userId) override;
    bool hasRoom(const QString& roomId) const override;
    QCoro::Task<QString> sendTextMessage(QString roomId, QString text) override;

private:
    MatrixRoomServiceImpl* service() const;

    ServiceSource source_;
};

} // namespace zv
