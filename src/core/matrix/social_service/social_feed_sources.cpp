#include "core/matrix/social_service/social_feed_sources.h"

#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/matrix/model/event.h"
#include "platform/matrix/model/power_levels.h"
#include "platform/matrix/model/room.h"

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
