#include "features/ai_hub/ai_hub_screen.h"

#include "core/ai/ai_chat_messages.h"
#include "core/ai/ai_summary_history_service.h"
#include "core/ai/ai_usage_notifier.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/ai_hub/ai_screen_parts.h"
#include "platform/router/router.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"
#include "shared/widgets/wrapped_lines.h"

#include <QDebug>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kIconBox = 44;
constexpr QRgb kViolet = 0xFF8B5CF6;

// The tiles' container: lays its tiles out in the hub's columns whenever its width changes.
class TileGrid : public QWidget
{
public:
    TileGrid(QWidget* parent, std::function<void()> place)
        : QWidget(parent)
        , place_(std::move(place))
    {
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (event->oldSize().width() != event->size().width())
            place_();
    }

private:
    std::function<void()> place_;
};

} // namespace

const std::vector<AIHubEntry>& aiHubEntries()
{
    static const std::vector<AIHubEntry> entries{
        {u"/ai"_s, aihubglyph::smartToy, u"Trợ lý AI"_s, u"Hỏi đáp, phân tích ảnh và tệp, nhiều cuộc trò chuyện"_s,
            QColor::fromRgb(0xFF6366F1)},
        {u"/ai/compose"_s, aihubglyph::editNote, u"Soạn thảo thông minh"_s,
            u"Email, thông báo, báo cáo, tin nhắn theo giọng điệu bạn chọn"_s, QColor::fromRgb(0xFF0EA5E9)},
        {u"/ai/summary-history"_s, aihubglyph::summarize, u"Lịch sử tóm tắt"_s,
            u"Xem lại các bản tóm tắt phòng chat đã tạo"_s, QColor::fromRgb(0xFF10B981)},
        {u"/ai/editor"_s, aihubglyph::autoFix, u"Sửa ảnh AI"_s,
            u"Cắt, chỉnh màu, bộ lọc; AI chú thích và sửa ảnh theo mô tả"_s, QColor::fromRgb(0xFFF59E0B)},
        {u"/ai/tag-suggestions"_s, aihubglyph::faceRetouching, u"Gợi ý gắn thẻ"_s,
            u"Nhận diện đồng nghiệp đã đồng ý trong ảnh, xử lý trên máy"_s, QColor::fromRgb(0xFFEC4899)},
        {u"/ai/liveness-sandbox"_s, aihubglyph::verifiedUser, u"Xác thực Liveness (Chấm công / Ký duyệt)"_s,
            u"Thử nghiệm kiểm tra độ sống Passive & Active chuẩn Ngân hàng"_s, QColor::fromRgb(0xFF4F46E5)},
        {u"/ai/birthdays"_s, aihubglyph::cake, u"Sinh nhật đồng nghiệp"_s,
            u"Nhắc sinh nhật, AI viết lời chúc và tạo thiệp gửi tin nhắn riêng"_s, QColor::fromRgb(0xFFF43F5E)},
        {u"/ai/stats"_s, aihubglyph::insights, u"Thống kê sử dụng"_s,
            u"Lượt gọi, token, lỗi theo ngày, nhà cung cấp, chức năng"_s, QColor::fromRgb(0xFF8B5CF6)},
        {u"/ai/config"_s, aihubglyph::tune, u"Cấu hình AI"_s,
            u"Nhà cung cấp, API key, dự phòng, giọng điệu và độ dài trả lời"_s, QColor::fromRgb(0xFF64748B)},
    };
    return entries;
}

// -- tile --

AIHubTile::AIHubTile(const AIHubEntry& entry, QWidget* parent)
    : QAbstractButton(parent)
    , entry_(entry)
{
    setObjectName(u"ai-hub-"_s + entry.route);
    setText(entry.title);
    setAccessibleName(entry.title);
    setAccessibleDescription(entry.subtitle);
    setToolTip(entry.subtitle);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QStringList AIHubTile::subtitleLines() const
{
    const qreal textWidth = width() - 16 - kIconBox - 14 - 32;
    return wrappedLines(entry_.subtitle, WidgetTheme::font(400, 12), std::max<qreal>(textWidth, 40), 2);
}

void AIHubTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = AppColors::border(theme);
    if (underMouse() || hasFocus())
        border = entry_.accent;
    painter.setPen(QPen(border, 1));
    painter.setBrush(AppColors::surface(theme));
    painter.drawRoundedRect(box, 14, 14);
    if (isDown()) {
        QColor wash = entry_.accent;
        wash.setAlphaF(0.06);
        painter.setBrush(wash);
        painter.drawRoundedRect(box, 14, 14);
    }
    const QRectF icon(16, (height() - kIconBox) / 2.0, kIconBox, kIconBox);
    QColor tint = entry_.accent;
    tint.setAlphaF(0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(icon, 12, 12);
    drawIconGlyph(painter, icon, entry_.icon, entry_.accent, 24);
    const QRectF chevron(width() - 16 - 20, (height() - 20) / 2.0, 20, 20);
    drawIconGlyph(painter, chevron, aihubglyph::chevronRight, AppColors::textSecondary(theme), 20);

    const qreal left = icon.right() + 14;
    const qreal textWidth = std::max<qreal>(chevron.left() - 12 - left, 40);
    const QFont titleFont = WidgetTheme::font(600, 15);
    const QFont subtitleFont = WidgetTheme::font(400, 12);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const QStringList lines = wrappedLines(entry_.subtitle, subtitleFont, textWidth, 2);
    const qreal blockHeight = titleMetrics.height() + 4 + subtitleMetrics.height() * lines.size();
    qreal y = (height() - blockHeight) / 2.0;
    painter.setFont(titleFont);
    painter.setPen(AppColors::textPrimary(theme));
    painter.drawText(QRectF(left, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(entry_.title, Qt::ElideRight, textWidth));
    y += titleMetrics.height() + 4;
    painter.setFont(subtitleFont);
    painter.setPen(AppColors::textSecondary(theme));
    for (const QString& line : lines) {
        painter.drawText(QRectF(left, y, textWidth, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            line);
        y += subtitleMetrics.height();
    }
}

// -- header --

AIHubHeader::AIHubHeader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"ai_hub_header"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

void AIHubHeader::setLines(const QString& provider, const QString& model, const QStringList& pills)
{
    provider_ = provider;
    model_ = model;
    pills_ = pills;
    setAccessibleName(provider);
    setAccessibleDescription(model + u"\n"_s + pills.join(u", "_s));
    update();
}

QSize AIHubHeader::sizeHint() const
{
    const qreal height = 20 + QFontMetricsF(WidgetTheme::font(700, 20)).height() + 4
        + QFontMetricsF(WidgetTheme::font(400, 13)).height() + 14 + 28 + 20;
    return {480, int(std::ceil(height))};
}

void AIHubHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, AppColors::primaryOf(theme));
    gradient.setColorAt(1, QColor::fromRgb(kViolet));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(rect(), 18, 18);

    const QFont providerFont = WidgetTheme::font(700, 20);
    const QFont modelFont = WidgetTheme::font(400, 13);
    const QFont pillFont = WidgetTheme::font(600, 12);
    const qreal width = this->width() - 40;
    qreal y = 20;
    painter.setPen(Qt::white);
    painter.setFont(providerFont);
    const QFontMetricsF providerMetrics(providerFont);
    painter.drawText(QRectF(20, y, width, providerMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        providerMetrics.elidedText(provider_, Qt::ElideRight, width));
    y += providerMetrics.height() + 4;
    painter.setFont(modelFont);
    QColor soft(Qt::white);
    soft.setAlphaF(0.88);
    painter.setPen(soft);
    const QFontMetricsF modelMetrics(modelFont);
    painter.drawText(QRectF(20, y, width, modelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        modelMetrics.elidedText(model_, Qt::ElideRight, width));
    y += modelMetrics.height() + 14;
    painter.setFont(pillFont);
    const QFontMetricsF pillMetrics(pillFont);
    qreal x = 20;
    for (const QString& pill : pills_) {
        const qreal pillWidth = pillMetrics.horizontalAdvance(pill) + 24;
        const QRectF box(x, y, pillWidth, 28);
        QColor fill(Qt::white);
        fill.setAlphaF(0.2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 14, 14);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, pill);
        x += pillWidth + 8;
    }
}

// -- screen --

AIHubScreen::AIHubScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
    QWidget* parent, std::function<QDateTime()> now)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , now_(now ? std::move(now) : [] { return QDateTime::currentDateTime(); })
{
    setObjectName(u"AIHubScreen"_s);
    build();
    theme_ = new ThemeChangeWatcher(this, [this] { restyle(); });
    restyle();
    try {
        follows_.push_back(providers_.listen(aiConfigProvider, [this] { refresh(); }));
        follows_.push_back(providers_.listen(aiUsageProvider, [this] { refresh(); }));
        follows_.push_back(providers_.listen(aiSummaryHistoryProvider, [this] { refresh(); }));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [AIHub] "_s + QString::fromUtf8(error.what());
    }
    refresh();
}

int AIHubScreen::columnsFor(int width)
{
    if (width >= 1100)
        return 3;
    return width >= 640 ? 2 : 1;
}

void AIHubScreen::build()
{
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = aiscreen::appBar(this, u"Trung tâm AI"_s, {}, router_);
    column->addWidget(bar_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"ai_hub_scroll"_s);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WidgetTheme::useThinScrollBar(scroll_->verticalScrollBar());
    auto* canvas = new QWidget;
    auto* canvasRow = new QHBoxLayout(canvas);
    canvasRow->setContentsMargins(16, 8, 16, 24);
    auto* body = new QWidget(canvas);
    body->setMaximumWidth(kMaxContentWidth);
    // Centred: what the column leaves of a wider window goes to either side.
    canvasRow->addStretch(0);
    canvasRow->addWidget(body, 1);
    canvasRow->addStretch(0);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(20);
    header_ = new AIHubHeader(body);
    bodyColumn->addWidget(header_);
    grid_ = new TileGrid(body, [this] { placeTiles(); });
    grid_->setObjectName(u"ai_hub_grid"_s);
    grid_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (const AIHubEntry& entry : aiHubEntries()) {
        auto* tile = new AIHubTile(entry, grid_);
        const QString route = entry.route;
        connect(tile, &QAbstractButton::clicked, this, [this, route] { open(route); });
        tiles_.push_back(tile);
    }
    bodyColumn->addWidget(grid_);
    bodyColumn->addStretch(1);
    scroll_->setWidget(canvas);
    column->addWidget(scroll_, 1);
}

void AIHubScreen::restyle()
{
    for (AIHubTile* tile : tiles_)
        tile->update();
    header_->update();
    if (theme_)
        theme_->markApplied();
}

void AIHubScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int columns = columnsFor(width());
    if (columns != columns_) {
        columns_ = columns;
        placeTiles();
    }
}

void AIHubScreen::placeTiles()
{
    const int width = grid_->width();
    const int columns = columns_;
    const qreal ratio = columns == 1 ? 4.2 : 3.2;
    const qreal tileWidth = (width - (columns - 1) * kTileGap) / double(columns);
    const int tileHeight = std::max(1, int(std::round(tileWidth / ratio)));
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const int row = int(i) / columns;
        const int col = int(i) % columns;
        tiles_[i]->setGeometry(int(std::round(col * (tileWidth + kTileGap))), row * (tileHeight + kTileGap),
            int(std::round(tileWidth)), tileHeight);
    }
    const int rows = (int(tiles_.size()) + columns - 1) / columns;
    grid_->setFixedHeight(rows * tileHeight + (rows - 1) * kTileGap);
}

AIHubTile* AIHubScreen::tile(const QString& route) const
{
    for (AIHubTile* tile : tiles_) {
        if (tile->entry().route == route)
            return tile;
    }
    return nullptr;
}

void AIHubScreen::refresh()
{
    const AIConfig& config = providers_.read(aiConfigProvider).value();
    QString model = u"Model "_s + config.effectiveModel();
    if (config.enableAutoFallback)
        model += u" · tự chuyển dự phòng bật"_s;
    const std::optional<std::vector<AIUsageEvent>>& events = providers_.read(aiUsageProvider).value();
    const AIUsageReport today = AIUsageReport::from(events ? *events : std::vector<AIUsageEvent>{}, 1, now_());
    QStringList pills{u"Hôm nay: "_s + QString::number(today.totals.calls) + u" lượt gọi"_s};
    if (today.totals.errors > 0)
        pills.append(QString::number(today.totals.errors) + u" lỗi"_s);
    const auto& summaries = providers_.read(aiSummaryHistoryProvider).value();
    pills.append(QString::number(summaries ? summaries->size() : 0) + u" bản tóm tắt"_s);
    header_->setLines(u"Đang dùng: "_s + config.displayName(), model, pills);
}

void AIHubScreen::open(const QString& route)
{
    if (router_)
        router_->push(route);
}

} // namespace zv
