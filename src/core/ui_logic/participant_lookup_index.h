#pragma once

#include "core/matrix/room_participants_source.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace zv {

// Finds the room member a mention names: by display name, user id, employee code ("NV123"), display-name
// prefix or id local part. Built once per room and member-state version and shared by every message of the
// room. When two members share a key, the earlier one wins.
class ParticipantLookupIndex
{
public:
    explicit ParticipantLookupIndex(const QList<RoomParticipant>& participants);

    // `query` lower-cased and trimmed. The first hit of: exact display name, user id (with or without the
    // leading "@"), employee code, display-name prefix (queries of three or more characters), local part.
    std::optional<RoomParticipant> find(const QString& query) const;

    int size() const { return int(participants_.size()); }

    // The user id the index keys a member by: lower-cased, "@unknown:unknown" when the member has none.
    static QString idKeyOf(const RoomParticipant& participant);

private:
    std::optional<RoomParticipant> at(const QHash<QString, int>& map, const QString& key) const;

    QList<RoomParticipant> participants_;
    QHash<QString, int> byName_;
    QList<std::pair<QString, int>> nameEntries_;
    QHash<QString, int> byEmployeeCode_;
    QHash<QString, int> byId_;
    QHash<QString, int> byLocalpart_;
};

// The process-wide indexes, one per room. A room's index is rebuilt when its member-state version changes,
// so a renamed member is found under the new name at once. Main thread only.
class ParticipantIndexCache
{
public:
    ParticipantIndexCache() = delete;

    static std::shared_ptr<const ParticipantLookupIndex> indexFor(const QString& roomId,
                                                                  const RoomParticipants& participants);
    static void clear();
};

} // namespace zv
