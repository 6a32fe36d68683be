#pragma once

#include "features/workspace_rail/workspace_rail_services.h"

#include <QPointer>

namespace zv {

namespace platform::state {
class ProviderContainer;
}

// The rail's and the bottom bar's view of the social feed: the badge of the feed state holder (unread activity
// and new content since the last visit), the visit record, and the account switcher's reset, which drops the
// holder so that the next read builds it for the account active now. Reports nothing until it is bound to the
// application's providers.
class SocialFeedBadgeSource final : public FeedBadgeSource
{
    Q_OBJECT

public:
    using FeedBadgeSource::FeedBadgeSource;

    // Follows feedProvider in the container (building the holder now).
    void bind(platform::state::ProviderContainer& providers);

    SocialFeedBadges state() const override;
    void markFeedAsSeen() override;
    void resetForAccount() override;

private:
    platform::state::ProviderContainer* providers_ = nullptr;
    SocialFeedBadges last_;
};

} // namespace zv
