#include "core/ui_logic/participant_lookup_index.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QRegularExpression& employeeCodePattern()
{
    static const QRegularExpression pattern(u"NV\\d+"_s, QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& allDigitsPattern()
{
    static const QRegularExpression pattern(u"^\\d+$"_s);
    return pattern;
}

QString employeeCodeIn(const QString& text)
{
    const auto match = employeeCodePattern().match(text);
    return match.hasMatch() ? match.captured(0).toLower() : QString();
}

void insertFirst(QHash<QString, int>& map, const QString& key, int index)
{
    if (!key.isEmpty() && !map.contains(key))
        map.insert(key, index);
}

} // namespace

QString ParticipantLookupIndex::idKeyOf(const RoomParticipant& participant)
{
    return participant.userId.isEmpty() ? u"@unknown:unknown"_s : participant.userId.toLower();
}

ParticipantLookupIndex::ParticipantLookupIndex(const QList<RoomParticipant>& participants)
    : participants_(participants)
{
    for (int i = 0; i < participants_.size(); ++i) {
        const RoomParticipant& member = participants_.at(i);
        const QString name = member.displayName.trimmed().toLower();
        if (!name.isEmpty()) {
            insertFirst(byName_, name, i);
            nameEntries_.append({name, i});
            insertFirst(byEmployeeCode_, employeeCodeIn(name), i);
        }
        const QString id = idKeyOf(member);
        insertFirst(byId_, id, i);
        if (id.startsWith(u'@'))
            insertFirst(byId_, id.mid(1), i);
        QString localpart = id.section(u':', 0, 0);
        localpart.remove(u'@');
        if (localpart.size() <= 20 && !localpart.contains(u'=') && !allDigitsPattern().match(localpart).hasMatch())
            insertFirst(byLocalpart_, localpart, i);
    }
}

std::optional<RoomParticipant> ParticipantLookupIndex::at(const QHash<QString, int>& map, const QString& key) const
{
    const auto found = map.constFind(key);
    if (found == map.constEnd())
        return std::nullopt;
    return participants_.at(*found);
}

std::optional<RoomParticipant> ParticipantLookupIndex::find(const QString& query) const
{
    if (auto hit = at(byName_, query))
        return hit;
    if (auto hit = at(byId_, query))
        return hit;
    if (const QString code = employeeCodeIn(query); !code.isEmpty()) {
        if (auto hit = at(byEmployeeCode_, code))
            return hit;
    }
    if (query.size() >= 3) {
        for (const auto& [name, index] : nameEntries_) {
            if (name.startsWith(query))
                return participants_.at(index);
        }
    }
    return at(byLocalpart_, query);
}

namespace {

struct CachedIndex
{
    quint64 version = 0;
    std::shared_ptr<const ParticipantLookupIndex> index;
};

QHash<QString, CachedIndex>& roomIndexes()
{
    static QHash<QString, CachedIndex> cache;
    return cache;
}

} // namespace

std::shared_ptr<const ParticipantLookupIndex> ParticipantIndexCache::indexFor(const QString& roomId,
                                                                              const RoomParticipants& participants)
{
    auto& cache = roomIndexes();
    const auto found = cache.constFind(roomId);
    if (found != cache.constEnd() && found->version == participants.memberStateVersion && found->index)
        return found->index;
    auto index = std::make_shared<const ParticipantLookupIndex>(participants.members);
    cache.insert(roomId, CachedIndex{participants.memberStateVersion, index});
    return index;
}

void ParticipantIndexCache::clear()
{
    roomIndexes().clear();
}

} // namespace zv
