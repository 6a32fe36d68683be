#pragma once

#include "platform/prefs/preferences.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zv {

// The feed's small per-account values in the preferences store: the company-feed flags, the read marks of the
// activity list and the last visit. Keys are formed by FeedNotifier::keyFor; a missing key reads as none.
class FeedPreferences
{
public:
    static constexpr const char* kPostsKey = "qvr_social_posts_cache_v5";
    // The newest posts of the posts cache, sealed on their own so that a restart shows the first screen before
    // the whole cache is read.
    static constexpr const char* kPostsHeadKey = "qvr_social_posts_head_v1";
    static constexpr const char* kCommentsKey = "qvr_social_comments_cache_v4";
    static constexpr const char* kStoriesKey = "qvr_social_stories_cache_v4";
    static constexpr const char* kOptInKey = "qvr_social_opt_in_banner_v1";
    static constexpr const char* kJoinedKey = "qvr_social_public_feed_joined_v1";
    static constexpr const char* kReadNotificationsKey = "qvr_social_read_notifs_v1";
    static constexpr const char* kLastSeenKey = "qvr_social_last_seen_feed_v1";

    // The old keys without a user part, removed at every cache load.
    static const QStringList& legacyUnscopedKeys();

    explicit FeedPreferences(std::shared_ptr<platform::PreferencesService> service);

    std::optional<bool> flag(const QString& key) const;
    bool setFlag(const QString& key, bool value);
    QStringList texts(const QString& key) const;
    bool setTexts(const QString& key, const QStringList& values);
    std::optional<qint64> integer(const QString& key) const;
    bool setInteger(const QString& key, qint64 value);
    // A document an older build kept in the clear (the feed caches); none when there is none.
    std::optional<QByteArray> rawText(const QString& key) const;
    bool contains(const QString& key) const;
    void remove(const QString& key);

private:
    platform::prefs::Preferences prefs_;
};

} // namespace zv
