#pragma once

// What the room administration dialogs talk to in widget tests: the room administration in memory (with
// refusals by user id) and the settings dialog's services in memory.
#include "features/room_admin/member_candidates.h"
#include "features/room_admin/room_settings_services.h"
#include "tests/support/fake_room_administration.h"

#include <QSet>

#include <stdexcept>

namespace zv::test {

inline QStringList idsOf(const std::vector<MemberCandidate>& candidates)
{
    QStringList ids;
    for (const MemberCandidate& candidate : candidates)
        ids.append(candidate.userId);
    return ids;
}

// Refuses the invitation of the users named in `refused`, as a server would (someone banned).
class RefusingAdministration : public FakeRoomAdministration
{
public:
    QCoro::Task<void> invite(QString roomId, QString userId) override
    {
        if (refused.contains(userId)) {
            calls.push_back({QStringLiteral("invite"), roomId, userId, 0});
            throw std::runtime_error("M_FORBIDDEN: user is banned");
        }
        co_await FakeRoomAdministration::invite(std::move(roomId), std::move(userId));
    }

    QSet<QString> refused;
};

class MemorySettingsServices : public RoomSettingsServices
{
public:
    Level notificationLevel(const QString&) const override { return level; }
    QCoro::Task<bool> setNotificationLevel(QString, Level wanted) override
    {
        levelRequests.push_back(wanted);
        if (levelAccepted)
            level = wanted;
        co_return levelAccepted;
    }
    NotificationSoundPreset soundPreset(const QString&) const override { return preset; }
    QCoro::Task<void> setSoundPreset(QString, NotificationSoundPreset chosen) override
    {
        preset = chosen;
        co_return;
    }
    void playSample(NotificationSoundPreset played) override { samples.push_back(played); }
    AiConsent aiConsent(const QString&) const override { return consent; }
    std::optional<QString> revokeAiConsent(const QString&) override
    {
        if (storeFails)
            return QStringLiteral("the preferences could not be written");
        consent = AiConsent::none;
        return std::nullopt;
    }

    Level level = Level::notify;
    bool levelAccepted = true;
    std::vector<Level> levelRequests;
    NotificationSoundPreset preset = NotificationSoundPreset::systemDefault;
    std::vector<NotificationSoundPreset> samples;
    AiConsent consent = AiConsent::none;
    bool storeFails = false;
};

} // namespace zv::test
