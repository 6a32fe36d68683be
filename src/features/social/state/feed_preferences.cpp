#include "features/social/state/feed_preferences.h"

using namespace Qt::StringLiterals;

namespace zv {

const QStringList& FeedPreferences::legacyUnscopedKeys()
{
    static const QStringList keys{u"qvr_social_posts_cache_v4"_s, u"qvr_social_comments_cache_v3"_s,
        u"qvr_social_stories_cache_v3"_s, u"vanu_social_posts_cache_v3"_s, u"vanu_social_comments_cache_v2"_s,
        u"vanu_social_stories_cache_v2"_s, u"opt_in_banner_dismissed"_s, u"public_feed_joined"_s};
    return keys;
}

namespace {

platform::prefs::Preferences preferencesOver(std::shared_ptr<platform::PreferencesService> service)
{
    if (service)
        return platform::prefs::Preferences(std::move(service));
    return platform::prefs::Preferences();
}

} // namespace

FeedPreferences::FeedPreferences(std::shared_ptr<platform::PreferencesService> service)
    : prefs_(preferencesOver(std::move(service)))
{
}

std::optional<bool> FeedPreferences::flag(const QString& key) const
{
    if (!prefs_.contains(key))
        return std::nullopt;
    // A value that is no boolean reads as missing, as a typed read of another kind would.
    const bool asTrue = prefs_.getBool(key, true);
    const bool asFalse = prefs_.getBool(key, false);
    if (asTrue != asFalse)
        return std::nullopt;
    return asTrue;
}

bool FeedPreferences::setFlag(const QString& key, bool value)
{
    return prefs_.setBool(key, value);
}

QStringList FeedPreferences::texts(const QString& key) const
{
    return prefs_.getStringList(key);
}

bool FeedPreferences::setTexts(const QString& key, const QStringList& values)
{
    return prefs_.setStringList(key, values);
}

std::optional<qint64> FeedPreferences::integer(const QString& key) const
{
    if (!prefs_.contains(key))
        return std::nullopt;
    const qint64 low = prefs_.getInt(key, -1);
    const qint64 high = prefs_.getInt(key, -2);
    if (low != high)
        return std::nullopt;
    return low;
}

bool FeedPreferences::setInteger(const QString& key, qint64 value)
{
    return prefs_.setInt(key, value);
}

std::optional<QByteArray> FeedPreferences::rawText(const QString& key) const
{
    if (!prefs_.contains(key))
        return std::nullopt;
    const std::string text = prefs_.getRawString(key);
    return QByteArray(text.data(), qsizetype(text.size()));
}

bool FeedPreferences::contains(const QString& key) const
{
    return prefs_.contains(key);
}

void FeedPreferences::remove(const QString& key)
{
    prefs_.remove(key);
}

} // namespace zv
