#include "features/chat_room/attachments/location_share.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QDebug>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace glyph {
constexpr char16_t myLocation = 0xe55c;
constexpr char16_t shareLocation = 0xf05f;
} // namespace glyph

const QColor kLiveRose(0xE1, 0x1D, 0x48);
const QColor kCurrentBlue(0x3B, 0x82, 0xF6);

// One choice: an icon in a tinted circle, a title and a subtitle.
class LocationEntry final : public QAbstractButton
{
public:
    LocationEntry(char16_t glyph, QColor color, const QString& title, const QString& subtitle, QWidget* parent)
        : QAbstractButton(parent)
        , glyph_(glyph)
        , color_(std::move(color))
        , subtitle_(subtitle)
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(64);
    }

    QSize sizeHint() const override { return QSize(360, 64); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = WidgetTheme::of(this);
        if (underMouse() || hasFocus()) {
            QPainterPath frame;
            frame.addRoundedRect(QRectF(rect()), 12, 12);
            painter.fillPath(frame, theme.isDark() ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 8));
        }
        const QRectF circle(12, (height() - 40) / 2.0, 40, 40);
        QColor tint = color_;
        tint.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(circle);
        drawIconGlyph(painter, circle, glyph_, color_, 22);
        const QFont titleFont = WidgetTheme::font(600, 14);
        const QFont subtitleFont = WidgetTheme::font(400, 12);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics subtitleMetrics(subtitleFont);
        const int left = 64;
        const int width = std::max(0, this->width() - left - 12);
        const int top = (height() - titleMetrics.height() - 2 - subtitleMetrics.height()) / 2;
        painter.setFont(titleFont);
        painter.setPen(AppColors::textPrimary(theme));
        painter.drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(text(), Qt::ElideRight, width));
        painter.setFont(subtitleFont);
        painter.setPen(AppColors::textSecondary(theme));
        painter.drawText(QRect(left, top + titleMetrics.height() + 2, width, subtitleMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(subtitle_, Qt::ElideRight, width));
    }

private:
    char16_t glyph_;
    QColor color_;
    QString subtitle_;
};

struct FixAnswer
{
    std::optional<platform::GeoFix> fix;
    QString error;
};

QString errorText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return u"Lỗi không xác định"_s;
}

} // namespace

// --- the choice ---

ShareLocationSheet* ShareLocationSheet::show(QWidget* page, std::function<void(Answer)> onAnswer)
{
    auto* sheet = new DraggableSheet(page, {}, AppColors::surface(WidgetTheme::of(page)));
    sheet->setObjectName(u"share_location_sheet"_s);
    auto* content = new ShareLocationSheet(sheet, std::move(onAnswer));
    sheet->setContent(content);
    sheet->fitPanelToContent();
    return content;
}

ShareLocationSheet::ShareLocationSheet(DraggableSheet* sheet, std::function<void(Answer)> onAnswer)
    : QWidget(sheet->content())
    , sheet_(sheet)
    , onAnswer_(std::move(onAnswer))
{
    setObjectName(u"share_location_content"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 16, 12, 20);
    column->setSpacing(4);
    title_ = new QLabel(u"Chia sẻ vị trí"_s, this);
    title_->setObjectName(u"share_location_title"_s);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(WidgetTheme::font(700, 17));
    title_->setContentsMargins(8, 0, 8, 8);
    column->addWidget(title_);
    current_ = new LocationEntry(glyph::myLocation, kCurrentBlue, u"Vị trí hiện tại"_s,
        u"Gửi vị trí của bạn lúc này"_s, this);
    current_->setObjectName(u"share_location_current"_s);
    live_ = new LocationEntry(glyph::shareLocation, kLiveRose, u"Chia sẻ vị trí trực tiếp"_s,
        u"Cập nhật vị trí của bạn trong 1 giờ"_s, this);
    live_->setObjectName(u"share_location_live"_s);
    column->addWidget(current_);
    column->addWidget(live_);
    auto choose = [this](Answer answer) {
        const std::function<void(Answer)> keep = onAnswer_;
        sheet_->dismiss();
        if (keep)
            keep(answer);
    };
    connect(current_, &QAbstractButton::clicked, this, [choose] { choose(Answer::currentLocation); });
    connect(live_, &QAbstractButton::clicked, this, [choose] { choose(Answer::liveLocation); });
    applyColors();
    new ThemeChangeWatcher(this, [this] {
        sheet_->setPanelColor(AppColors::surface(WidgetTheme::of(this)));
        applyColors();
    });
}

QAbstractButton* ShareLocationSheet::entry(Answer answer) const
{
    return answer == Answer::currentLocation ? current_ : live_;
}

void ShareLocationSheet::applyColors()
{
    title_->setStyleSheet(u"color: %1;"_s.arg(AppColors::textPrimary(WidgetTheme::of(this)).name(QColor::HexArgb)));
    update();
}

// --- the share ---

LocationShare::LocationShare(Context context)
    : context_(std::move(context))
{
}

QString LocationShare::geoUriOf(const platform::GeoFix& fix)
{
    return u"geo:%1,%2"_s.arg(QString::number(fix.latitude, 'f', 6), QString::number(fix.longitude, 'f', 6));
}

ShareLocationSheet* LocationShare::show()
{
    if (!context_.screen)
        return nullptr;
    // The sheet may outlive this object: the answer runs on a copy of the context.
    auto self = std::make_shared<LocationShare>(context_);
    return ShareLocationSheet::show(context_.screen, [self](ShareLocationSheet::Answer answer) {
        auto run = [self, answer]() -> QCoro::Task<void> { co_await self->answer(answer); };
        run();
    });
}

QCoro::Task<void> LocationShare::answer(ShareLocationSheet::Answer answer)
{
    Context context = context_;
    if (!context.screen || !context.isMounted())
        co_return;
    if (answer == ShareLocationSheet::Answer::liveLocation) {
        context.showSnack(u"Chưa hỗ trợ chia sẻ vị trí trực tiếp"_s, false);
        co_return;
    }
    const QString roomId = context.roomId();
    platform::GeolocationService* geolocation = nullptr;
    if (context.geolocation)
        geolocation = context.geolocation();
    if (!geolocation || !geolocation->isAvailable() || !context.send) {
        context.showSnack(u"Không lấy được vị trí hiện tại"_s, true);
        co_return;
    }
    auto promise = std::make_shared<QPromise<FixAnswer>>();
    QFuture<FixAnswer> future = promise->future();
    promise->start();
    geolocation->requestCurrentPosition(kFixTimeoutMs, [promise](std::optional<platform::GeoFix> fix, QString error) {
        promise->addResult(FixAnswer{std::move(fix), std::move(error)});
        promise->finish();
    });
    FixAnswer fixed = co_await future;
    if (!context.screen || !context.isMounted())
        co_return;
    if (!fixed.fix) {
        qDebug().noquote() << u"⚠️ [ChatDetail] Không lấy được vị trí: "_s + fixed.error;
        context.showSnack(u"Không lấy được vị trí hiện tại"_s, true);
        co_return;
    }
    const QString geoUri = geoUriOf(*fixed.fix);
    std::exception_ptr failure;
    try {
        co_await context.send(roomId, u"Vị trí hiện tại"_s, geoUri);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!context.screen || !context.isMounted())
        co_return;
    if (failure) {
        context.showSnack(u"Lỗi: "_s + errorText(failure), true);
        co_return;
    }
    if (context.roomId() == roomId)
        context.scrollToBottom();
}

} // namespace zv
