#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace zv {

// One starred message of the account data "im.vanu.starred_messages". Other devices read the same list.
struct StarredMessage
{
    QString eventId;
    QString roomId;
    // The room's display name when it was starred.
    QString roomName;
    QString senderId;
    QString senderName;
    // The message text when starred (cut to 500 characters by the writers).
    QString body;
    // The name of the message's MessageType.
    QString msgtype = QStringLiteral("text");
    qint64 originTs = 0;  // ms since the epoch
    qint64 starredAt = 0; // ms since the epoch

    // Absent or mistyped keys read as their defaults; a number with a fraction is truncated.
    static StarredMessage fromJson(const nlohmann::json& json);
    // All nine keys ("event_id", "room_id", "room_name", "sender_id", "sender_name", "body", "msgtype",
    // "origin_ts", "starred_at").
    nlohmann::json toJson() const;
    // The message time in local time.
    QDateTime timestamp() const { return QDateTime::fromMSecsSinceEpoch(originTs); }

    friend bool operator==(const StarredMessage&, const StarredMessage&) = default;
};

} // namespace zv
