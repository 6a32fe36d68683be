#pragma once

#include "core/matrix/room_participants_source.h"
#include "core/theme/app_theme.h"
#include "core/ui_logic/participant_lookup_index.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"
#include "shared/widgets/shared_widget_services.h"

#include <QHash>
#include <QList>
#include <QPalette>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <utility>

namespace zv::test {

// Records the URLs the components hand to the system's URL launcher instead of opening them.
class RecordingUrlLauncher : public platform::UrlLauncherService
{
public:
    bool canLaunch(const QUrl&) const override { return true; }
    bool launch(const QUrl& url) override
    {
        launched.append(url);
        return true;
    }

    QList<QUrl> launched;
};

// Records what message text asks the app to open.
class RecordingMentionActions : public MentionActions
{
public:
    void openUserProfile(QWidget*, const QString& userId, const QString& roomId) override
    {
        profiles.append({userId, roomId});
    }
    void openPermalink(QWidget*, const QUrl& permalink, const QString&) override { permalinks.append(permalink); }

    QList<std::pair<QString, QString>> profiles;
    QList<QUrl> permalinks;
};

// Rooms and their members as a test sets them.
class FixedParticipants : public RoomParticipantsSource
{
public:
    RoomParticipants participantsOf(const QString& roomId) const override { return rooms.value(roomId); }

    QHash<QString, RoomParticipants> rooms;
};

// Installs the recording services for one test and removes them afterwards.
class InstalledServices
{
public:
    InstalledServices()
        : launcher(std::make_shared<RecordingUrlLauncher>())
        , actions(std::make_shared<RecordingMentionActions>())
        , participants(std::make_shared<FixedParticipants>())
    {
        registry_.registrarFor(platform::names::urlLauncher).provide(launcher);
        platform::setRegistry(&registry_);
        SharedWidgetServices::setMentionActions(actions);
        SharedWidgetServices::setParticipantsSource(participants);
        ParticipantIndexCache::clear();
    }

    ~InstalledServices()
    {
        SharedWidgetServices::setMentionActions(nullptr);
        SharedWidgetServices::setParticipantsSource(nullptr);
        SharedWidgetServices::setMediaSession(nullptr);
        platform::setRegistry(nullptr);
    }

    std::shared_ptr<RecordingUrlLauncher> launcher;
    std::shared_ptr<RecordingMentionActions> actions;
    std::shared_ptr<FixedParticipants> participants;

private:
    platform::PlatformRegistry registry_;
};

inline QPalette lightPalette()
{
    return AppTheme::light().palette();
}

inline QPalette darkPalette()
{
    return AppTheme::dark().palette();
}

} // namespace zv::test
