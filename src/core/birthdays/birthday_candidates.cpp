#include "core/birthdays/birthday_candidates.h"

#include "core/matrix/providers/admin_providers.h"
#include "core/matrix/providers/company_directory.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/server/matrix_admin_service.h"
#include "core/matrix/social/social_profile_rules.h"
#include "core/matrix/social_service/matrix_social_service.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace zv::birthdays {

QString profileText(const nlohmann::json& map, const char* key)
{
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number() || it->is_boolean())
        return QString::fromStdString(it->dump());
    return {};
}

namespace {

using platform::state::Ref;

bool hidden(const nlohmann::json& map)
{
    return map.is_object() && socialprofile::birthdayHiddenIn(map);
}

QString nameFor(const QString& userId, const nlohmann::json& profile, const nlohmann::json* record,
                const QString& displayName)
{
    QString name = profileText(profile, "full_name").trimmed();
    if (name.isEmpty() && record)
        name = profileText(*record, "full_name").trimmed();
    if (!name.isEmpty())
        return name;
    return socialprofile::parseEmployeeDisplayParts(displayName, userId).fullName;
}

QString birthdayFor(const nlohmann::json& profile, const nlohmann::json* record)
{
    QString birthday = profileText(profile, "birthday").trimmed();
    if (birthday.isEmpty() && record)
        birthday = profileText(*record, "birthday").trimmed();
    return birthday;
}

bool parses(const QString& text) { return BirthdayService::parse(text).has_value(); }

// The list providers are computed again when the directory's number of entries changes, not on other changes.
const platform::state::Provider<int> directoryEntryCountProvider(
    [](Ref& ref) {
        const auto& directory = ref.watch(companyDirectoryProvider);
        return directory.hasValue() ? static_cast<int>(directory.value().entries.size()) : -1;
    },
    {.autoDispose = true});

QString ownIdOf(Ref& ref, const BirthdaySources& sources)
{
    if (sources.ownUserId)
        return sources.ownUserId();
    return ref.watch(currentUserIdProvider).value_or(QString());
}

QCoro::Task<QList<BirthdayPerson>> listFor(Ref& ref, bool fetchMissing)
{
    ref.watch(directoryEntryCountProvider);
    BirthdaySources sources = ref.watch(birthdaySourcesProvider);
    const QString own = ownIdOf(ref, sources);
    const auto& directory = ref.read(companyDirectoryProvider);
    QList<MatrixProfile> entries = directory.hasValue() ? directory.value().entries : QList<MatrixProfile>{};
    sources.ownUserId = [own] { return own; };
    co_return co_await computeBirthdays(std::move(sources), std::move(entries), fetchMissing);
}

} // namespace

QList<BirthdayCandidate> collectBirthdayCandidates(const QList<MatrixProfile>& directory, const UserRecords& records,
                                                   const ProfileSource& profileOf)
{
    QList<BirthdayCandidate> candidates;
    QSet<QString> seen;
    const auto recordOf = [&records](const QString& userId) -> const nlohmann::json* {
        const auto it = records.find(userId);
        return it == records.end() ? nullptr : &it->second;
    };

    for (const MatrixProfile& entry : directory) {
        if (entry.availability != PeerAvailabilityStatus::active)
            continue;
        if (seen.contains(entry.userId))
            continue;
        seen.insert(entry.userId);
        const nlohmann::json profile = profileOf(entry.userId);
        const nlohmann::json* record = recordOf(entry.userId);
        if (hidden(profile) || (record && hidden(*record)))
            continue;
        candidates.append(BirthdayCandidate{entry.userId,
                                            nameFor(entry.userId, profile, record, entry.displayName.value_or(QString())),
                                            entry.avatarUrl, birthdayFor(profile, record)});
    }

    for (const auto& [userId, record] : records) {
        if (!userId.startsWith(u'@') || seen.contains(userId))
            continue;
        seen.insert(userId);
        const nlohmann::json profile = profileOf(userId);
        if (hidden(profile) || hidden(record))
            continue;
        candidates.append(BirthdayCandidate{userId, nameFor(userId, profile, &record, profileText(record, "displayname")),
                                            std::nullopt, birthdayFor(profile, &record)});
    }
    return candidates;
}

QCoro::Task<EnrichedBirthdays> enrichBirthdays(QList<BirthdayCandidate> candidates, QMap<QString, QString> cache,
                                               BirthdayFetch fetch)
{
    EnrichedBirthdays result{std::move(candidates), {}};
    QList<qsizetype> missing;
    for (qsizetype i = 0; i < result.candidates.size(); ++i) {
        BirthdayCandidate& candidate = result.candidates[i];
        if (parses(candidate.rawBirthday))
            continue;
        const auto cached = cache.constFind(candidate.userId);
        if (cached != cache.constEnd() && parses(*cached)) {
            candidate.rawBirthday = *cached;
            continue;
        }
        missing.append(i);
    }
    if (missing.size() > kMaxBirthdayFetches)
        missing.resize(kMaxBirthdayFetches);

    for (qsizetype start = 0; start < missing.size(); start += kBirthdayFetchBatch) {
        const qsizetype end = std::min<qsizetype>(start + kBirthdayFetchBatch, missing.size());
        // Tasks start when called: the whole batch is in flight before the first is awaited.
        std::vector<QCoro::Task<std::optional<QString>>> batch;
        batch.reserve(static_cast<size_t>(end - start));
        for (qsizetype k = start; k < end; ++k)
            batch.push_back(fetch(result.candidates[missing[k]].userId));
        for (qsizetype k = start; k < end; ++k) {
            const std::optional<QString> text = co_await std::move(batch[static_cast<size_t>(k - start)]);
            const QString trimmed = text.value_or(QString()).trimmed();
            if (trimmed.isEmpty() || !parses(trimmed))
                continue;
            BirthdayCandidate& candidate = result.candidates[missing[k]];
            candidate.rawBirthday = trimmed;
            result.fetched.insert(candidate.userId, trimmed);
        }
    }
    co_return result;
}

std::optional<QString> birthdayFromVanuProfile(const std::optional<nlohmann::json>& profile)
{
    if (!profile || !profile->is_object() || socialprofile::birthdayHiddenIn(profile))
        return std::nullopt;
    if (!profile->contains("birthday"))
        return std::nullopt;
    return profileText(*profile, "birthday");
}

QCoro::Task<QList<BirthdayPerson>> computeBirthdays(BirthdaySources sources, QList<MatrixProfile> directory,
                                                    bool fetchMissing)
{
    const QString own = sources.ownUserId ? sources.ownUserId() : QString();
    if (own.isEmpty())
        co_return QList<BirthdayPerson>{};

    UserRecords records;
    try {
        if (sources.loadRecords)
            records = co_await sources.loadRecords();
    } catch (const std::exception&) {
        // The list is built from the directory alone.
        records.clear();
    }

    const auto candidates = collectBirthdayCandidates(directory, records, sources.socialProfile);
    const QDateTime now = sources.now();
    const auto cache = BirthdayService::loadBirthdayCache(*sources.prefs, now);
    BirthdayFetch fetch;
    if (fetchMissing) {
        fetch = [read = sources.fetchVanuProfile](QString userId) -> QCoro::Task<std::optional<QString>> {
            co_return birthdayFromVanuProfile(co_await read(std::move(userId)));
        };
    } else {
        fetch = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    }
    EnrichedBirthdays enriched = co_await enrichBirthdays(candidates, cache, std::move(fetch));
    if (!enriched.fetched.isEmpty())
        BirthdayService::putBirthdayCache(*sources.prefs, enriched.fetched, sources.now());
    co_return BirthdayService::upcoming(enriched.candidates, own, sources.now());
}

QCoro::Task<std::optional<BirthdayPerson>> peerBirthday(BirthdaySources sources, QString peerUserId)
{
    const QString peer = peerUserId.trimmed();
    const QString own = sources.ownUserId ? sources.ownUserId() : QString();
    if (peer.isEmpty() || peer == own || own.isEmpty())
        co_return std::nullopt;
    const nlohmann::json profile = sources.socialProfile(peer);
    if (hidden(profile))
        co_return std::nullopt;

    QString text = profileText(profile, "birthday").trimmed();
    if (!parses(text)) {
        const auto cache = BirthdayService::loadBirthdayCache(*sources.prefs, sources.now());
        const auto cached = cache.constFind(peer);
        if (cached != cache.constEnd() && parses(*cached)) {
            text = *cached;
        } else {
            const auto fetched = birthdayFromVanuProfile(co_await sources.fetchVanuProfile(peer));
            const QString trimmed = fetched.value_or(QString()).trimmed();
            if (!parses(trimmed))
                co_return std::nullopt;
            BirthdayService::putBirthdayCache(*sources.prefs, {{peer, trimmed}}, sources.now());
            text = trimmed;
        }
    }
    const BirthdayDate date = *BirthdayService::parse(text);
    const int days = BirthdayService::daysUntil(date, sources.now());
    if (days > 7)
        co_return std::nullopt;
    QString name = profileText(profile, "full_name").trimmed();
    if (name.isEmpty())
        name = socialprofile::parseEmployeeDisplayParts(profileText(profile, "displayname"), peer).fullName;
    co_return BirthdayPerson{peer, name, std::nullopt, date, days};
}

const platform::state::Provider<BirthdaySources> birthdaySourcesProvider([](Ref&) {
    BirthdaySources sources;
    sources.socialProfile = [](const QString& userId) {
        return MatrixSocialService::instance().getSocialProfileData(userId);
    };
    sources.loadRecords = []() -> QCoro::Task<UserRecords> { co_return co_await sharedMatrixAdminService().loadAllUserMetadata(); };
    sources.fetchVanuProfile = [](QString userId) -> QCoro::Task<std::optional<nlohmann::json>> {
        co_return co_await sharedMatrixAdminService().fetchVanuProfile(std::move(userId));
    };
    sources.prefs = std::make_shared<platform::prefs::Preferences>();
    sources.now = [] { return QDateTime::currentDateTime(); };
    return sources;
});

const platform::state::FutureProvider<QList<BirthdayPerson>> upcomingBirthdaysProvider(
    [](Ref& ref) { return listFor(ref, true); }, {.autoDispose = true});

const platform::state::FutureProvider<QList<BirthdayPerson>> cachedBirthdaysProvider(
    [](Ref& ref) { return listFor(ref, false); }, {.autoDispose = true});

const platform::state::FutureProvider<QSet<QString>> birthdaySentProvider(
    [](Ref& ref) -> QCoro::Task<QSet<QString>> {
        const BirthdaySources sources = ref.watch(birthdaySourcesProvider);
        const QString own = ownIdOf(ref, sources);
        if (own.isEmpty())
            co_return QSet<QString>{};
        co_return BirthdayService::sentThisYear(*sources.prefs, own, sources.now().date().year());
    },
    {.autoDispose = true});

const platform::state::Family<platform::state::FutureProvider<std::optional<BirthdayPerson>>, QString>
    peerBirthdayProvider(
        [](Ref& ref, const QString& peer) -> QCoro::Task<std::optional<BirthdayPerson>> {
            BirthdaySources sources = ref.watch(birthdaySourcesProvider);
            const QString own = ownIdOf(ref, sources);
            sources.ownUserId = [own] { return own; };
            co_return co_await peerBirthday(std::move(sources), peer);
        },
        {.autoDispose = true});

} // namespace zv::birthdays

namespace zv::birthdays {
QString birthdayOwnUserId(platform::state::ProviderContainer& providers)
{
    const BirthdaySources& sources = providers.read(birthdaySourcesProvider);
    if (sources.ownUserId)
        return sources.ownUserId();
    return providers.read(currentUserIdProvider).value_or(QString());
}
} // namespace zv::birthdays
