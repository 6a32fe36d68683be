#include "app/mention_actions_binding.h"

#include "core/matrix/providers/room_providers.h"
#include "core/services/app_log_service.h"
#include "core/ui_logic/message_link_policy.h"
#include "features/contacts/user_profile_modal.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <optional>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The ids a permalink's fragment names ("#/<room or user>[/<event>][?via=...]"), percent-decoded; empty when
// the fragment is not of that form or an escape is malformed.
QStringList permalinkIds(const QUrl& permalink)
{
    QString fragment = permalink.fragment(QUrl::FullyEncoded);
    const qsizetype query = fragment.indexOf(u'?');
    if (query >= 0)
        fragment.truncate(query);
    if (!fragment.startsWith(u'/'))
        return {};
    QStringList ids;
    for (const QString& part : fragment.mid(1).split(u'/', Qt::SkipEmptyParts)) {
        const std::optional<QString> id = MessageLinkPolicy::percentDecoded(part);
        if (!id || id->trimmed().isEmpty())
            return {};
        ids.append(*id);
    }
    return ids;
}

} // namespace

RouterMentionActions::RouterMentionActions(platform::state::ProviderContainer& providers,
                                           platform::router::Router& router)
    : providers_(&providers), router_(&router)
{
}

void RouterMentionActions::openUserProfile(QWidget* context, const QString& userId, const QString& roomId)
{
    if (!userId.startsWith(u'@'))
        return;
    if (!context)
        context = QApplication::activeWindow();
    std::optional<QString> room;
    if (!roomId.trimmed().isEmpty())
        room = roomId;
    if (!UserProfileModal::show(context, userId, std::nullopt, std::nullopt, room))
        AppLogService::debug(u"No profile view could open for "_s + userId, u"LINK"_s);
}

void RouterMentionActions::openPermalink(QWidget* context, const QUrl& permalink, const QString& roomId)
{
    if (!router_)
        return;
    const QStringList ids = permalinkIds(permalink);
    if (ids.isEmpty()) {
        AppLogService::debug(u"Permalink names nothing to open: "_s + permalink.toDisplayString(), u"LINK"_s);
        return;
    }
    const QString& target = ids.first();
    if (target.startsWith(u'@')) {
        openUserProfile(context, target, roomId);
        return;
    }
    if (!target.startsWith(u'!')) {
        // Aliases need a directory lookup first; nothing here resolves them yet.
        AppLogService::info(u"Permalink to a room alias is not opened: "_s + target, u"LINK"_s);
        return;
    }
    const QString location = u"/chats/"_s + target;
    if (router_->location() != location)
        router_->go(location);
    if (ids.size() < 2 || !ids.at(1).startsWith(u'$'))
        return;
    // The conversation screen takes the jump once it is on screen; it was built by the navigation above.
    const JumpToEventTarget jump{.roomId = target, .eventId = ids.at(1)};
    platform::state::ProviderContainer* providers = providers_;
    QPointer<platform::router::Router> alive = router_;
    QTimer::singleShot(0, router_.data(), [providers, alive, jump] {
        if (alive)
            providers->read(chatJumpToEventProvider).set(jump);
    });
}

MentionActionsBinding::MentionActionsBinding(platform::state::ProviderContainer& providers,
                                             platform::router::Router& router, QObject* parent)
    : QObject(parent), actions_(std::make_shared<RouterMentionActions>(providers, router))
{
    SharedWidgetServices::setMentionActions(actions_);
}

MentionActionsBinding::~MentionActionsBinding()
{
    if (SharedWidgetServices::mentionActions() == actions_)
        SharedWidgetServices::setMentionActions(nullptr);
}

} // namespace zv
