#pragma once

#include "core/matrix/room_administration.h"

#include <QMap>

#include <functional>
#include <stdexcept>

namespace zv::test {

// Room administration held in memory for widget tests: states and members are set by the test, every write
// is recorded and applied to them, and `failNext` makes the next write throw (a refusal of the server).
class FakeRoomAdministration : public RoomAdministration
{
public:
    struct Call
    {
        QString op;
        QString roomId;
        QString target;
        qint64 level = 0;
    };

    QMap<QString, RoomAdminState> states;
    QMap<QString, std::vector<RoomAdminMember>> roomMembers;
    std::vector<InviteCandidate> people;
    std::vector<InviteCandidate> directory;
    std::vector<Call> calls;
    std::optional<QString> failNext;

    std::optional<RoomAdminState> roomState(const QString& roomId) const override
    {
        if (!states.contains(roomId))
            return std::nullopt;
        return states.value(roomId);
    }
    std::vector<RoomAdminMember> members(const QString& roomId) const override { return roomMembers.value(roomId); }
    std::vector<InviteCandidate> knownPeople() const override { return people; }
    QStringList participantIds(const QString& roomId) const override
    {
        QStringList ids;
        for (const RoomAdminMember& member : roomMembers.value(roomId)) {
            if (member.membership == matrix::Membership::Join || member.membership == matrix::Membership::Invite
                || member.membership == matrix::Membership::Knock)
                ids.append(member.userId);
        }
        return ids;
    }

    QCoro::Task<void> setName(QString roomId, QString name) override
    {
        record(QStringLiteral("name"), roomId, name);
        states[roomId].name = name;
        Q_EMIT roomStateChanged(roomId);
        co_return;
    }
    QCoro::Task<void> setTopic(QString roomId, QString topic) override
    {
        record(QStringLiteral("topic"), roomId, topic);
        states[roomId].topic = topic;
        Q_EMIT roomStateChanged(roomId);
        co_return;
    }
    QCoro::Task<QString> setAvatar(QString roomId, QByteArray bytes, QString fileName, QString) override
    {
        record(QStringLiteral("avatar"), roomId, fileName, bytes.size());
        states[roomId].avatarUrl = QStringLiteral("mxc://fake/") + fileName;
        Q_EMIT roomStateChanged(roomId);
        co_return states[roomId].avatarUrl;
    }
    QCoro::Task<void> kick(QString roomId, QString userId) override
    {
        record(QStringLiteral("kick"), roomId, userId);
        setMembership(roomId, userId, matrix::Membership::Leave);
        co_return;
    }
    QCoro::Task<void> ban(QString roomId, QString userId) override
    {
        record(QStringLiteral("ban"), roomId, userId);
        setMembership(roomId, userId, matrix::Membership::Ban);
        co_return;
    }
    QCoro::Task<void> unban(QString roomId, QString userId) override
    {
        record(QStringLiteral("unban"), roomId, userId);
        setMembership(roomId, userId, matrix::Membership::Leave);
        co_return;
    }
    QCoro::Task<void> setMemberPowerLevel(QString roomId, QString userId, qint64 level) override
    {
        record(QStringLiteral("level"), roomId, userId, level);
        states[roomId].power.users.insert(userId, level);
        for (RoomAdminMember& member : roomMembers[roomId]) {
            if (member.userId == userId)
                member.powerLevel = level;
        }
        co_return;
    }
    QCoro::Task<void> invite(QString roomId, QString userId) override
    {
        record(QStringLiteral("invite"), roomId, userId);
        roomMembers[roomId].push_back({userId, userId, {}, matrix::Membership::Invite, 0});
        co_return;
    }
    QCoro::Task<std::vector<InviteCandidate>> searchUserDirectory(QString term, int limit) override
    {
        record(QStringLiteral("directory"), {}, term, limit);
        std::vector<InviteCandidate> hits;
        for (const InviteCandidate& person : directory) {
            if (static_cast<int>(hits.size()) < limit
                && (person.userId.contains(term, Qt::CaseInsensitive)
                    || person.displayName.contains(term, Qt::CaseInsensitive)))
                hits.push_back(person);
        }
        co_return hits;
    }

private:
    void record(QString op, QString roomId, QString target, qint64 level = 0)
    {
        calls.push_back({op, roomId, target, level});
        if (failNext)
            throw std::runtime_error(std::exchange(failNext, std::nullopt)->toStdString());
    }
    void setMembership(const QString& roomId, const QString& userId, matrix::Membership membership)
    {
        for (RoomAdminMember& member : roomMembers[roomId]) {
            if (member.userId == userId)
                member.membership = membership;
        }
        Q_EMIT roomStateChanged(roomId);
    }
};

} // namespace zv::test
