#pragma once

#include "features/discover/discover_texts.h"
#include "features/discover/mini_app.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QGridLayout;
class QAbstractButton;
class QLabel;
class QToolButton;

namespace zv {

class BottomNavSource;
class OfficeLauncher;
class VanuBottomNav;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

namespace discover {
class ClampedLabel;
class MiniAppTile;
}

// The fourth main tab: a launcher with header shortcuts, a static AI search bar, the AI assistant spotlight,
// the utility tiles (the office tile first for company accounts), suggestion cards and news rows, above the
// bottom bar. Its own texts follow the catalogue language.
class DiscoverScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxContentWidth = 860;
    static constexpr int kTabIndex = 3;

    // `office` and `badges` may be null (no office tile; no badges).
    DiscoverScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                   OfficeLauncher* office, BottomNavSource* badges, QWidget* parent = nullptr);

    const DiscoverTexts& texts() const { return texts_; }
    QList<discover::MiniAppTile*> tiles() const { return tiles_; }
    QLabel* headerTitle() const { return headerTitle_; }
    QAbstractButton* aiBadge() const { return aiBadge_; }
    QToolButton* searchButton() const { return search_; }
    QToolButton* qrButton() const { return qr_; }
    QLabel* spotlightBadge() const { return spotlightBadge_; }
    QAbstractButton* tryButton() const { return tryButton_; }
    QAbstractButton* allButton() const { return allButton_; }
    VanuBottomNav* bottomNav() const { return bottomNav_; }
    // Every text the screen shows in labels, for tests and accessibility.
    QStringList shownTexts() const;

    // The AI assistant's product name (a deployment setting, ZV_AI_ASSISTANT_NAME).
    static QString assistantName();

private:
    void build();
    // A new theme rebuilds the screen in its colours.
    void rebuild();
    QWidget* buildHeader();
    QWidget* buildAISearch(QWidget* parent);
    QWidget* buildAISpotlight(QWidget* parent);
    QWidget* buildMiniApps(QWidget* parent);
    QWidget* buildSuggestedSection(QWidget* parent);
    QWidget* buildNewsSection(QWidget* parent);
    QWidget* buildNewsItem(const QString& headline, const QString& source, QLabel*& timeLabel, QWidget* parent);

    void refreshTexts();
    void refreshTiles();
    void onTileTapped(const MiniApp& app);
    void push(const QString& location);

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    QPointer<OfficeLauncher> office_;
    QPointer<BottomNavSource> badges_;
    const QList<MiniApp> miniApps_;
    DiscoverTexts texts_;

    QLabel* headerTitle_ = nullptr;
    QAbstractButton* aiBadge_ = nullptr;
    QToolButton* search_ = nullptr;
    QToolButton* qr_ = nullptr;
    QLabel* aiHint_ = nullptr;
    QLabel* spotlightBadge_ = nullptr;
    QLabel* spotlightTitle_ = nullptr;
    discover::ClampedLabel* spotlightDescription_ = nullptr;
    QAbstractButton* tryButton_ = nullptr;
    QLabel* utilitiesTitle_ = nullptr;
    QAbstractButton* allButton_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QList<discover::MiniAppTile*> tiles_;
    QLabel* suggestionsTitle_ = nullptr;
    QList<QLabel*> suggestionPills_;
    QLabel* newsTitle_ = nullptr;
    QLabel* firstNewsTime_ = nullptr;
    QLabel* secondNewsTime_ = nullptr;
    VanuBottomNav* bottomNav_ = nullptr;
};

// The discover screen as the route registry mounts it.
QWidget* createDiscoverScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                              OfficeLauncher* office, BottomNavSource* badges);

} // namespace zv
