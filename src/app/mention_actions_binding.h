#pragma once

#include "shared/widgets/shared_widget_services.h"

#include <QObject>
#include <QPointer>

namespace zv {

namespace platform::router {
class Router;
}

namespace platform::state {
class ProviderContainer;
}

// What a tap on a mention pill or a permalink of message text opens: a person opens their profile card
// (UserProfileModal::show: a dialog on wide windows, a page otherwise), a room permalink opens the room
// ("/chats/<room id>") and an event permalink opens the room at that message (a jump request for the
// conversation screen). Room aliases are not resolved here: such a link only writes a log line.
class RouterMentionActions final : public MentionActions
{
public:
    RouterMentionActions(platform::state::ProviderContainer& providers, platform::router::Router& router);

    void openUserProfile(QWidget* context, const QString& userId, const QString& roomId) override;
    void openPermalink(QWidget* context, const QUrl& permalink, const QString& roomId) override;

private:
    platform::state::ProviderContainer* providers_;
    QPointer<platform::router::Router> router_;
};

// Installs RouterMentionActions as the shared widgets' mention actions while it lives; removes them (taps then
// open nothing) when destroyed, so no tap reaches a router that is gone. Main thread only.
class MentionActionsBinding : public QObject
{
    Q_OBJECT

public:
    MentionActionsBinding(platform::state::ProviderContainer& providers, platform::router::Router& router,
                          QObject* parent = nullptr);
    ~MentionActionsBinding() override;

private:
    std::shared_ptr<RouterMentionActions> actions_;
};

} // namespace zv
