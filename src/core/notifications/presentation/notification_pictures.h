#pragma once

#include "platform/matrix/model/event.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zv {

// The pictures notifications show: senders' avatars (or their initials) and media previews, cached per
// account. Pictures are encoded images (PNG or JPEG).
class NotificationPictures
{
public:
    virtual ~NotificationPictures() = default;

    virtual bool hasAvatar(const QString& userId, const QString& avatarMxc) const = 0;
    virtual QCoro::Task<void> resolveAvatar(QString userId, QString avatarMxc) = 0;
    // The cached avatar, else a circle with the name's initials.
    virtual QByteArray avatarOrInitial(const QString& userId, const std::optional<QString>& avatarMxc,
                                       const QString& name) = 0;
    // The cached media preview of an event; none until resolved.
    virtual std::optional<QByteArray> peekPreview(const QString& userId, const QString& eventId) const = 0;
    virtual QCoro::Task<std::optional<QByteArray>> resolvePreview(QString userId, QString eventId,
                                                                  std::optional<matrix::Event> event) = 0;
    // Forgets the account's pictures; every account's without one.
    virtual void clear(const std::optional<QString>& userId) = 0;
};

} // namespace zv
