#include "platform/matrix/model/member.h"

#include "platform/json/qt_json.h"
#include "platform/json/string_member_reader.h"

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

Member::ParticipantTextReading Member::participantOfText(std::string_view text)
{
    thread_local json::StringMemberReader reader(std::vector<json::StringMemberReader::Path>{
        {"state_key"}, {"content", "membership"}, {"content", "displayname"}, {"content", "avatar_url"}});
    if (!reader.read(text))
        return {};
    const auto textOf = [](const std::optional<std::string_view>& value) {
        return value ? QString::fromUtf8(value->data(), qsizetype(value->size())) : QString();
    };
    const std::optional<Membership> membership = membershipFromString(textOf(reader.value(1)));
    const bool participant =
        membership == Membership::Join || membership == Membership::Invite || membership == Membership::Knock;
    QString userId = textOf(reader.value(0));
    if (!participant || userId.isEmpty())
        return {true, std::nullopt};
    // A participant's own content names them: the previous content is not read.
    return {true, ParticipantText{std::move(userId), textOf(reader.value(2)), textOf(reader.value(3))}};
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
