#pragma once

#include "app/client_room_feed.h"
#include "shared/widgets/scaffold/workspace_services.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zv {

class L10n;
class OfficeLauncher;

namespace platform::state {
class ProviderContainer;
}

// The counts the rail shows on its chat and contacts buttons.
struct RailBadges
{
    int total = 0;
    int direct = 0;
    int groups = 0;
    int invitations = 0;

    bool operator==(const RailBadges&) const = default;
};

// Counts invitations and the unread messages of joined rooms, spaces left out.
RailBadges countRailBadges(const QList<ShellRoom>& rooms);

// One square button of the rail: an icon on a rounded tile, filled with the primary colour when selected,
// with a red count at its top right.
class RailButton : public QAbstractButton
{
    Q_OBJECT

public:
    RailButton(char16_t glyph, const QString& label, WebNavSection section, QWidget* parent = nullptr);

    WebNavSection section() const { return section_; }
    QString label() const { return label_; }
    int badge() const { return badge_; }
    void setSelectedLook(bool selected);
    bool isSelectedLook() const { return selected_; }
    void setLabel(const QString& label, const QString& badgeSuffix);
    void setBadge(int count, const QString& badgeSuffix);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refreshToolTip(const QString& badgeSuffix);

    char16_t glyph_;
    QString label_;
    WebNavSection section_;
    int badge_ = 0;
    bool selected_ = false;
    bool hovered_ = false;
};

// The column of section buttons at the far left of wide windows, standing in the navigation rail slot until
// the workspace administration feature supplies its own rail (with the account avatar and spaces). It offers
// the sections of the shell, the office entry for company accounts, and the unread counts of the chats.
class SectionRail : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 68;

    // `feed` and `office` may be null (no badges; no office entry). `openRoute`, when given, is how the rail
    // goes to a location of its own (the personal cloud entry shows only with it).
    SectionRail(platform::state::ProviderContainer& providers, RailInputs inputs, ClientRoomFeed* feed,
                OfficeLauncher* office, std::function<void(const QString&)> openRoute = {}, QWidget* parent = nullptr);

    const QList<RailButton*>& buttons() const { return buttons_; }
    RailButton* buttonFor(WebNavSection section) const;
    // The office entry; null while the office is not offered.
    QAbstractButton* officeButton() const { return office_; }
    // The personal cloud entry; hidden without a way to open locations.
    QAbstractButton* cloudButton() const { return cloud_; }
    // The call history entry; hidden without a way to open locations.
    QAbstractButton* callHistoryButton() const { return callHistory_; }
    RailBadges badges() const { return badges_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void refreshTexts();
    void recount();
    void choose(WebNavSection section);

    platform::state::ProviderContainer& providers_;
    RailInputs inputs_;
    QPointer<ClientRoomFeed> feed_;
    QPointer<OfficeLauncher> launcher_;
    QList<RailButton*> buttons_;
    RailButton* office_ = nullptr;
    RailButton* cloud_ = nullptr;
    RailButton* callHistory_ = nullptr;
    std::function<void(const QString&)> openRoute_;
    RailBadges badges_;
};

} // namespace zv
