#include "features/room_list_controls/chat_room_sort_panel.h"

#include "core/matrix/providers/room_providers.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/room_list_controls/room_list_controls_look.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kPanelInset = 12;
constexpr int kTilePadH = 12;
constexpr int kTilePadV = 10;
constexpr int kIconBox = 36;
constexpr int kGap = 12;
constexpr int kRadioBox = 24;
constexpr int kSelectMs = 200;
constexpr double kSwitchScale = 0.82;

QFont labelFont(bool bold)
{
    return WidgetTheme::font(bold ? QFont::Bold : QFont::Medium, 14);
}

QFont smallFont()
{
    return WidgetTheme::font(QFont::Normal, 12);
}

// The height of `text` wrapped to `width` in `font`.
int wrappedHeight(const QFont& font, const QString& text, int width)
{
    return int(std::ceil(QFontMetricsF(font)
                             .boundingRect(QRectF(0, 0, std::max(1, width), 10'000), Qt::TextWordWrap, text)
                             .height()));
}

// Title over subtitle, both wrapped, in the text box of a tile.
struct TwoLines
{
    int titleHeight;
    int subtitleHeight;

    static TwoLines measure(const QFont& titleFont, const QString& title, const QString& subtitle, int width)
    {
        return {wrappedHeight(titleFont, title, width), wrappedHeight(smallFont(), subtitle, width)};
    }
    int height() const { return titleHeight + 2 + subtitleHeight; }
};

void drawTwoLines(QPainter& painter, const QRectF& box, const QFont& titleFont, const QString& title,
    const QColor& titleColor, const QString& subtitle, const QColor& subtitleColor)
{
    const TwoLines lines = TwoLines::measure(titleFont, title, subtitle, int(box.width()));
    const double top = box.top() + (box.height() - lines.height()) / 2;
    painter.setFont(titleFont);
    painter.setPen(titleColor);
    painter.drawText(QRectF(box.left(), top, box.width(), lines.titleHeight), Qt::TextWordWrap | Qt::AlignLeft,
        title);
    painter.setFont(smallFont());
    painter.setPen(subtitleColor);
    painter.drawText(QRectF(box.left(), top + lines.titleHeight + 2, box.width(), lines.subtitleHeight),
        Qt::TextWordWrap | Qt::AlignLeft, subtitle);
}

} // namespace

// --- SortTextButton ------------------------------------------------------------------------------------

SortTextButton::SortTextButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SortTextButton::sizeHint() const
{
    const QFont font = WidgetTheme::font(QFont::DemiBold, 13);
    return {int(std::ceil(QFontMetricsF(font).horizontalAdvance(text()))) + 16, 30};
}

void SortTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    if (underMouse() || hasFocus() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(room_list_look::accentTint(theme, isDown() ? 0.16 : 0.10, isDown() ? 0.26 : 0.18));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    painter.setFont(WidgetTheme::font(QFont::DemiBold, 13));
    painter.setPen(AppColors::primaryOf(theme));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// --- SortSwitch ----------------------------------------------------------------------------------------

SortSwitch::SortSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SortSwitch::sizeHint() const
{
    return {int(std::round(51 * kSwitchScale)), int(std::round(31 * kSwitchScale))};
}

void SortSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    const QColor off = theme.isDark() ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xE2, 0xE8, 0xF0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? AppColors::primaryOf(theme) : off);
    painter.drawRoundedRect(track, radius, radius);
    const double diameter = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - diameter : track.left() + 2;
    const QRectF thumb(x, track.top() + 2, diameter, diameter);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(thumb.translated(0, 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(thumb);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(AppColors::primaryOf(theme), 0.45), 2));
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
}

// --- ChatRoomSortModeTile ------------------------------------------------------------------------------

ChatRoomSortModeTile::ChatRoomSortModeTile(ChatRoomSortMode mode, QWidget* parent)
    : QAbstractButton(parent)
    , mode_(mode)
    , animation_(new QVariantAnimation(this))
{
    setObjectName(u"chat_room_sort_mode_"_s + toString(mode));
    setText(lookOf(mode).label);
    setAccessibleName(lookOf(mode).label);
    setAccessibleDescription(lookOf(mode).description);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    animation_->setDuration(kSelectMs);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        selection_ = value.toDouble();
        update();
    });
}

void ChatRoomSortModeTile::setSelected(bool selected)
{
    if (selected == isChecked())
        return;
    setChecked(selected);
    updateGeometry();
    animation_->stop();
    if (isVisible()) {
        animation_->setStartValue(selection_);
        animation_->setEndValue(selected ? 1.0 : 0.0);
        animation_->start();
    } else {
        selection_ = selected ? 1.0 : 0.0;
        update();
    }
}

QSize ChatRoomSortModeTile::sizeHint() const
{
    const int width = ChatRoomSortPanel::kPreferredWidth - 2 * kPanelInset;
    return {width, heightForWidth(width)};
}

int ChatRoomSortModeTile::heightForWidth(int width) const
{
    const int textWidth = width - 2 * kTilePadH - kIconBox - 2 * kGap - kRadioBox;
    const ChatRoomSortModeLook& look = lookOf(mode_);
    // Measured with the bolder font so that selecting a tile does not change its height.
    const TwoLines lines = TwoLines::measure(labelFont(true), look.label, look.description, textWidth);
    return std::max(kIconBox, lines.height()) + 2 * kTilePadV;
}

void ChatRoomSortModeTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const ChatRoomSortModeLook& look = lookOf(mode_);

    QColor fill = room_list_look::blend(QColor(Qt::transparent), room_list_look::accentTint(theme, 0.08, 0.18),
        selection_);
    if ((underMouse() || hasFocus()) && !isChecked())
        fill = withAlpha(AppColors::textSecondary(theme), 0.07);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 12, 12);

    const QColor iconColor = room_list_look::blend(AppColors::textSecondary(theme), primary, selection_);
    const QRectF iconBox(kTilePadH, (height() - kIconBox) / 2.0, kIconBox, kIconBox);
    painter.setBrush(room_list_look::blend(withAlpha(AppColors::textSecondary(theme), 0.10),
        room_list_look::accentTint(theme, 0.14, 0.26), selection_));
    painter.drawRoundedRect(iconBox, 10, 10);
    drawIconGlyph(painter, iconBox, look.icon, iconColor, 20);

    const double textLeft = iconBox.right() + kGap;
    const double textWidth = width() - textLeft - kGap - kRadioBox - kTilePadH;
    const QColor labelColor = room_list_look::blend(AppColors::textPrimary(theme), primary, selection_);
    drawTwoLines(painter, QRectF(textLeft, kTilePadV, textWidth, height() - 2 * kTilePadV), labelFont(isChecked()),
        look.label, labelColor, look.description, AppColors::textSecondary(theme));

    const QRectF radio(width() - kTilePadH - kRadioBox, (height() - kRadioBox) / 2.0, kRadioBox, kRadioBox);
    drawIconGlyph(painter, radio, isChecked() ? room_list_look::kRadioCheckedGlyph : room_list_look::kRadioUncheckedGlyph,
        isChecked() ? primary : room_list_look::hintText(theme), 22);
}

// --- ChatRoomSortToggleTile ----------------------------------------------------------------------------

ChatRoomSortToggleTile::ChatRoomSortToggleTile(const QString& key, char16_t icon, const QString& title,
    const QString& subtitle, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent)
    , icon_(icon)
    , title_(title)
    , subtitle_(subtitle)
    , onChanged_(std::move(onChanged))
    , switch_(new SortSwitch(this))
{
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    switch_->setAccessibleName(title);
    switch_->resize(switch_->sizeHint());
    connect(switch_, &QAbstractButton::clicked, this, [this] {
        if (onChanged_)
            onChanged_(!switch_->isChecked());
    });
}

void ChatRoomSortToggleTile::setValue(bool value)
{
    if (switch_->isChecked() == value)
        return;
    switch_->setChecked(value);
    update();
}

bool ChatRoomSortToggleTile::value() const
{
    return switch_->isChecked();
}

QSize ChatRoomSortToggleTile::sizeHint() const
{
    const int width = ChatRoomSortPanel::kPreferredWidth - 2 * kPanelInset;
    return {width, heightForWidth(width)};
}

int ChatRoomSortToggleTile::heightForWidth(int width) const
{
    const int textWidth = width - 2 * kTilePadH - 24 - 2 * kGap - switch_->sizeHint().width();
    const TwoLines lines = TwoLines::measure(labelFont(false), title_, subtitle_, textWidth);
    return std::max(kIconBox, lines.height()) + 2 * kTilePadV;
}

void ChatRoomSortToggleTile::resizeEvent(QResizeEvent*)
{
    const QSize size = switch_->sizeHint();
    switch_->setGeometry(width() - kTilePadH - size.width(), (height() - size.height()) / 2, size.width(),
        size.height());
}

void ChatRoomSortToggleTile::enterEvent(QEnterEvent*)
{
    update();
}

void ChatRoomSortToggleTile::leaveEvent(QEvent*)
{
    update();
}

void ChatRoomSortToggleTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    if (underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(AppColors::textSecondary(theme), 0.07));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 12, 12);
    }
    const QRectF iconBox(kTilePadH, 0, 24, height());
    drawIconGlyph(painter, iconBox, icon_, value() ? AppColors::primaryOf(theme) : AppColors::textSecondary(theme), 21);
    const double textLeft = iconBox.right() + kGap;
    const double textWidth = switch_->x() - kGap - textLeft;
    drawTwoLines(painter, QRectF(textLeft, kTilePadV, textWidth, height() - 2 * kTilePadV), labelFont(false), title_,
        AppColors::textPrimary(theme), subtitle_, AppColors::textSecondary(theme));
}

void ChatRoomSortToggleTile::mousePressEvent(QMouseEvent* event)
{
    // Taken, so that the release comes back here.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void ChatRoomSortToggleTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onChanged_)
        onChanged_(!value());
}

// --- ChatRoomSortPanel ---------------------------------------------------------------------------------

ChatRoomSortPanel::ChatRoomSortPanel(platform::state::ProviderContainer& providers, std::function<void()> onClose,
    QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , onClose_(std::move(onClose))
    , scroll_(new QScrollArea(this))
    , content_(new QWidget(scroll_))
{
    setObjectName(u"chat_room_sort_panel"_s);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    scroll_->viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);

    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(kPanelInset, kPanelInset, kPanelInset, kPanelInset);
    column->setSpacing(4);
    column->addWidget(buildHeader(content_));
    column->addSpacing(8);
    column->addWidget(buildCaption(u"THỨ TỰ HIỂN THỊ"_s, content_));
    for (std::size_t i = 0; i < kChatRoomSortModes.size(); ++i) {
        const ChatRoomSortMode mode = kChatRoomSortModes[i];
        auto* tile = new ChatRoomSortModeTile(mode, content_);
        connect(tile, &QAbstractButton::clicked, this, [this, mode] { holder().setMode(mode); });
        column->addWidget(tile);
        modeTiles_[i] = tile;
    }
    column->addSpacing(6);
    divider_ = new QWidget(content_);
    divider_->setFixedHeight(1);
    divider_->setAutoFillBackground(true);
    column->addWidget(divider_);
    column->addSpacing(6);
    column->addWidget(buildCaption(u"TÙY CHỈNH THÔNG MINH"_s, content_));
    keepPinned_ = new ChatRoomSortToggleTile(u"chat_room_sort_keep_pinned_switch"_s, room_list_look::kPushPinGlyph,
        u"Giữ cố định thứ tự phòng Đã ghim"_s, u"Không tự đảo vị trí các phòng ghim khi có tin mới"_s,
        [this](bool keep) { holder().setKeepPinnedOrder(keep); }, content_);
    column->addWidget(keepPinned_);
    deprioritizeMuted_ = new ChatRoomSortToggleTile(u"chat_room_sort_deprioritize_muted_switch"_s, room_list_look::kNotificationsOffGlyph,
        u"Hạ ưu tiên phòng Đã tắt thông báo"_s, u"Đưa nhóm bot/cảnh báo tắt chuông xuống dưới"_s,
        [this](bool deprioritize) { holder().setDeprioritizeMuted(deprioritize); }, content_);
    column->addWidget(deprioritizeMuted_);
    column->addStretch(1);
    scroll_->setWidget(content_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);

    auto* watcher = new ThemeChangeWatcher(this, [this] { refreshColors(); });
    refreshColors();
    watcher->markApplied();
    providers_.listen(chatRoomSortOptionsProvider, this, [this] { refresh(); });
    refresh();
}

ChatRoomSortOptionsNotifier& ChatRoomSortPanel::holder() const
{
    return providers_.read(chatRoomSortOptionsProvider);
}

QWidget* ChatRoomSortPanel::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(10);

    // The sort icon in a small tinted square.
    class IconBox : public QWidget
    {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const AppThemeData theme = WidgetTheme::of(this);
            painter.setPen(Qt::NoPen);
            painter.setBrush(room_list_look::accentTint(theme, 0.12, 0.22));
            painter.drawRoundedRect(QRectF(rect()), 9, 9);
            drawIconGlyph(painter, QRectF(rect()), room_list_look::kSwapVertGlyph, AppColors::primaryOf(theme), 18);
        }
    };
    iconBox_ = new IconBox(header);
    iconBox_->setFixedSize(32, 32);
    row->addWidget(iconBox_);

    title_ = new QLabel(u"Sắp xếp cuộc hội thoại"_s, header);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(WidgetTheme::font(QFont::Bold, 16));
    row->addWidget(title_, 1);

    reset_ = new SortTextButton(u"Đặt lại"_s, header);
    reset_->setObjectName(u"chat_room_sort_reset_button"_s);
    connect(reset_, &QAbstractButton::clicked, this, [this] { holder().resetToDefault(); });
    row->addWidget(reset_);

    close_ = new GlyphButton(glyph::close, u"Đóng"_s, header, 20, 36);
    close_->setObjectName(u"chat_room_sort_close_button"_s);
    close_->setTone(GlyphButton::Tone::secondaryText);
    connect(close_, &QAbstractButton::clicked, this, [this] {
        if (onClose_)
            onClose_();
    });
    row->addWidget(close_);
    return header;
}

QLabel* ChatRoomSortPanel::buildCaption(const QString& text, QWidget* parent)
{
    auto* caption = new QLabel(text, parent);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(WidgetTheme::font(QFont::Bold, 11, 0.8));
    caption->setContentsMargins(6, 6, 0, 4);
    captions_.append(caption);
    return caption;
}

ChatRoomSortModeTile* ChatRoomSortPanel::modeTile(ChatRoomSortMode mode) const
{
    return modeTiles_.at(static_cast<std::size_t>(mode));
}

QString ChatRoomSortPanel::titleText() const
{
    return title_->text();
}

int ChatRoomSortPanel::contentHeightForWidth(int width) const
{
    // Measured as if a scroll bar took its width: the texts then wrap as they would with one, so the height
    // is enough either way and no scroll bar appears in a box of this height.
    return content_->heightForWidth(width - scroll_->verticalScrollBar()->sizeHint().width());
}

QSize ChatRoomSortPanel::sizeHint() const
{
    return {kPreferredWidth, contentHeightForWidth(kPreferredWidth)};
}

void ChatRoomSortPanel::refresh()
{
    const ChatRoomSortOptions options = holder().value();
    reset_->setVisible(!options.isDefault());
    for (ChatRoomSortModeTile* tile : modeTiles_)
        tile->setSelected(tile->mode() == options.mode);
    keepPinned_->setValue(options.keepPinnedOrder);
    deprioritizeMuted_->setValue(options.deprioritizeMuted);
}

void ChatRoomSortPanel::refreshColors()
{
    const AppThemeData theme = WidgetTheme::of(this);
    room_list_look::setTextColor(title_, AppColors::textPrimary(theme));
    for (QLabel* caption : std::as_const(captions_))
        room_list_look::setTextColor(caption, room_list_look::hintText(theme));
    QPalette line = divider_->palette();
    line.setColor(QPalette::Window, AppColors::border(theme));
    divider_->setPalette(line);
}

} // namespace zv
