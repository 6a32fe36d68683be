#pragma once

#include "features/room_tools/room_tool_page.h"
#include "platform/state/provider_container.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QLabel;
class QListView;
class QPushButton;

namespace zv {

namespace platform::router {
class Router;
}

class GroupMemberModel;
class VanuAppBar;

// A group room's summary and the members the client knows; the full member list loads on request. It changes
// nothing in the room. Member ids are drawn as plain text.
class GroupInfoScreen : public RoomToolPage
{
    Q_OBJECT

public:
    GroupInfoScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                    QString groupId, QWidget* parent = nullptr);

    // Loads the room's full member list; the members arrive through the member snapshot.
    QCoro::Task<void> loadFullMembers();

    bool isLoadingFullMembers() const { return loading_; }
    bool fullListLoaded() const { return fullLoaded_; }
    std::optional<QString> loadError() const { return error_; }

    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QLabel* memberLabel() const { return memberLabel_; }
    QLabel* progressLabel() const { return progress_; }
    QPushButton* loadButton() const { return loadButton_; }
    QLabel* errorLabel() const { return errorLabel_; }
    GroupMemberModel* memberModel() const { return model_; }
    QListView* memberView() const { return view_; }

private:
    void build();
    void refresh();

    platform::state::ProviderContainer& providers_;
    QString groupId_;
    bool loading_ = false;
    bool fullLoaded_ = false;
    std::optional<QString> error_;

    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* memberLabel_ = nullptr;
    QLabel* progress_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    GroupMemberModel* model_ = nullptr;
    QListView* view_ = nullptr;
    std::vector<platform::state::Subscription> follows_;
};

} // namespace zv
