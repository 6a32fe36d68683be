#include "core/matrix/rooms/text_content.h"


#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

bool opensMention(QChar before)
{
    if (before.isSpace())
        return true;
    switch (before.unicode()) {
    case u'\n':
    case u'\r':
    case u'(':
    case u'[':
    case u'{':
    case u'<':
    case u'"':
    case u'\'':
        return true;
    default:
        return false;
    }
}

bool continuesWord(QChar c)
{
    return c.isLetter() || (c >= u'0' && c <= u'9') || c == u'_';
}

// Whether `rest` starts with `lowerPrefix` when `rest` is taken in lower case.
bool startsWithLower(QStringView rest, const QString& lowerPrefix)
{
    if (lowerPrefix.isEmpty() || rest.size() < lowerPrefix.size())
        return false;
    return rest.left(lowerPrefix.size()).toString().toLower() == lowerPrefix;
}

// Appends `c` to `out` as HTML text; one character at a time without a string of its own for it.
void appendEscapedHtml(QString& out, QChar c)
{
    switch (c.unicode()) {
    case u'&':
        out += u"&amp;"_s;
        break;
    case u'<':
        out += u"&lt;"_s;
        break;
    case u'>':
        out += u"&gt;"_s;
        break;
    case u'"':
        out += u"&quot;"_s;
        break;
    default:
        out += c;
    }
}

} // namespace

QString escapeMessageHtml(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text)
        appendEscapedHtml(out, c);
    return out;
}

const std::vector<QString>& roomWideKeywords()
{
    static const std::vector<QString> keywords{u"everyone"_s, u"channel"_s, u"moinguoi"_s, u"tất cả"_s,
        u"tatca"_s, u"here"_s, u"room"_s, u"all"_s};
    return keywords;
}

std::optional<qsizetype> matchRoomWideKeyword(QStringView rest)
{
    for (const QString& keyword : roomWideKeywords()) {
        if (!startsWithLower(rest, keyword))
            continue;
        if (rest.size() == keyword.size() || !continuesWord(rest.at(keyword.size())))
            return keyword.size();
    }
    return std::nullopt;
}

MatrixMentionPayload buildMentionPayload(std::vector<MentionableMember> candidates, const QString& ownUserId,
    const QString& text, const QString& permalinkHost)
{
    struct Named
    {
        MentionableMember candidate;
        QString lowerName;
    };
    std::vector<Named> named;
    named.reserve(candidates.size());
    for (auto& candidate : candidates) {
        candidate.displayName = candidate.displayName.trimmed();
        if (candidate.displayName.isEmpty())
            continue;
        QString lower = candidate.displayName.toLower();
        named.push_back({std::move(candidate), std::move(lower)});
    }
    // Longest first, so that "Minh Anh" wins over "Minh"; names of one length keep the members' order.
    std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
        return a.candidate.displayName.size() > b.candidate.displayName.size();
    });

    MatrixMentionPayload payload;
    payload.body.reserve(text.size());
    payload.formattedBody.reserve(text.size());
    const QStringView view(text);
    qsizetype position = 0;
    while (position < view.size()) {
        const QChar c = view.at(position);
        const bool mentionStart = c == u'@' && (position == 0 || opensMention(view.at(position - 1)));
        if (!mentionStart) {
            payload.body += c;
            appendEscapedHtml(payload.formattedBody, c);
            ++position;
            continue;
        }
        const QStringView rest = view.mid(position + 1);
        if (const auto keyword = matchRoomWideKeyword(rest)) {
            payload.body += u"@room"_s;
            payload.formattedBody += u"@room"_s;
            payload.mentionsRoom = true;
            position += 1 + *keyword;
            continue;
        }
        const auto match = std::find_if(named.begin(), named.end(),
            [&](const Named& entry) { return startsWithLower(rest, entry.lowerName); });
        if (match == named.end()) {
            payload.body += u'@';
            payload.formattedBody += u'@';
            ++position;
            continue;
        }
        const MentionableMember& member = match->candidate;
        if (member.userId != ownUserId && !payload.userIds.contains(member.userId))
            payload.userIds.append(member.userId);
        const QString link = u"https://"_s + permalinkHost + u"/#/"_s + member.userId;
        payload.formattedBody += u"<a href=\""_s + escapeMessageHtml(link) + u"\">"_s
            + escapeMessageHtml(member.displayName) + u"</a>"_s;
        payload.body += u'@' + member.displayName;
        position += 1 + member.displayName.size();
    }
    return payload;
}

MatrixTextContent MatrixTextContent::fromPayload(const MatrixMentionPayload& payload)
{
    MatrixTextContent content;
    content.body = payload.body;
    content.formattedBody = payload.formattedBody;
    if (payload.mentionsRoom)
        content.mentions["room"] = true;
    if (!payload.userIds.isEmpty()) {
        auto ids = nlohmann::ordered_json::array();
        for (const QString& id : payload.userIds)
            ids.push_back(id.toStdString());
        content.mentions["user_ids"] = std::move(ids);
    }
    return content;
}

nlohmann::ordered_json MatrixTextContent::toEventContent(const nlohmann::ordered_json& extraContent) const
{
    nlohmann::ordered_json content = nlohmann::ordered_json::object();
    content["msgtype"] = "m.text";
    content["body"] = body.toStdString();
    content["format"] = "org.matrix.custom.html";
    content["formatted_body"] = formattedBody.toStdString();
    content["m.mentions"] = mentions.is_object() ? mentions : nlohmann::ordered_json::object();
    if (extraContent.is_object()) {
        for (const auto& [key, value] : extraContent.items())
            content[key] = value;
    }
    return content;
}

} // namespace zv
