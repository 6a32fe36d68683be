#include "core/matrix/social/social_feed_authors.h"

#include "core/utils/display_name_sanitizer.h"
#include "core/utils/optional_text.h"

using namespace Qt::StringLiterals;

namespace zv::socialfeed {

bool isUsableAuthorName(const std::optional<QString>& name)
{
    const auto trimmed = trimmedNonBlank(name);
    return trimmed && *trimmed != u"Tôi"_s && *trimmed != u"Thành viên"_s
        && !DisplayNameSanitizer::isRawOrInvalid(trimmed);
}

QString AuthorResolver::resolveAuthorName(const QString& roomId, const QString& userId,
    const std::optional<QString>& hint)
{
    if (isUsableAuthorName(hint))
        return hint->trimmed();
    if (lookups_.cachedDisplayName) {
        if (const auto cached = trimmedNonBlank(lookups_.cachedDisplayName(userId)))
            return *cached;
    }
    if (lookups_.memberDisplayName) {
        const auto member = trimmedNonBlank(lookups_.memberDisplayName(roomId, userId));
        if (member && *member != u"Tôi"_s && !DisplayNameSanitizer::isRawOrInvalid(member))
            return *member;
    }
    scheduleProfileFetchIfNeeded(userId);
    return DisplayNameSanitizer::cleanMatrixId(userId, u"Thành viên"_s);
}

std::optional<QString> AuthorResolver::resolveAuthorAvatar(const QString& roomId, const QString& userId,
    const std::optional<QString>& hint)
{
    const auto convert = [this](const std::optional<QString>& url) -> std::optional<QString> {
        const auto text = trimmedNonBlank(url);
        if (!text || !lookups_.mxcToHttp)
            return std::nullopt;
        return trimmedNonBlank(lookups_.mxcToHttp(*text));
    };
    if (const auto fromHint = convert(hint))
        return fromHint;
    if (lookups_.cachedAvatarUrl) {
        if (const auto cached = trimmedNonBlank(lookups_.cachedAvatarUrl(userId)))
            return cached;
    }
    if (lookups_.memberAvatarUrl) {
        if (const auto member = convert(lookups_.memberAvatarUrl(roomId, userId)))
            return member;
    }
    scheduleProfileFetchIfNeeded(userId);
    return std::nullopt;
}

std::optional<QString> AuthorResolver::toHttp(const QString& url) const
{
    if (url.trimmed().isEmpty() || !lookups_.mxcToHttp)
        return std::nullopt;
    return trimmedNonBlank(lookups_.mxcToHttp(url.trimmed()));
}

void AuthorResolver::scheduleProfileFetchIfNeeded(const QString& userId)
{
    if (userId.isEmpty() || (lookups_.hasCacheEntry && lookups_.hasCacheEntry(userId)))
        return;
    if (fetches_ >= kFetchBudget)
        return;
    ++fetches_;
    if (lookups_.startProfileFetch)
        lookups_.startProfileFetch(userId);
}

} // namespace zv::socialfeed
