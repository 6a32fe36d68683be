#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace zv {

// One room member a mention may name: the member's user id and its display name as the library computes it,
// trimmed.
struct MentionableMember
{
    QString userId;
    QString displayName;
};

// A typed text with its mentions resolved: the plain body with every mention in its normal form ("@room", or
// "@" and the member's display name), the HTML body with member mentions as permalinks, the mentioned users
// in order of first mention (each once, never the sender) and whether the whole room was mentioned.
struct MatrixMentionPayload
{
    QString body;
    QString formattedBody;
    QStringList userIds;
    bool mentionsRoom = false;
};

// What a text send carries: the plain body, the HTML body and the m.mentions object ("room" before
// "user_ids"; an empty object when nobody is mentioned).
struct MatrixTextContent
{
    QString body;
    QString formattedBody;
    nlohmann::ordered_json mentions = nlohmann::ordered_json::object();

    // The m.room.message content: msgtype, body, format, formatted_body and m.mentions in that order, then every
    // key of extraContent written over it.
    nlohmann::ordered_json toEventContent(const nlohmann::ordered_json& extraContent = nullptr) const;

    static MatrixTextContent fromPayload(const MatrixMentionPayload& payload);
};

// The words that mention the whole room after an at sign, in the order they are tried.
const std::vector<QString>& roomWideKeywords();

// The span of `rest` (the text after an at sign) that is a room-wide keyword: the first keyword that `rest`
// starts with (ignoring case) and that is followed by the end of the text or by a character that is not a
// letter, an ASCII digit or "_". Its length in UTF-16 units; none when no keyword holds.
std::optional<qsizetype> matchRoomWideKeyword(QStringView rest);

// Resolves the mentions of a typed text. An at sign starts a mention at the start of the text or after white
// space or one of ( [ { < " '. A room-wide keyword becomes "@room"; otherwise the longest display name that the
// text continues with (ignoring case) becomes "@" and the name, linked in the HTML body to
// https://<permalinkHost>/#/<user id>. Members without a usable display name are never mentioned. Pure: no
// request, no state.
MatrixMentionPayload buildMentionPayload(std::vector<MentionableMember> candidates, const QString& ownUserId,
    const QString& text, const QString& permalinkHost);

// HTML escaping of message text: & < > and the double quote; nothing else.
QString escapeMessageHtml(QStringView text);

} // namespace zv
