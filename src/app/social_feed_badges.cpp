#include "app/social_feed_badges.h"

#include "core/matrix/rooms/detached_work.h"
#include "features/social/state/feed_notifier.h"
#include "platform/state/provider_container.h"

namespace zv {

void SocialFeedBadgeSource::bind(platform::state::ProviderContainer& providers)
{
    providers_ = &providers;
    providers.listen(feedProvider, this, [this] {
        // Only a change of the badge is announced: the feed changes far more often than what the bars show.
        const SocialFeedBadges now = state();
        if (now == last_)
            return;
        last_ = now;
        emit changed();
    });
    last_ = state();
    emit changed();
}

SocialFeedBadges SocialFeedBadgeSource::state() const
{
    if (!providers_)
        return {};
    FeedNotifier& feed = providers_->read(feedProvider);
    return {feed.unreadNotificationsCount(), feed.hasUnreadFeedContent()};
}

void SocialFeedBadgeSource::markFeedAsSeen()
{
    if (!providers_)
        return;
    runQuietly(providers_->read(feedProvider).markFeedAsSeen());
}

void SocialFeedBadgeSource::resetForAccount()
{
    if (providers_)
        providers_->invalidate(feedProvider);
}

} // namespace zv
