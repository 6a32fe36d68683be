#pragma once

#include "platform/state/provider_container.h"

#include <QAbstractButton>
#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;

namespace zv {

namespace platform::router {
class Router;
}

class ThemeChangeWatcher;
class VanuAppBar;

// One way into an AI feature from the hub.
struct AIHubEntry
{
    QString route;
    char16_t icon;
    QString title;
    QString subtitle;
    QColor accent;
};

// The hub's tiles in their order.
const std::vector<AIHubEntry>& aiHubEntries();

// A tile of the hub: the feature's icon on its accent, its title and subtitle and a chevron; a click opens it.
class AIHubTile : public QAbstractButton
{
    Q_OBJECT

public:
    AIHubTile(const AIHubEntry& entry, QWidget* parent = nullptr);
    const AIHubEntry& entry() const { return entry_; }
    // The subtitle's lines as drawn at the tile's width (two at most).
    QStringList subtitleLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AIHubEntry entry_;
};

// The header card: the provider and model in use and today's figures, white on a diagonal gradient.
class AIHubHeader : public QWidget
{
    Q_OBJECT

public:
    explicit AIHubHeader(QWidget* parent = nullptr);
    void setLines(const QString& provider, const QString& model, const QStringList& pills);
    const QString& providerLine() const { return provider_; }
    const QString& modelLine() const { return model_; }
    const QStringList& pills() const { return pills_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString provider_;
    QString model_;
    QStringList pills_;
};

// The entry page of the AI features: which provider and model are in use and what today looked like, then a
// tile for each AI feature in one, two or three columns. Follows the configuration, the usage log and the saved
// summaries and keeps no state of its own.
class AIHubScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxContentWidth = 1100;
    static constexpr int kTileGap = 12;

    // `now` is the clock "today" is read from.
    AIHubScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
        QWidget* parent = nullptr, std::function<QDateTime()> now = {});

    // 3 columns from 1100 px, 2 from 640 px, else 1.
    static int columnsFor(int width);
    int columns() const { return columns_; }
    const std::vector<AIHubTile*>& tiles() const { return tiles_; }
    AIHubTile* tile(const QString& route) const;
    AIHubHeader* header() const { return header_; }
    VanuAppBar* appBar() const { return bar_; }

    void refresh();
    void open(const QString& route);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void restyle();
    void placeTiles();

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    std::function<QDateTime()> now_;
    std::vector<platform::state::Subscription> follows_;
    VanuAppBar* bar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    AIHubHeader* header_ = nullptr;
    QWidget* grid_ = nullptr;
    std::vector<AIHubTile*> tiles_;
    int columns_ = 1;
    ThemeChangeWatcher* theme_ = nullptr;
};

} // namespace zv
