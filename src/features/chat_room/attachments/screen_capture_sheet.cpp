#include "features/chat_room/attachments/screen_capture_sheet.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace glyph {
constexpr char16_t crop = 0xe3be;
constexpr char16_t close = 0xe5cd;
constexpr char16_t image = 0xe3f4;
constexpr char16_t lightbulb = 0xe0f0;
constexpr char16_t chevronRight = 0xe5cc;
} // namespace glyph

const QColor kBlue(0x3B, 0x82, 0xF6);
const QColor kAmber(0xF5, 0x9E, 0x0B);

// Dark slate on the dark theme, white on the light one.
QColor panelColor(const QWidget* widget)
{
    return WidgetTheme::isDark(widget) ? QColor(0x1E, 0x29, 0x3B) : QColor(Qt::white);
}

QString colorStyle(const QColor& color)
{
    return u"color: %1;"_s.arg(color.name(QColor::HexArgb));
}

// The sheet's one entry: an image icon in a tinted box, a title and a subtitle, a chevron.
class PickEntry final : public QAbstractButton
{
public:
    explicit PickEntry(QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(u"Chọn ảnh chụp màn hình từ máy"_s);
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(68);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override { return QSize(360, 68); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = WidgetTheme::of(this);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        QColor fill = theme.isDark() ? QColor(255, 255, 255, 10) : QColor(0xF8, 0xFA, 0xFC);
        if (underMouse() || hasFocus())
            fill = theme.isDark() ? QColor(255, 255, 255, 22) : QColor(0xF1, 0xF5, 0xF9);
        painter.fillPath(frame, fill);
        painter.setPen(theme.border);
        painter.drawPath(frame);

        const QRectF box(14, (height() - 40) / 2.0, 40, 40);
        QPainterPath boxPath;
        boxPath.addRoundedRect(box, 10, 10);
        QColor tint = kBlue;
        tint.setAlphaF(0.12);
        painter.fillPath(boxPath, tint);
        drawIconGlyph(painter, box, glyph::image, kBlue, 22);

        const int left = 68;
        const int right = width() - 40;
        const QFont titleFont = WidgetTheme::font(600, 14);
        const QFont subtitleFont = WidgetTheme::font(400, 12);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics subtitleMetrics(subtitleFont);
        const int top = (height() - titleMetrics.height() - 2 - subtitleMetrics.height()) / 2;
        painter.setFont(titleFont);
        painter.setPen(AppColors::textPrimary(theme));
        painter.drawText(QRect(left, top, right - left, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(text(), Qt::ElideRight, right - left));
        painter.setFont(subtitleFont);
        painter.setPen(AppColors::textSecondary(theme));
        painter.drawText(QRect(left, top + titleMetrics.height() + 2, right - left, subtitleMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            subtitleMetrics.elidedText(u"Duyệt thư mục ảnh và chèn ảnh đã chụp sẵn"_s, Qt::ElideRight, right - left));
        drawIconGlyph(painter, QRectF(width() - 36, 0, 24, height()), glyph::chevronRight,
            AppColors::textSecondary(theme), 20);
    }
};

} // namespace

QString ScreenCaptureSheet::tipText()
{
    return u"Mẹo chụp nhanh: nhấn phím Win + Shift + S (Windows) hoặc ⌘ + Shift + 4 (macOS) để cắt vùng màn hình, "
           "sau đó dán thẳng vào khung chat bằng Ctrl + V. Ảnh dán sẽ hiện ngay trong bảng xem trước để bạn thêm chú "
           "thích trước khi gửi."_s;
}

ScreenCaptureSheet* ScreenCaptureSheet::show(QWidget* page, std::function<void()> pickImages)
{
    auto* sheet = new DraggableSheet(page, {}, panelColor(page));
    sheet->setObjectName(u"screen_capture_sheet"_s);
    auto* content = new ScreenCaptureSheet(sheet, std::move(pickImages));
    sheet->setContent(content);
    sheet->fitPanelToContent();
    return content;
}

ScreenCaptureSheet::ScreenCaptureSheet(DraggableSheet* sheet, std::function<void()> pickImages)
    : QWidget(sheet->content())
    , sheet_(sheet)
    , pickImages_(std::move(pickImages))
{
    setObjectName(u"screen_capture_content"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    icon_ = new QLabel(this);
    icon_->setFixedSize(36, 36);
    icon_->setAlignment(Qt::AlignCenter);
    header->addWidget(icon_);
    title_ = new QLabel(u"Chụp ảnh & Ảnh màn hình"_s, this);
    title_->setObjectName(u"screen_capture_title"_s);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(WidgetTheme::font(700, 17));
    header->addWidget(title_, 1);
    auto* close = new GlyphButton(glyph::close, u"Đóng"_s, this);
    close->setObjectName(u"screen_capture_close"_s);
    close->setTone(GlyphButton::Tone::secondaryText);
    close_ = close;
    connect(close_, &QAbstractButton::clicked, sheet_, &DraggableSheet::dismiss);
    header->addWidget(close_);
    column->addLayout(header);

    pick_ = new PickEntry(this);
    pick_->setObjectName(u"screen_capture_pick"_s);
    connect(pick_, &QAbstractButton::clicked, this, [this] {
        const std::function<void()> keep = pickImages_;
        sheet_->dismiss();
        if (keep)
            keep();
    });
    column->addWidget(pick_);

    tipBox_ = new QWidget(this);
    tipBox_->setObjectName(u"screen_capture_tip_box"_s);
    tipBox_->setAttribute(Qt::WA_StyledBackground);
    auto* tipRow = new QHBoxLayout(tipBox_);
    tipRow->setContentsMargins(12, 12, 12, 12);
    tipRow->setSpacing(10);
    tipIcon_ = new QLabel(tipBox_);
    tipIcon_->setFixedSize(22, 22);
    tipRow->addWidget(tipIcon_, 0, Qt::AlignTop);
    tip_ = new QLabel(tipText(), tipBox_);
    tip_->setObjectName(u"screen_capture_tip"_s);
    tip_->setTextFormat(Qt::PlainText);
    tip_->setWordWrap(true);
    tip_->setFont(WidgetTheme::font(400, 12));
    tipRow->addWidget(tip_, 1);
    column->addWidget(tipBox_);

    applyColors();
    new ThemeChangeWatcher(this, [this] {
        sheet_->setPanelColor(panelColor(this));
        applyColors();
    });
}

void ScreenCaptureSheet::applyColors()
{
    const AppThemeData theme = WidgetTheme::of(this);
    QColor tint = kBlue;
    tint.setAlphaF(0.12);
    icon_->setStyleSheet(u"background: %1; border-radius: 10px;"_s.arg(tint.name(QColor::HexArgb)));
    icon_->setPixmap(glyphIcon(glyph::crop, kBlue, 20).pixmap(20, 20));
    title_->setStyleSheet(colorStyle(AppColors::textPrimary(theme)));
    QColor amber = kAmber;
    amber.setAlphaF(theme.isDark() ? 0.14 : 0.10);
    tipBox_->setStyleSheet(u"#screen_capture_tip_box { background: %1; border-radius: 12px; }"_s.arg(
        amber.name(QColor::HexArgb)));
    tipIcon_->setPixmap(glyphIcon(glyph::lightbulb, kAmber, 20).pixmap(20, 20));
    tip_->setStyleSheet(colorStyle(AppColors::textSecondary(theme)));
    update();
}

} // namespace zv
