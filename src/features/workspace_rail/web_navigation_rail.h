#pragma once

#include "features/workspace_rail/rail_badges.h"
#include "features/workspace_rail/rail_texts.h"
#include "features/workspace_rail/workspace_rail_services.h"
#include "shared/widgets/scaffold/workspace_services.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zv {

namespace platform::state {
class ProviderContainer;
}

class CreateSpaceDialog;
class RailAvatarButton;
class RailGlyphButton;
class RailItemButton;
class SpaceDetailsForm;
class SpaceButton;

// The far-left column of the wide-window workspace, 68 px wide: the account's avatar (a right click or the chip
// below it opens the account switcher), the chat sections and the feed with their badges, the account's spaces
// with the unread counts of their rooms and the "+" that creates one, then the assistant, the office, contacts,
// discovery, the profile and the settings. It reports choices through the inputs' callbacks and keeps only the
// loaded profile: badges and spaces are read afresh whenever the rooms, the feed or the session change.
class WebNavigationRail : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 68;

    // `feed` may be null (no feed badge).
    WebNavigationRail(platform::state::ProviderContainer& providers, WorkspaceRailServices& services,
                      FeedBadgeSource* feed, RailInputs inputs, QWidget* parent = nullptr);
    ~WebNavigationRail() override;

    // What the rail shows, for tests.
    RailItemButton* itemFor(WebNavSection section) const;
    RailItemButton* officeButton() const { return office_; }
    RailItemButton* callHistoryButton() const { return callHistory_; }
    RailAvatarButton* avatarButton() const { return avatar_; }
    RailGlyphButton* switchChip() const { return chip_; }
    RailGlyphButton* createSpaceButton() const { return createSpace_; }
    const QList<SpaceButton*>& spaceButtons() const { return spaceButtons_; }
    const RailBadges& badges() const { return badges_; }
    QString displayName() const;
    const RailTexts& texts() const { return texts_; }

    // The create-space dialog, opened over the window; the form it leads to.
    CreateSpaceDialog* showCreateSpaceDialog();
    SpaceDetailsForm* showSpaceDetailsForm(bool isPublic);
    // The form's create action.
    QCoro::Task<void> createSpace(QPointer<SpaceDetailsForm> form);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    RailItemButton* addItem(QVBoxLayout* column, WebNavSection section, char16_t glyph);
    void refreshTexts();
    void refreshSelection();
    void refreshBadges();
    void rebuildSpaces();
    void refreshProfile();
    QCoro::Task<void> loadProfile();
    void choose(WebNavSection section);
    void chooseSpace(const QString& spaceId);

    platform::state::ProviderContainer& providers_;
    QPointer<WorkspaceRailServices> services_;
    QPointer<FeedBadgeSource> feed_;
    RailInputs inputs_;
    RailTexts texts_;
    std::optional<RailProfile> profile_;
    RailBadges badges_;

    RailAvatarButton* avatar_ = nullptr;
    RailGlyphButton* chip_ = nullptr;
    QList<RailItemButton*> items_;
    QList<WebNavSection> itemSections_;
    RailItemButton* office_ = nullptr;
    RailItemButton* callHistory_ = nullptr;
    QScrollArea* spaceScroll_ = nullptr;
    QWidget* spaceColumn_ = nullptr;
    QVBoxLayout* spaceLayout_ = nullptr;
    QList<SpaceButton*> spaceButtons_;
    std::optional<QList<RailSpace>> spacesShown_;
    QString spaceTooltipPrefix_;
    RailGlyphButton* createSpace_ = nullptr;
};

} // namespace zv
