#include "features/settings/widgets/chat_background_cards.h"

#include "core/theme/app_typography.h"
#include "shared/widgets/chat_wallpaper_painter.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv::settings {

namespace {

const QColor kGreen = QColor::fromRgba(0xFF10B981);
const QColor kRed = QColor::fromRgba(0xFFEF4444);
constexpr int kColumns = 4;
constexpr double kTileGap = 10;
constexpr double kTileRatio = 0.85; // width / height

QLabel* iconTile(QWidget* parent, char16_t glyph)
{
    auto* tile = new QLabel(QString(QChar(glyph)), parent);
    tile->setFont(iconFont(24));
    tile->setAlignment(Qt::AlignCenter);
    tile->setFixedSize(48, 48);
    return tile;
}

void styleIconTile(QLabel* tile, const QColor& color)
{
    tile->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 12px; }"_s.arg(
        color.name(QColor::HexArgb), withAlpha(color, 0.14).name(QColor::HexArgb)));
}

} // namespace

// --- WallpaperThumbnail --------------------------------------------------------------------------------

WallpaperThumbnail::WallpaperThumbnail(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(90, 130);
}

void WallpaperThumbnail::refresh(const AppearanceView& view)
{
    view_ = view;
    const QString key = view.settings.customWallpaperBase64.value_or(QString());
    if (key != key_) {
        key_ = key;
        picture_ = QImage();
        shownBlur_ = -1;
        if (const std::optional<QByteArray> bytes = view.settings.customWallpaperBytes()) {
            QBuffer buffer;
            buffer.setData(*bytes);
            QImageReader reader(&buffer);
            const QSize full = reader.size();
            // Decoded 160 px wide, not at full size.
            if (full.isValid() && full.width() > 0)
                reader.setScaledSize(QSize(160, std::max(1, full.height() * 160 / full.width())));
            picture_ = reader.read();
            shows_ = picture_.isNull() ? Shows::brokenImage : Shows::picture;
        } else {
            shows_ = Shows::noImage;
        }
    }
    update();
}

void WallpaperThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(frame, 12, 12);
    painter.fillPath(shape, view_.page.pageBackground);
    if (shows_ == Shows::picture) {
        const double blur = view_.settings.customWallpaperBlur;
        if (blur != shownBlur_ || shown_.isNull()) {
            shownBlur_ = blur;
            QImage cover(frame.size().toSize() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
            cover.setDevicePixelRatio(devicePixelRatioF());
            cover.fill(Qt::transparent);
            QPainter coverPainter(&cover);
            coverPainter.setRenderHint(QPainter::SmoothPixmapTransform);
            ChatWallpaperPainter::drawCover(coverPainter, QRectF(QPointF(0, 0), frame.size()), picture_);
            coverPainter.end();
            shown_ = blur > 0 ? ChatWallpaperPainter::blurred(cover, blur * devicePixelRatioF()) : cover;
        }
        painter.save();
        painter.setClipPath(shape);
        painter.drawImage(frame.topLeft(), shown_);
        painter.restore();
    } else {
        drawIcon(painter, frame, shows_ == Shows::brokenImage ? glyph::brokenImage : glyph::image,
                 view_.page.secondaryText, 30);
    }
    painter.setPen(QPen(view_.primary, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    const QRectF badge(frame.right() - 22, frame.top() + 4, 18, 18);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(kGreen);
    painter.drawEllipse(badge);
    drawIcon(painter, badge, glyph::check, Qt::white, 13);
}

// --- CustomWallpaperCard -------------------------------------------------------------------------------

CustomWallpaperCard::CustomWallpaperCard(QWidget* parent)
    : SettingsCard(parent, 16)
{
    // One of the two pages shows; the hidden one takes no room.
    auto* pages = new QVBoxLayout(this);
    pages->setContentsMargins(0, 0, 0, 0);
    emptyPage_ = buildEmpty();
    inUsePage_ = buildInUse();
    pages->addWidget(emptyPage_);
    pages->addWidget(inUsePage_);
    inUsePage_->hide();
}

QWidget* CustomWallpaperCard::buildEmpty()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(14);
    emptyTile_ = iconTile(page, glyph::addPhoto);
    heading->addWidget(emptyTile_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    emptyTitle_ = new QLabel(u"Hình ảnh từ máy tính / điện thoại"_s, page);
    emptyText_ = new QLabel(u"Tải lên hình ảnh tùy ý từ thư viện làm hình nền khung chat"_s, page);
    emptyText_->setWordWrap(true);
    texts->addWidget(emptyTitle_);
    texts->addWidget(emptyText_);
    texts->addStretch(1);
    heading->addLayout(texts, 1);
    column->addLayout(heading);
    pickButton_ = new QPushButton(u"Chọn hình ảnh từ máy tính / thiết bị..."_s, page);
    pickButton_->setCursor(Qt::PointingHandCursor);
    pickButton_->setFixedHeight(48);
    connect(pickButton_, &QPushButton::clicked, this, &CustomWallpaperCard::pickRequested);
    column->addWidget(pickButton_);
    return page;
}

QWidget* CustomWallpaperCard::buildInUse()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(14);
    usedTile_ = iconTile(page, glyph::image);
    heading->addWidget(usedTile_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    usedTitle_ = new QLabel(u"Hình ảnh từ máy tính / điện thoại"_s, page);
    usedBadge_ = new QLabel(u"ĐANG SỬ DỤNG"_s, page);
    titleRow->addWidget(usedTitle_);
    titleRow->addWidget(usedBadge_);
    titleRow->addStretch(1);
    usedText_ = new QLabel(u"Tùy chỉnh độ mờ & hiệu ứng cho hình nền bạn đã chọn"_s, page);
    usedText_->setWordWrap(true);
    texts->addLayout(titleRow);
    texts->addWidget(usedText_);
    texts->addStretch(1);
    heading->addLayout(texts, 1);
    column->addLayout(heading);

    auto* body = new QHBoxLayout;
    body->setSpacing(18);
    thumbnail_ = new WallpaperThumbnail(page);
    body->addWidget(thumbnail_, 0, Qt::AlignTop);
    auto* controls = new QVBoxLayout;
    controls->setSpacing(6);
    auto sliderRow = [&](QLabel*& title, QLabel*& value, QSlider*& slider, const QString& text, int min, int max) {
        auto* row = new QHBoxLayout;
        title = new QLabel(text, page);
        value = new QLabel(page);
        row->addWidget(title, 1);
        row->addWidget(value);
        controls->addLayout(row);
        slider = new QSlider(Qt::Horizontal, page);
        slider->setRange(min, max);
        slider->setCursor(Qt::PointingHandCursor);
        slider->setAccessibleName(text);
        controls->addWidget(slider);
    };
    // Continuous sliders: a thousandth of the opacity, a hundredth of a pixel of blur.
    sliderRow(opacityTitle_, opacityValue_, opacity_, u"Độ đậm nền chat (Opacity)"_s, 100, 1000);
    controls->addSpacing(4);
    sliderRow(blurTitle_, blurValue_, blur_, u"Làm mờ hậu cảnh (Blur)"_s, 0, 1500);
    connect(opacity_, &QSlider::valueChanged, this, [this](int value) {
        if (!refreshing_)
            emit opacityChosen(value / 1000.0);
    });
    connect(blur_, &QSlider::valueChanged, this, [this](int value) {
        if (!refreshing_)
            emit blurChosen(value / 100.0);
    });
    controls->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    changeButton_ = new QPushButton(u"Đổi ảnh khác"_s, page);
    changeButton_->setProperty("variant", u"outlined"_s);
    changeButton_->setCursor(Qt::PointingHandCursor);
    connect(changeButton_, &QPushButton::clicked, this, &CustomWallpaperCard::pickRequested);
    deleteButton_ = new QToolButton(page);
    deleteButton_->setText(QString(QChar(glyph::deleteOutline)));
    deleteButton_->setFont(iconFont(22));
    deleteButton_->setToolTip(u"Xóa ảnh nền này"_s);
    deleteButton_->setAccessibleName(u"Xóa ảnh nền này"_s);
    deleteButton_->setCursor(Qt::PointingHandCursor);
    deleteButton_->setFixedSize(44, 44);
    deleteButton_->setStyleSheet(u"QToolButton { color: %1; background: %2; border-radius: 22px; border: none; }"
                                 u"QToolButton:hover { background: %3; }"_s.arg(kRed.name(), withAlpha(kRed, 0.1).name(QColor::HexArgb),
                                                                                 withAlpha(kRed, 0.2).name(QColor::HexArgb)));
    connect(deleteButton_, &QToolButton::clicked, this, &CustomWallpaperCard::deleteRequested);
    buttons->addWidget(changeButton_, 1);
    buttons->addWidget(deleteButton_);
    controls->addLayout(buttons);
    controls->addStretch(1);
    body->addLayout(controls, 1);
    column->addLayout(body);
    return page;
}

QString CustomWallpaperCard::opacityLabel(double opacity)
{
    return u"%1%"_s.arg(std::lround(opacity * 100));
}

QString CustomWallpaperCard::blurLabel(double blur)
{
    return u"%1px"_s.arg(blur, 0, 'f', 1);
}

bool CustomWallpaperCard::showsPicture() const
{
    return !inUsePage_->isHidden();
}

void CustomWallpaperCard::refresh(const AppearanceView& view)
{
    const bool inUse = view.settings.hasCustomWallpaper();
    if (inUse)
        setColors(view.page.cardSurface, withAlpha(view.primary, 0.6), 1.8);
    else
        setColors(view.page.cardSurface, view.page.border);
    emptyPage_->setVisible(!inUse);
    inUsePage_->setVisible(inUse);

    const QFont title = AppTypography::style(700, 14, 1.4, 0.05).toFont(view.scaler);
    const QFont body = AppTypography::style(400, 12.5, 1.45, 0.05).toFont(view.scaler);
    const QFont label = AppTypography::style(600, 12.5, 1.4, 0.05).toFont(view.scaler);
    for (QLabel* heading : {emptyTitle_, usedTitle_}) {
        heading->setFont(title);
        setTextColor(heading, view.page.mainText);
    }
    for (QLabel* text : {emptyText_, usedText_}) {
        text->setFont(body);
        setTextColor(text, view.page.secondaryText);
    }
    styleIconTile(emptyTile_, view.primary);
    styleIconTile(usedTile_, kGreen);
    QFont badgeFont = AppTypography::style(800, 9.5, 1.2, 0.5).toFont(view.scaler);
    usedBadge_->setFont(badgeFont);
    usedBadge_->setStyleSheet(u"QLabel { color: white; background: %1; border-radius: 8px; padding: 2px 8px; }"_s.arg(kGreen.name()));
    pickButton_->setIcon(glyphIcon(glyph::upload, Qt::white, 20));
    changeButton_->setIcon(glyphIcon(glyph::photoLibrary, view.primary, 18));

    for (QLabel* heading : {opacityTitle_, blurTitle_}) {
        heading->setFont(label);
        setTextColor(heading, view.page.mainText);
    }
    for (QLabel* value : {opacityValue_, blurValue_}) {
        value->setFont(AppTypography::style(700, 12.5, 1.4, 0.05).toFont(view.scaler));
        setTextColor(value, view.primary);
    }
    for (QSlider* slider : {opacity_, blur_})
        slider->setStyleSheet(pageSliderStyle(view));
    opacityValue_->setText(opacityLabel(view.settings.customWallpaperOpacity));
    blurValue_->setText(blurLabel(view.settings.customWallpaperBlur));
    refreshing_ = true;
    opacity_->setValue(static_cast<int>(std::lround(view.settings.customWallpaperOpacity * 1000)));
    blur_->setValue(static_cast<int>(std::lround(view.settings.customWallpaperBlur * 100)));
    refreshing_ = false;
    thumbnail_->refresh(view);
}

// --- WallpaperTile / WallpaperPresetCard ---------------------------------------------------------------

WallpaperTile::WallpaperTile(const ChatWallpaperPreset& wallpaper, QWidget* parent)
    : QAbstractButton(parent)
    , wallpaper_(wallpaper)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(wallpaper.label);
    setAccessibleName(wallpaper.label);
}

void WallpaperTile::refresh(bool selected, bool dark, const QColor& primary, const QColor& border, const QFont& font)
{
    selected_ = selected;
    dark_ = dark;
    primary_ = primary;
    border_ = border;
    font_ = font;
    update();
}

void WallpaperTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double borderWidth = selected_ ? 2.5 : 1.0;
    const QRectF tile = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(tile, 12, 12);
    painter.fillPath(shape, ChatWallpaperPainter::fillFor(wallpaper_, dark_, tile));
    painter.save();
    painter.setClipPath(shape);
    const double stripHeight = QFontMetricsF(font_).height() + 8;
    const QRectF strip(tile.left(), tile.bottom() - stripHeight, tile.width(), stripHeight);
    painter.fillRect(strip, QColor(0, 0, 0, 102));
    painter.setFont(font_);
    painter.setPen(Qt::white);
    painter.drawText(strip.adjusted(4, 0, -4, 0), Qt::AlignCenter,
                     QFontMetricsF(font_).elidedText(wallpaper_.label, Qt::ElideRight, strip.width() - 8));
    painter.restore();
    if (selected_) {
        const QRectF check(tile.center().x() - 13, (tile.top() + strip.top()) / 2 - 13, 26, 26);
        painter.setPen(Qt::NoPen);
        painter.setBrush(primary_);
        painter.drawEllipse(check);
        drawIcon(painter, check, glyph::check, Qt::white, 18);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(selected_ ? primary_ : border_, borderWidth));
    painter.drawPath(shape);
}

WallpaperPresetCard::WallpaperPresetCard(QWidget* parent)
    : SettingsCard(parent, 16)
    , title_(new QLabel(u"Bảng màu & Gradient mẫu có sẵn"_s, this))
    , usePresets_(new QPushButton(u"Dùng mẫu sẵn"_s, this))
    , grid_(new QWidget(this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    usePresets_->setProperty("variant", u"text"_s);
    usePresets_->setCursor(Qt::PointingHandCursor);
    connect(usePresets_, &QPushButton::clicked, this, &WallpaperPresetCard::usePresetsRequested);
    for (const ChatWallpaperPreset& wallpaper : availableWallpapers()) {
        auto* tile = new WallpaperTile(wallpaper, grid_);
        connect(tile, &QAbstractButton::clicked, this, [this, id = wallpaper.id] { emit wallpaperChosen(id); });
        tiles_.append(tile);
    }
}

double WallpaperPresetCard::tileWidth(int width) const
{
    const double inner = width - 2 * 16.0;
    return (inner - (kColumns - 1) * kTileGap) / kColumns;
}

int WallpaperPresetCard::heightForWidth(int width) const
{
    const int rows = static_cast<int>((tiles_.size() + kColumns - 1) / kColumns);
    const double tileHeight = tileWidth(width) / kTileRatio;
    const double titleHeight = std::max<double>(title_->sizeHint().height(), usePresets_->isVisible() ? 36 : 0);
    return static_cast<int>(std::ceil(16 + titleHeight + 12 + rows * tileHeight + (rows - 1) * kTileGap + 16));
}

void WallpaperPresetCard::resizeEvent(QResizeEvent* event)
{
    SettingsCard::resizeEvent(event);
    placeTiles();
}

void WallpaperPresetCard::placeTiles()
{
    const double titleHeight = std::max<double>(title_->sizeHint().height(), usePresets_->isVisible() ? 36 : 0);
    title_->setGeometry(16, 16, width() - 32 - (usePresets_->isVisible() ? usePresets_->sizeHint().width() + 8 : 0),
                        static_cast<int>(titleHeight));
    if (usePresets_->isVisible()) {
        const QSize hint = usePresets_->sizeHint();
        usePresets_->setGeometry(width() - 12 - hint.width(), 16 + static_cast<int>(titleHeight - hint.height()) / 2,
                                 hint.width(), hint.height());
    }
    const double top = 16 + titleHeight + 12;
    const double w = tileWidth(width());
    const double h = w / kTileRatio;
    grid_->setGeometry(16, static_cast<int>(top), width() - 32, height() - static_cast<int>(top) - 16);
    for (int i = 0; i < tiles_.size(); ++i) {
        const int row = i / kColumns;
        const int column = i % kColumns;
        tiles_[i]->setGeometry(QRectF(column * (w + kTileGap), row * (h + kTileGap), w, h).toAlignedRect());
    }
}

void WallpaperPresetCard::refresh(const AppearanceView& view)
{
    setColors(view.page.cardSurface, view.page.border);
    title_->setFont(AppTypography::style(700, 14, 1.4, 0.05).toFont(view.scaler));
    setTextColor(title_, view.page.mainText);
    const bool custom = view.settings.hasCustomWallpaper();
    usePresets_->setVisible(custom);
    usePresets_->setIcon(glyphIcon(glyph::restore, view.primary, 18));
    usePresets_->setFont(AppTypography::style(600, 13, 1.3, 0.05).toFont(view.scaler));
    const QFont tileFont = AppTypography::style(600, 10, 1.2, 0).toFont(view.scaler);
    for (WallpaperTile* tile : tiles_)
        tile->refresh(!custom && view.settings.chatWallpaperId == tile->wallpaper().id, view.dark, view.primary,
                      view.page.border, tileFont);
    updateGeometry();
    placeTiles();
}

} // namespace zv::settings
