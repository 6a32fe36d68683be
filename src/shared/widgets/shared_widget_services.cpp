#include "shared/widgets/shared_widget_services.h"

#include "core/services/app_log_service.h"
#include "core/ui_logic/avatar_image_cache.h"
#include "core/ui_logic/message_link_policy.h"
#include "platform/http/url_redaction.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

struct Installed
{
    std::shared_ptr<MatrixMediaSession> session;
    std::shared_ptr<RoomParticipantsSource> participants;
    std::shared_ptr<MentionActions> actions;
    AvatarImageCache* cache = nullptr;
};

Installed& installed()
{
    static Installed services;
    return services;
}

void launchExternally(const QUrl& url)
{
    try {
        const auto launcher = platform::registry().require<platform::UrlLauncherService>(platform::names::urlLauncher);
        if (!launcher->launch(url))
            AppLogService::debug(u"Could not launch %1: no handler accepted it"_s.arg(platform::http::redactUrl(url)),
                                 u"UI"_s);
    } catch (const std::exception& error) {
        AppLogService::debug(u"Could not launch %1: %2"_s.arg(platform::http::redactUrl(url), QString::fromUtf8(error.what())),
                             u"UI"_s);
    }
}

} // namespace

std::shared_ptr<MatrixMediaSession> SharedWidgetServices::mediaSession()
{
    return installed().session;
}

void SharedWidgetServices::setMediaSession(std::shared_ptr<MatrixMediaSession> session)
{
    installed().session = std::move(session);
}

std::shared_ptr<RoomParticipantsSource> SharedWidgetServices::participantsSource()
{
    return installed().participants;
}

void SharedWidgetServices::setParticipantsSource(std::shared_ptr<RoomParticipantsSource> source)
{
    installed().participants = std::move(source);
}

std::shared_ptr<MentionActions> SharedWidgetServices::mentionActions()
{
    return installed().actions;
}

void SharedWidgetServices::setMentionActions(std::shared_ptr<MentionActions> actions)
{
    installed().actions = std::move(actions);
}

AvatarImageCache& SharedWidgetServices::avatarCache()
{
    return installed().cache ? *installed().cache : AvatarImageCache::instance();
}

void SharedWidgetServices::setAvatarCache(AvatarImageCache* cache)
{
    installed().cache = cache;
}

void SharedWidgetServices::openLink(QWidget* context, const QString& target, const QString& roomId)
{
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    switch (MessageLinkPolicy::actionFor(target)) {
    case MessageLinkAction::openExternal:
        launchExternally(url);
        return;
    case MessageLinkAction::openInApp:
        if (const auto actions = mentionActions()) {
            if (const auto userId = MessageLinkPolicy::permalinkUserId(target))
                actions->openUserProfile(context, *userId, roomId);
            else
                actions->openPermalink(context, url, roomId);
        }
        return;
    case MessageLinkAction::none:
        return;
    }
}

} // namespace zv
