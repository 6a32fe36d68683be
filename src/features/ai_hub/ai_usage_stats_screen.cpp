#include "features/ai_hub/ai_usage_stats_screen.h"

#include "core/ai/ai_usage_notifier.h"
#include "core/theme/app_colors.h"
#include "features/ai_hub/ai_screen_parts.h"
#include "features/ai_hub/ai_usage_format.h"
#include "features/ai_hub/ai_usage_stats_widgets.h"
#include "platform/router/router.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kStatsContentWidth = 900;

const QString kFootnote = u"Số liệu chỉ lưu trên thiết bị này, tách riêng theo tài khoản, giữ tối đa 90 ngày. App chỉ "
                          u"ghi thời điểm, nhà cung cấp, model, số token và kết quả — không ghi nội dung câu hỏi hay "
                          u"câu trả lời. Khi nhà cung cấp không báo số token, app ước tính khoảng 4 ký tự một token "
                          u"(đánh dấu ≈)."_s;

template <typename Key>
std::vector<AIUsageBreakdown::Row> breakdownRows(std::vector<std::pair<Key, AIUsageTotals>> entries,
    qint64 allCalls, const std::function<QString(const Key&)>& label)
{
    std::stable_sort(entries.begin(), entries.end(),
        [](const auto& a, const auto& b) { return a.second.calls > b.second.calls; });
    std::vector<AIUsageBreakdown::Row> rows;
    rows.reserve(entries.size());
    for (const auto& [key, totals] : entries)
        rows.push_back({label(key), aiusage::breakdownFigures(totals),
            allCalls > 0 ? double(totals.calls) / double(allCalls) : 0.0});
    return rows;
}

} // namespace

AIUsageStatsScreen::AIUsageStatsScreen(platform::state::ProviderContainer& providers,
    platform::router::Router* router, QWidget* parent, std::function<QDateTime()> now)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , now_(now ? std::move(now) : [] { return QDateTime::currentDateTime(); })
{
    setObjectName(u"AIUsageStatsScreen"_s);
    build();
    theme_ = new ThemeChangeWatcher(this, [this] { restyle(); });
    restyle();
    try {
        follows_.push_back(providers_.listen(aiUsageProvider, [this] { refresh(); }));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [AIUsageStats] "_s + QString::fromUtf8(error.what());
    }
    refresh();
}

AIUsageStatsScreen::~AIUsageStatsScreen()
{
    *alive_ = false;
}

void AIUsageStatsScreen::build()
{
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    clear_ = new GlyphButton(glyph::deleteOutline, u"Xoá số liệu"_s, nullptr, 22, 40);
    clear_->setObjectName(u"ai_stats_clear"_s);
    connect(clear_, &QAbstractButton::clicked, this, [this] { clear(); });
    bar_ = aiscreen::appBar(this, u"Thống kê sử dụng AI"_s, {clear_}, router_);
    column->addWidget(bar_);

    pages_ = new QStackedWidget(this);
    auto* loading = new QWidget(pages_);
    auto* loadingColumn = new QVBoxLayout(loading);
    spinner_ = new BusySpinner(32, loading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(spinner_, 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);
    pages_->addWidget(loading);

    scroll_ = new QScrollArea(pages_);
    scroll_->setObjectName(u"ai_stats_scroll"_s);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WidgetTheme::useThinScrollBar(scroll_->verticalScrollBar());
    auto* canvas = new QWidget;
    auto* canvasRow = new QHBoxLayout(canvas);
    canvasRow->setContentsMargins(16, 12, 16, 20);
    auto* body = new QWidget(canvas);
    body->setMaximumWidth(kStatsContentWidth);
    // Centred: what the column leaves of a wider window goes to either side.
    canvasRow->addStretch(0);
    canvasRow->addWidget(body, 1);
    canvasRow->addStretch(0);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(16);

    // The window: one of three segments, centred.
    auto* segmentRow = new QHBoxLayout;
    segmentRow->setSpacing(0);
    segmentRow->addStretch(1);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (std::size_t i = 0; i < kWindows.size(); ++i) {
        auto* segment = new QPushButton(QString::number(kWindows[i]) + u" ngày"_s, body);
        segment->setObjectName(u"ai_stats_window_"_s + QString::number(kWindows[i]));
        segment->setCheckable(true);
        segment->setCursor(Qt::PointingHandCursor);
        segment->setFont(WidgetTheme::font(600, 13));
        group->addButton(segment);
        const int days = kWindows[i];
        connect(segment, &QPushButton::clicked, this, [this, days] { setWindowDays(days); });
        segments_[i] = segment;
        segmentRow->addWidget(segment);
    }
    segmentRow->addStretch(1);
    bodyColumn->addLayout(segmentRow);

    empty_ = new QWidget(body);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(0, 40, 0, 40);
    emptyColumn->setSpacing(12);
    emptyIcon_ = new QLabel(empty_);
    emptyIcon_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon_);
    emptyText_ = aiscreen::label({}, 500, 15, empty_);
    emptyText_->setObjectName(u"ai_stats_empty"_s);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setWordWrap(true);
    emptyColumn->addWidget(emptyText_);
    bodyColumn->addWidget(empty_);

    report_ = new QWidget(body);
    auto* reportColumn = new QVBoxLayout(report_);
    reportColumn->setContentsMargins(0, 0, 0, 0);
    reportColumn->setSpacing(20);
    auto* cardRow = new QHBoxLayout;
    cardRow->setSpacing(12);
    cards_ = {new AIUsageSummaryCard(aihubglyph::bolt, u"Lượt gọi"_s, report_),
        new AIUsageSummaryCard(aihubglyph::dataUsage, u"Token"_s, report_),
        new AIUsageSummaryCard(aihubglyph::errorOutline, u"Lỗi"_s, report_)};
    for (AIUsageSummaryCard* card : cards_)
        cardRow->addWidget(card, 1);
    reportColumn->addLayout(cardRow);
    bars_ = new AIUsageDailyBars(report_);
    reportColumn->addWidget(section(u"Theo ngày"_s, bars_, report_));
    byProvider_ = new AIUsageBreakdown(report_);
    byProvider_->setObjectName(u"ai_stats_by_provider"_s);
    reportColumn->addWidget(section(u"Theo nhà cung cấp"_s, byProvider_, report_));
    byFeature_ = new AIUsageBreakdown(report_);
    byFeature_->setObjectName(u"ai_stats_by_feature"_s);
    reportColumn->addWidget(section(u"Theo chức năng"_s, byFeature_, report_));
    errors_ = new AIUsageErrorList(report_);
    errors_->setObjectName(u"ai_stats_errors"_s);
    errorSection_ = section(u"Lỗi gần đây"_s, errors_, report_);
    reportColumn->addWidget(errorSection_);
    bodyColumn->addWidget(report_);

    footnote_ = aiscreen::label(kFootnote, 400, 12, body);
    footnote_->setObjectName(u"ai_stats_footnote"_s);
    footnote_->setWordWrap(true);
    bodyColumn->addWidget(footnote_);
    bodyColumn->addStretch(1);
    scroll_->setWidget(canvas);
    pages_->addWidget(scroll_);
    column->addWidget(pages_, 1);
}

QWidget* AIUsageStatsScreen::section(const QString& title, QWidget* body, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel* heading = aiscreen::label(title, 700, 16, box);
    sectionTitles_.push_back(heading);
    column->addWidget(heading);
    body->setParent(box);
    column->addWidget(body);
    return box;
}

void AIUsageStatsScreen::restyle()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor secondary = AppColors::textSecondary(theme);
    const QColor text = AppColors::textPrimary(theme);
    for (QLabel* title : sectionTitles_)
        aiscreen::setLabelColor(title, text);
    aiscreen::setLabelColor(emptyText_, secondary);
    aiscreen::setLabelColor(footnote_, secondary);
    emptyIcon_->setPixmap(glyphIcon(aihubglyph::insights, secondary, 56).pixmap(56, 56));
    const QString border = AppColors::border(theme).name();
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const QString corners = i == 0 ? u"border-top-left-radius: 18px; border-bottom-left-radius: 18px;"_s
            : i + 1 == segments_.size() ? u"border-top-right-radius: 18px; border-bottom-right-radius: 18px;"_s
                                        : QString();
        segments_[i]->setStyleSheet(
            u"QPushButton { color: %1; background: transparent; border: 1px solid %2; padding: 0 18px; min-height: 34px; "
            u"min-width: 56px; %3 }"
            u"QPushButton:checked { color: white; background: %4; border-color: %4; }"_s.arg(text.name(), border,
                corners, primary.name()));
    }
    if (theme_)
        theme_->markApplied();
    update();
}

void AIUsageStatsScreen::setWindowDays(int days)
{
    if (std::find(kWindows.begin(), kWindows.end(), days) == kWindows.end() || days == days_)
        return;
    days_ = days;
    refresh();
}

void AIUsageStatsScreen::refresh()
{
    const std::optional<std::vector<AIUsageEvent>>& events = providers_.read(aiUsageProvider).value();
    clear_->setEnabled(events && !events->empty());
    for (std::size_t i = 0; i < kWindows.size(); ++i)
        segments_[i]->setChecked(kWindows[i] == days_);
    if (!events) {
        pages_->setCurrentIndex(0);
        return;
    }
    pages_->setCurrentIndex(1);
    const AIUsageReport report = AIUsageReport::from(*events, days_, now_());
    const bool any = report.totals.calls > 0;
    empty_->setVisible(!any);
    report_->setVisible(any);
    emptyText_->setText(u"Chưa có lượt gọi AI nào trong "_s + QString::number(days_) + u" ngày qua"_s);
    if (!any)
        return;
    const AIUsageTotals& totals = report.totals;
    cards_[0]->setValue(aiusage::formatCount(totals.calls));
    cards_[1]->setValue(aiusage::tokenFigure(totals));
    cards_[2]->setValue(aiusage::errorFigure(totals),
        totals.errors > 0 ? std::optional<QColor>(QColor::fromRgb(aiscreen::kRed)) : std::nullopt);
    bars_->setDays(report.byDay);
    byProvider_->setRows(breakdownRows<QString>(report.byProvider, totals.calls, aiusage::providerLabel));
    byFeature_->setRows(breakdownRows<AIFeature>(report.byFeature, totals.calls, aiusage::featureLabel));
    std::vector<AIUsageErrorList::Row> failed;
    for (const AIUsageEvent& event : report.events) {
        if (event.outcome != AIUsageOutcome::error)
            continue;
        failed.push_back({aiusage::errorTitle(event), aiusage::errorSubtitle(event)});
        if (failed.size() == std::size_t(kMaxErrorRows))
            break;
    }
    errorSection_->setVisible(!failed.empty());
    errors_->setRows(std::move(failed));
}

QCoro::Task<void> AIUsageStatsScreen::clear()
{
    std::weak_ptr<bool> alive = alive_;
    const QString title = u"Xoá số liệu thống kê?"_s;
    const QString text = u"Toàn bộ nhật ký lượt gọi AI của tài khoản này trên thiết bị sẽ bị xoá. Không ảnh hưởng tới "
                         u"lịch sử trò chuyện hay cấu hình AI."_s;
    const bool yes = co_await aiscreen::confirmDeletion(this, title, text);
    if (!yes || alive.expired())
        co_return;
    try {
        AIUsageNotifier& usage = providers_.read(aiUsageProvider);
        co_await usage.clear();
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [AIUsageStats] "_s + QString::fromUtf8(error.what());
    }
}

QAbstractButton* AIUsageStatsScreen::clearAction() const
{
    return clear_;
}

QPushButton* AIUsageStatsScreen::segment(int days) const
{
    for (std::size_t i = 0; i < kWindows.size(); ++i) {
        if (kWindows[i] == days)
            return segments_[i];
    }
    return nullptr;
}

bool AIUsageStatsScreen::isLoading() const
{
    return pages_->currentIndex() == 0;
}

bool AIUsageStatsScreen::showsEmptyState() const
{
    return !isLoading() && !empty_->isHidden();
}

QString AIUsageStatsScreen::emptyText() const
{
    return emptyText_->text();
}

bool AIUsageStatsScreen::showsSummary() const
{
    return !isLoading() && !report_->isHidden();
}

bool AIUsageStatsScreen::showsErrors() const
{
    return showsSummary() && !errorSection_->isHidden();
}

QString AIUsageStatsScreen::footnote() const
{
    return footnote_->text();
}

} // namespace zv
