#pragma once

#include "features/navigation/bottom_nav_badges.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QVariantAnimation;

namespace zv {

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// The five-tab bar at the bottom of the main screens in narrow windows: messages, contacts, feed, discover and
// profile, with the counts that wait for the user as badges. In a wide window it takes no space. Labels follow
// the catalogue language.
class VanuBottomNav : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 60;
    static constexpr int kTabCount = 5;

    // `source` may be null (no badges). `onTap` gets the index of every tapped tab.
    VanuBottomNav(platform::state::ProviderContainer& providers, BottomNavSource* source, int currentIndex,
                  std::function<void(int)> onTap, QWidget* parent = nullptr);

    int currentIndex() const { return currentIndex_; }
    QString labelOf(int index) const;
    const BottomNavBadges& badges() const { return badges_; }
    // What the badge of tab `index` shows: the count text, or empty when it shows none.
    QString badgeTextOf(int index) const;
    bool showsDotOf(int index) const;
    // The rectangle of tab `index` in the bar's coordinates.
    QRect tabRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recount();
    void followWindowWidth();
    void paintTab(QPainter& painter, int index);

    platform::state::ProviderContainer& providers_;
    QPointer<BottomNavSource> source_;
    int currentIndex_ = 0;
    std::function<void(int)> onTap_;
    BottomNavBadges badges_;
    std::array<double, kTabCount> scales_{};
    QVariantAnimation* scaleAnimation_ = nullptr;
    QPointer<QWidget> watchedWindow_;
};

// The bar as a host screen adds it: `hostIndex` is the host's own tab; taps on other tabs replace the location.
QWidget* createVanuBottomNav(platform::state::ProviderContainer& providers, BottomNavSource* source,
                             platform::router::Router* router, int hostIndex);

// The routing every host of the bar does: nothing for its own tab, otherwise replace the location with the
// tab's location.
void routeBottomNavTap(platform::router::Router* router, int hostIndex, int tappedIndex);

} // namespace zv
