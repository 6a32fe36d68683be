#pragma once

#include <QString>

#include <functional>
#include <optional>

// Readable author names and avatars for what a feed pass builds. Payloads carry the name and avatar their
// writer saw, which may be missing, placeholders ("Tôi", "Thành viên") or raw ids; the resolver prefers a usable
// hint, then what the service caches, then the room's member state, and when nothing usable is known it starts a
// profile fetch in the background (at most five a pass) so that the next pass does better.
namespace zv::socialfeed {

struct AuthorLookups
{
    // The service's people lookup: its profile cache, the own profile, remembered peers, member state.
    std::function<std::optional<QString>(const QString& userId)> cachedDisplayName;
    std::function<std::optional<QString>(const QString& userId)> cachedAvatarUrl;
    // Whether the profile cache has an entry for the user (a fetch was made or the name is known).
    std::function<bool(const QString& userId)> hasCacheEntry;
    // The member's display name in the room as the client library computes it (the state's name, else the
    // localpart with underscores as spaces, each word capitalised), and the member's avatar address.
    std::function<std::optional<QString>(const QString& roomId, const QString& userId)> memberDisplayName;
    std::function<std::optional<QString>(const QString& roomId, const QString& userId)> memberAvatarUrl;
    // An mxc URI as its download address; an http(s) address as it is; none otherwise.
    std::function<std::optional<QString>(const QString& url)> mxcToHttp;
    // Starts a profile fetch that fills the cache; not waited for.
    std::function<void(const QString& userId)> startProfileFetch;
};

// Present, trimmed, not "Tôi", not "Thành viên" and not a raw id or placeholder.
bool isUsableAuthorName(const std::optional<QString>& name);

// The resolver of one pass: its fetch budget lives as long as it does.
class AuthorResolver
{
public:
    static constexpr int kFetchBudget = 5;

    explicit AuthorResolver(AuthorLookups lookups) : lookups_(std::move(lookups)) {}

    // Never empty.
    QString resolveAuthorName(const QString& roomId, const QString& userId, const std::optional<QString>& hint);
    // An http(s) address or none.
    std::optional<QString> resolveAuthorAvatar(const QString& roomId, const QString& userId,
        const std::optional<QString>& hint);
    // At most one fetch, only for a user the cache has no entry for, while the budget lasts.
    void scheduleProfileFetchIfNeeded(const QString& userId);
    int fetchesStarted() const { return fetches_; }
    // An mxc URI as its download address, an http(s) address as it is; none otherwise.
    std::optional<QString> toHttp(const QString& url) const;

private:
    AuthorLookups lookups_;
    int fetches_ = 0;
};

} // namespace zv::socialfeed
