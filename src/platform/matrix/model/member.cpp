#include "platform/matrix/model/member.h"

#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace json = zv::platform::json;

Member::Member(QString userId)
    : userId_(std::move(userId))
{
}

Member Member::fromEvent(const Event& event)
{
    Member member(event.stateKey().value_or(QString()));
    member.event_ = event;
    const auto& content = event.content();
    member.membership_ = membershipFromString(json::readString(content, "membership"));
    member.rawDisplayName_ = json::readString(content, "displayname");
    member.avatarUrl_ = json::readString(content, "avatar_url");
    // A leave or ban often drops the profile; the previous content still names the user.
    if (!member.isParticipant()) {
        const auto& previous = event.prevContent();
        if (member.rawDisplayName_.isEmpty())
            member.rawDisplayName_ = json::readString(previous, "displayname");
        if (member.avatarUrl_.isEmpty())
            member.avatarUrl_ = json::readString(previous, "avatar_url");
    }
    return member;
}

bool Member::isParticipant() const
{
    return membership_ == Membership::Join || membership_ == Membership::Invite || membership_ == Membership::Knock;
}

QString Member::displayName() const
{
    return displayNameOf(userId_, rawDisplayName_);
}

QString Member::displayNameOf(const QString& userId, const QString& rawDisplayName)
{
    const auto name = rawDisplayName.trimmed();
    if (!name.isEmpty())
        return name;
    const auto formatted = formatLocalpart(userId);
    return formatted.isEmpty() ? userId : formatted;
}

QString Member::formatLocalpart(const QString& userId)
{
    QString localpart = userId.startsWith(u'@') ? userId.mid(1) : userId;
    const auto colon = localpart.indexOf(u':');
    if (colon >= 0)
        localpart.truncate(colon);
    auto words = localpart.replace(u'_', u' ').split(u' ');
    for (auto& word : words) {
        if (!word.isEmpty())
            word[0] = word[0].toUpper();
    }
    return words.join(u' ').trimmed();
}

} // namespace matrix
