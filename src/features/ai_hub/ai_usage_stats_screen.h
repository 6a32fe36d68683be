#pragma once

#include "core/ai/ai_usage.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace zv {

namespace platform::router {
class Router;
}

class AIUsageBreakdown;
class AIUsageDailyBars;
class AIUsageErrorList;
class AIUsageSummaryCard;
class BusySpinner;
class GlyphButton;
class ThemeChangeWatcher;
class VanuAppBar;

// What the signed-in user's AI calls on this device amounted to over the last 7, 30 or 90 days: calls, tokens
// and errors, a bar per day, breakdowns by provider and by feature and the latest failed calls. Follows the
// usage log (aiUsageProvider) and sums it again on every change; the log can be cleared after asking.
class AIUsageStatsScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxErrorRows = 10;
    static constexpr std::array<int, 3> kWindows{7, 30, 90};

    // `now` is the clock the window is counted back from.
    AIUsageStatsScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
        QWidget* parent = nullptr, std::function<QDateTime()> now = {});
    ~AIUsageStatsScreen() override;

    int windowDays() const { return days_; }
    void setWindowDays(int days);
    // Sums the log again and shows it.
    void refresh();
    // Asks first; only on yes the log is removed.
    QCoro::Task<void> clear();

    // What the screen shows, for tests.
    VanuAppBar* appBar() const { return bar_; }
    QAbstractButton* clearAction() const;
    QPushButton* segment(int days) const;
    bool isLoading() const;
    bool showsEmptyState() const;
    QString emptyText() const;
    bool showsSummary() const;
    AIUsageSummaryCard* card(int index) const { return cards_[std::size_t(index)]; }
    AIUsageDailyBars* dailyBars() const { return bars_; }
    AIUsageBreakdown* providerBreakdown() const { return byProvider_; }
    AIUsageBreakdown* featureBreakdown() const { return byFeature_; }
    AIUsageErrorList* errorList() const { return errors_; }
    bool showsErrors() const;
    QString footnote() const;
    QScrollArea* scrollArea() const { return scroll_; }

private:
    void build();
    void restyle();
    QWidget* section(const QString& title, QWidget* body, QWidget* parent);

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    std::function<QDateTime()> now_;
    int days_ = 7;
    std::vector<platform::state::Subscription> follows_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    VanuAppBar* bar_ = nullptr;
    GlyphButton* clear_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    BusySpinner* spinner_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    std::array<QPushButton*, 3> segments_{};
    QWidget* empty_ = nullptr;
    QLabel* emptyIcon_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QWidget* report_ = nullptr;
    std::array<AIUsageSummaryCard*, 3> cards_{};
    AIUsageDailyBars* bars_ = nullptr;
    AIUsageBreakdown* byProvider_ = nullptr;
    AIUsageBreakdown* byFeature_ = nullptr;
    QWidget* errorSection_ = nullptr;
    AIUsageErrorList* errors_ = nullptr;
    QLabel* footnote_ = nullptr;
    std::vector<QLabel*> sectionTitles_;
    ThemeChangeWatcher* theme_ = nullptr;
};

} // namespace zv
