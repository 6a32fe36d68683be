#include "core/matrix/providers/company_directory.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <QSet>

#include <unordered_map>

using namespace Qt::StringLiterals;

namespace zv {

bool operator==(const CompanyDirectory& a, const CompanyDirectory& b)
{
    if (a.entries.size() != b.entries.size())
        return false;
    for (qsizetype i = 0; i < a.entries.size(); ++i) {
        const MatrixProfile& x = a.entries[i];
        const MatrixProfile& y = b.entries[i];
        if (x.userId != y.userId || x.displayName != y.displayName || x.avatarUrl != y.avatarUrl
            || x.availability != y.availability)
            return false;
    }
    return true;
}

namespace {

// The name of an entry, and whether it is one to remember (a good name, or the placeholder a user without any
// shows).
std::pair<QString, bool> chooseName(const QString& userId, const QString& libraryName,
    const ViewerPeerIdentityStore& identities)
{
    if (!DisplayNameSanitizer::isRawOrInvalid(libraryName))
        return {libraryName, true};
    QString name = [&] {
        if (const auto remembered = identities.get(userId))
            return remembered->displayName;
        return DisplayNameSanitizer::cleanMatrixId(userId);
    }();
    const bool remember =
        !DisplayNameSanitizer::isRawOrInvalid(name) || name == DisplayNameSanitizer::defaultUserName();
    return {std::move(name), remember};
}

// The participants of each room as last read, with the room's state revision after reading (reading may load
// the members from the store, which moves the revision): a rebuild reads again only the rooms whose state
// changed since, a sync touching few of them. Keyed by the room object's serial, which no other room object
// of the process shares. Main thread only, as the directory is.
struct RoomParticipants
{
    quint64 revision = 0;
    std::vector<matrix::Member::ParticipantText> people;
};

const std::vector<matrix::Member::ParticipantText>& participantsOf(const matrix::Room& room,
    std::unordered_map<quint64, RoomParticipants>& previous, std::unordered_map<quint64, RoomParticipants>& current)
{
    if (const auto kept = current.find(room.serial()); kept != current.end())
        return kept->second.people; // the same room listed twice
    if (const auto kept = previous.find(room.serial());
        kept != previous.end() && kept->second.revision == room.stateRevision())
        return current.emplace(room.serial(), std::move(kept->second)).first->second.people;
    RoomParticipants read;
    // The members' texts are read for the three fields an entry needs, not parsed whole.
    room.forEachParticipant(
        [&read](const matrix::Member::ParticipantText& member) { read.people.push_back(member); });
    read.revision = room.stateRevision();
    return current.emplace(room.serial(), std::move(read)).first->second.people;
}

} // namespace

CompanyDirectory buildCompanyDirectory(const QString& ownUserId,
    const std::vector<std::shared_ptr<matrix::Room>>& rooms, ViewerPeerIdentityStore& identities)
{
    // Rooms no longer listed drop out of the cache with each build.
    static std::unordered_map<quint64, RoomParticipants> cache;
    std::unordered_map<quint64, RoomParticipants> current;
    current.reserve(rooms.size());
    CompanyDirectory directory;
    QSet<QString> seen;
    for (const auto& room : rooms) {
        if (!room)
            continue;
        for (const matrix::Member::ParticipantText& member : participantsOf(*room, cache, current)) {
            const QString& userId = member.userId;
            if (userId == ownUserId || seen.contains(userId))
                continue;
            seen.insert(userId);
            auto [name, good] = chooseName(userId, member.rawDisplayName.trimmed(), identities);
            std::optional<QString> avatar;
            if (!member.avatarUrl.isEmpty())
                avatar = member.avatarUrl;
            else if (const auto remembered = identities.get(userId))
                avatar = remembered->avatarUrl;
            if (good)
                identities.remember(avatar, name, userId);
            directory.entries.append(
                MatrixProfile{userId, std::move(name), std::move(avatar), PeerAvailabilityStatus::active});
        }
    }
    cache = std::move(current);
    return directory;
}

const platform::state::Provider<platform::state::AsyncValue<CompanyDirectory>> companyDirectoryProvider(
    [](platform::state::Ref& ref) {
        using Value = platform::state::AsyncValue<CompanyDirectory>;
        ref.watch(matrixCurrentStateProvider);
        // Every room list the room service emits may carry joins, leaves and renames.
        ref.watch(roomListStreamProvider);
        MatrixSessionAccess* session = ref.watch(matrixServiceProvider);
        matrix::Client* client = session->currentClient();
        if (!client)
            return Value::error(std::make_exception_ptr(MatrixServiceError(u"Matrix client not initialized"_s)));
        ref.invalidateOn(client, &matrix::Client::membershipChanged);
        ref.connect(client, &matrix::Client::roomStateEvent, [&ref](const QString&, const matrix::Event& event) {
            if (event.type() == u"m.room.member"_s)
                ref.invalidateSelf();
        });
        try {
            std::vector<std::shared_ptr<matrix::Room>> rooms;
            if (client->isLogged())
                rooms = client->rooms().rooms();
            return Value::data(buildCompanyDirectory(client->userId(), rooms, ViewerPeerIdentityStore::instance()));
        } catch (...) {
            return Value::error(std::current_exception());
        }
    });

} // namespace zv
