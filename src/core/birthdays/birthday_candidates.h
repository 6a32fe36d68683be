#pragma once

#include "core/birthdays/birthday_service.h"
#include "core/matrix/accounts/matrix_profile.h"
#include "platform/state/future_provider.h"
#include "platform/state/family.h"
#include "platform/state/provider.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zv::birthdays {

using UserRecords = std::map<QString, nlohmann::json>;
using ProfileSource = std::function<nlohmann::json(const QString& userId)>;
using BirthdayFetch = std::function<QCoro::Task<std::optional<QString>>(QString userId)>;

// A profile member as text: a string as it is, a number or flag in its JSON form, anything else empty.
QString profileText(const nlohmann::json& map, const char* key);

inline constexpr int kMaxBirthdayFetches = 500;
inline constexpr int kBirthdayFetchBatch = 16;

// The colleagues whose birthdays may be shown: the active directory entries first, then the user records not
// met yet; a colleague whose social profile or record hides the birthday is left out.
QList<BirthdayCandidate> collectBirthdayCandidates(const QList<MatrixProfile>& directory, const UserRecords& records,
                                                   const ProfileSource& profileOf);

struct EnrichedBirthdays
{
    QList<BirthdayCandidate> candidates;
    QMap<QString, QString> fetched;  // user id -> birthday text newly read from the network in this run
};

// Fills unparsable birthdays from the cache, then fetches the first 500 still missing, 16 at a time, each batch
// finished before the next starts.
QCoro::Task<EnrichedBirthdays> enrichBirthdays(QList<BirthdayCandidate> candidates, QMap<QString, QString> cache,
                                               BirthdayFetch fetch);

// What the providers read: the own id, the social profiles, the user records, a colleague's "im.vanu.profile",
// the preferences and the clock. The default is the process-wide services and the real clock; tests put theirs.
struct BirthdaySources
{
    std::function<QString()> ownUserId;
    ProfileSource socialProfile;
    std::function<QCoro::Task<UserRecords>()> loadRecords;
    std::function<QCoro::Task<std::optional<nlohmann::json>>(QString userId)> fetchVanuProfile;
    std::shared_ptr<platform::prefs::Preferences> prefs;
    std::function<QDateTime()> now;
};

// The birthday text of an "im.vanu.profile" map that does not hide it; none otherwise.
std::optional<QString> birthdayFromVanuProfile(const std::optional<nlohmann::json>& profile);

// The list of the next 30 days; `fetchMissing` reads the birthdays the cache lacks from the homeserver.
QCoro::Task<QList<BirthdayPerson>> computeBirthdays(BirthdaySources sources, QList<MatrixProfile> directory,
                                                    bool fetchMissing);
// A direct chat's peer when their birthday is within 7 days and shown; none for oneself or a hidden one.
QCoro::Task<std::optional<BirthdayPerson>> peerBirthday(BirthdaySources sources, QString peerUserId);

extern const platform::state::Provider<BirthdaySources> birthdaySourcesProvider;
extern const platform::state::FutureProvider<QList<BirthdayPerson>> upcomingBirthdaysProvider;
extern const platform::state::FutureProvider<QList<BirthdayPerson>> cachedBirthdaysProvider;
extern const platform::state::FutureProvider<QSet<QString>> birthdaySentProvider;
extern const platform::state::Family<platform::state::FutureProvider<std::optional<BirthdayPerson>>, QString>
    peerBirthdayProvider;

} // namespace zv::birthdays

namespace zv::birthdays {
// The own user id as the providers read it: the installed sources' when they give one, else the signed-in user's.
QString birthdayOwnUserId(platform::state::ProviderContainer& providers);
} // namespace zv::birthdays
