#include "core/matrix/social_service/social_feed_sources.h"

#include "core/matrix/profiles/matrix_profile_service.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/event.h"
#include "platform/matrix/model/power_levels.h"
#include "platform/matrix/model/room.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv::socialservice {

socialfeed::FeedEvent feedEventOf(const matrix::Event& event)
{
    socialfeed::FeedEvent out;
    out.eventId = event.id();
    out.type = event.type();
    out.sender = event.sender();
    out.content = event.content().is_object() ? event.content() : nlohmann::json::object();
    out.originServerTs = event.originServerTs();
    out.redacted = event.isRedacted();
    const auto body = out.content.find("body");
    out.plainBody = body != out.content.end() && body->is_string() ? event.plainTextBody() : QString();
    out.wasEncrypted = event.isDecrypted();
    out.redacts = event.redacts();
    return out;
}

socialfeed::FeedRoom feedRoomOf(const matrix::Room& room)
{
    socialfeed::FeedRoom out;
    out.roomId = room.id();
    out.displayName = room.displayName();
    out.canonicalAlias = room.canonicalAlias();
    out.isSocialRoom = MatrixSocialService::isSocialRoom(room);
    out.isPageRoom = MatrixSocialService::isSocialPageRoom(room);
    if (const auto partition = room.state(u"app.social.partition"_s)) {
        if (auto text = socialfeed::textValue(partition->content(), "partition"))
            out.partition = text->trimmed();
    }
    auto levels = std::make_shared<matrix::PowerLevels>(room.powerLevels());
    out.maySend = [levels](const QString& userId, const QString& type) { return levels->canSend(userId, type); };
    return out;
}

} // namespace zv::socialservice

namespace zv {

socialfeed::AuthorLookups MatrixSocialService::feedAuthorLookups()
{
    socialfeed::AuthorLookups lookups;
    lookups.cachedDisplayName = [this](const QString& userId) { return getCachedDisplayName(userId); };
    lookups.cachedAvatarUrl = [this](const QString& userId) { return getCachedAvatarUrl(userId); };
    lookups.hasCacheEntry = [this](const QString& userId) { return profileCache_.contains(userId); };
    lookups.memberDisplayName = [this](const QString& roomId, const QString& userId) -> std::optional<QString> {
        matrix::Client* current = client();
        const auto room = current ? current->room(roomId) : nullptr;
        if (!room)
            return matrix::Member(userId).displayName();
        return room->memberOrBare(userId).displayName();
    };
    lookups.memberAvatarUrl = [this](const QString& roomId, const QString& userId) -> std::optional<QString> {
        matrix::Client* current = client();
        const auto room = current ? current->room(roomId) : nullptr;
        const auto member = room ? room->member(userId) : std::nullopt;
        if (!member || member->avatarUrl().isEmpty())
            return std::nullopt;
        return member->avatarUrl();
    };
    lookups.mxcToHttp = [this](const QString& url) { return profileLookup().mxcToNullableHttpUrl(url); };
    lookups.startProfileFetch = [this](const QString& userId) {
        const QPointer<MatrixSocialService> self(this);
        const quint64 generation = generation_;
        runQuietly([](QPointer<MatrixSocialService> self, quint64 generation, QString userId) -> QCoro::Task<void> {
            auto fetching = self->profileLookup().getUserProfile(userId);
            const MatrixProfile profile = co_await std::move(fetching);
            if (!self || self->generation_ != generation)
                co_return;
            CachedProfile entry;
            entry.avatarUrl = self->profileLookup().mxcToNullableHttpUrl(profile.avatarUrl);
            entry.displayName = profile.displayName;
            self->profileCache_.insert(userId, std::move(entry));
        }(self, generation, userId));
    };
    return lookups;
}

} // namespace zv
