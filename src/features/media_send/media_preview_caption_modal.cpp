#include "features/media_send/media_preview_caption_modal.h"

#include "features/media_send/media_send_glyphs.h"
#include "features/media_send/media_send_pictures.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <QCoro/QCoroSignal>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr const char* kOpenMark = "zv_media_preview_open";
constexpr int kCaptionLines = 3;

// A round icon button of the preview (close, delete, send).
QToolButton* roundButton(char16_t glyph, const QString& toolTip, const QString& name, int side, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setFixedSize(side, side);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty("glyph", int(glyph));
    button->setAutoRaise(true);
    return button;
}

// Paints the round buttons: a filled circle and the glyph; the fill and ink are properties.
class RoundButtonPainter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto* button = static_cast<QToolButton*>(watched);
        QPainter painter(button);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = button->property("fill").value<QColor>();
        if (button->underMouse())
            fill = fill.lighter(fill.lightness() < 60 ? 160 : 110);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(button->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        drawIconGlyph(painter, QRectF(button->rect()), char16_t(button->property("glyph").toInt()),
            button->property("ink").value<QColor>(), qRound(button->width() * 0.5));
        return true;
    }
};

// One cell of the thumbnail strip.
class PreviewThumb final : public QAbstractButton
{
public:
    PreviewThumb(QImage image, char16_t glyph, bool current, QWidget* parent)
        : QAbstractButton(parent), image_(std::move(image)), glyph_(glyph), current_(current)
    {
        setFixedSize(MediaPreviewCaptionModal::kThumbSide, MediaPreviewCaptionModal::kThumbSide);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

    bool isCurrent() const { return current_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const AppThemeData theme = WidgetTheme::of(this);
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QPainterPath path;
        path.addRoundedRect(box, 8, 8);
        painter.fillPath(path, theme.isDark() ? QColor(255, 255, 255, 24) : QColor(0, 0, 0, 14));
        if (!image_.isNull()) {
            painter.save();
            painter.setClipPath(path);
            drawPictureCropped(painter, box, image_);
            painter.restore();
        } else {
            drawIconGlyph(painter, box, glyph_, theme.mutedText, 24);
        }
        painter.setPen(current_ ? QPen(AppColors::primaryOf(theme), 2.5) : QPen(theme.border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }

private:
    QImage image_;
    char16_t glyph_;
    bool current_;
};

// The circle with a kind icon above a video's or a file's name.
class KindBadge final : public QWidget
{
public:
    explicit KindBadge(QWidget* parent) : QWidget(parent) { setFixedSize(88, 88); }

    void setGlyph(char16_t glyph)
    {
        glyph_ = glyph;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = AppColors::primaryOf(WidgetTheme::of(this));
        fill.setAlphaF(0.16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
        drawIconGlyph(painter, QRectF(rect()), glyph_, AppColors::primaryOf(WidgetTheme::of(this)), 44);
    }

private:
    char16_t glyph_ = media_send_glyph::insertDriveFile;
};

QLabel* plainLabel(QWidget* parent, const QString& name, int weight, double size)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(WidgetTheme::font(weight, size));
    return label;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

// Says once that a preview ended, however it ended.
class PreviewEnd final : public QObject
{
    Q_OBJECT

signals:
    void ended();
};

// -- caption field --

MediaCaptionField::MediaCaptionField(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(u"media_preview_caption"_s);
    setPlaceholderText(u"Thêm chú thích cho ảnh / tệp..."_s);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setFont(WidgetTheme::font(QFont::Normal, 14));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document(), &QTextDocument::contentsChanged, this, &MediaCaptionField::fitLines);
    fitLines();
}

void MediaCaptionField::fitLines()
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    // Up to three lines the field grows; beyond them it scrolls.
    setVerticalScrollBarPolicy(lines > kCaptionLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    lines = qBound(1, lines, kCaptionLines);
    const int margins = int(std::ceil(document()->documentMargin() * 2)) + frameWidth() * 2 + contentsMargins().top()
        + contentsMargins().bottom() + 2;
    setFixedHeight(fontMetrics().lineSpacing() * lines + margins);
}

void MediaCaptionField::insertNewline()
{
    QTextCursor cursor = textCursor();
    cursor.insertText(u"\n"_s);
    setTextCursor(cursor);
}

void MediaCaptionField::inputMethodEvent(QInputMethodEvent* event)
{
    composing_ = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

void MediaCaptionField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (composing_) {
        // The input method is composing: the key is its own.
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->modifiers().testFlag(Qt::ShiftModifier)) {
        insertNewline();
        return;
    }
    if (!event->isAutoRepeat())
        emit submitRequested();
}

// -- zoomable picture --

MediaPreviewImageView::MediaPreviewImageView(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"media_preview_image"_s);
    setMinimumSize(120, 120);
}

void MediaPreviewImageView::setImage(QImage image)
{
    image_ = std::move(image);
    zoom_ = 1.0;
    pan_ = {};
    update();
}

QRectF MediaPreviewImageView::fitted() const
{
    if (image_.isNull())
        return {};
    const QSizeF size = QSizeF(image_.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

QTransform MediaPreviewImageView::transform() const
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    QTransform t;
    t.translate(centre.x() + pan_.x(), centre.y() + pan_.y());
    t.scale(zoom_, zoom_);
    t.translate(-centre.x(), -centre.y());
    return t;
}

void MediaPreviewImageView::setZoom(double zoom, QPointF anchor)
{
    const double next = qBound(1.0, zoom, kMaxZoom);
    // Keep the point under the anchor where it is.
    const QPointF before = transform().inverted().map(anchor);
    zoom_ = next;
    const QPointF after = transform().map(before);
    pan_ += anchor - after;
    clampPan();
    update();
}

void MediaPreviewImageView::clampPan()
{
    const QRectF shown = transform().mapRect(fitted());
    const double spareX = qMax(0.0, (shown.width() - width()) / 2);
    const double spareY = qMax(0.0, (shown.height() - height()) / 2);
    const QPointF centreShift = shown.center() - QPointF(width() / 2.0, height() / 2.0) - pan_;
    pan_.setX(qBound(-spareX - centreShift.x(), pan_.x(), spareX - centreShift.x()));
    pan_.setY(qBound(-spareY - centreShift.y(), pan_.y(), spareY - centreShift.y()));
}

void MediaPreviewImageView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    painter.setTransform(transform());
    painter.drawImage(fitted(), image_);
}

void MediaPreviewImageView::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    setZoom(zoom_ * std::pow(1.2, steps), event->position());
    event->accept();
}

void MediaPreviewImageView::mousePressEvent(QMouseEvent* event)
{
    dragFrom_ = event->position();
    setCursor(zoom_ > 1.0 ? Qt::ClosedHandCursor : Qt::ArrowCursor);
}

void MediaPreviewImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || zoom_ <= 1.0)
        return;
    pan_ += event->position() - dragFrom_;
    dragFrom_ = event->position();
    clampPan();
    update();
}

void MediaPreviewImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    setZoom(zoom_ > 1.0 ? 1.0 : 2.0, event->position());
}

void MediaPreviewImageView::resizeEvent(QResizeEvent*)
{
    clampPan();
}

// -- the dialog --

MediaPreviewCaptionModal::MediaPreviewCaptionModal(MediaPreviewItems items, std::optional<QString> initialCaption,
    QString roomName, MediaUploadMode initialMode, QWidget* parent)
    // A child of the window it opens over, laid over the whole of it: a window of its own would need a
    // compositing window manager to show the backdrop translucent (without one it is painted solid black), and
    // without a window manager at all it opens unframed at the screen's corner.
    : QDialog(parent)
    , items_(std::move(items))
    , uploadMode_(initialMode)
    , roomName_(std::move(roomName))
{
    setObjectName(u"media_preview_dialog"_s);
    // QDialog makes itself a window whatever flags it is given; the flags set afterwards keep it a child.
    setWindowFlags(Qt::Widget);
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    // The preview wears the theme of the window it opens over.
    setAttribute(Qt::WA_WindowPropagation);
    setWindowTitle(u"Gửi tới "_s + roomName_);
    if (parent)
        parent->installEventFilter(this);

    // The panel is placed by hand (placePanel): centred, at most kMaxPanelWidth x kMaxPanelHeight.
    panel_ = new QWidget(this);
    panel_->setObjectName(u"media_preview_panel"_s);
    panel_->installEventFilter(this);

    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(10);
    buildHeader();
    buildBody();
    buildStrip();
    buildModeRow();
    buildCaptionRow();

    auto* painter = new RoundButtonPainter(this);
    for (QToolButton* button : {close_, delete_, send_})
        button->installEventFilter(painter);

    caption_->setPlainText(initialCaption.value_or(items_.empty() ? QString() : items_.front()->caption));
    caption_->moveCursor(QTextCursor::End);
    showCurrent();
}

MediaPreviewCaptionModal::~MediaPreviewCaptionModal() = default;

QString MediaPreviewCaptionModal::uploadModeLabel(MediaUploadMode mode)
{
    switch (mode) {
    case MediaUploadMode::autoOptimize:
        return u"Tự động tối ưu"_s;
    case MediaUploadMode::alwaysOptimize:
        return u"Luôn tối ưu"_s;
    case MediaUploadMode::original:
        break;
    }
    return u"Giữ nguyên tệp gốc"_s;
}

void MediaPreviewCaptionModal::buildHeader()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    close_ = roundButton(media_send_glyph::close, u"Hủy"_s, u"media_preview_close"_s, 36, panel_);
    close_->setProperty("fill", QColor(Qt::transparent));
    close_->setProperty("ink", theme.text);
    connect(close_, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainLabel(panel_, u"media_preview_title"_s, QFont::Bold, 17);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    count_ = plainLabel(panel_, u"media_preview_count"_s, QFont::Normal, 12.5);
    setTextColor(count_, theme.mutedText);
    texts->addWidget(title_);
    texts->addWidget(count_);
    row->addLayout(texts, 1);

    badge_ = plainLabel(panel_, u"media_preview_position"_s, QFont::DemiBold, 12);
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setMinimumWidth(44);
    badge_->setFixedHeight(24);
    const QColor primary = AppColors::primaryOf(theme);
    QColor tint = primary;
    tint.setAlphaF(0.15);
    badge_->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 12px; padding: 0 8px; }"_s
                              .arg(tint.name(QColor::HexArgb), primary.name()));
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    static_cast<QVBoxLayout*>(panel_->layout())->addLayout(row);
}

void MediaPreviewCaptionModal::buildBody()
{
    const AppThemeData theme = WidgetTheme::of(this);
    body_ = new QWidget(panel_);
    body_->setObjectName(u"media_preview_body"_s);
    body_->setMinimumHeight(200);
    body_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pages_ = new QStackedLayout(body_);

    image_ = new MediaPreviewImageView(body_);
    pages_->addWidget(image_);

    brokenPage_ = new QWidget(body_);
    auto* broken = new QVBoxLayout(brokenPage_);
    broken->addStretch(1);
    broken->addWidget(new GlyphWidget(media_send_glyph::brokenImage, 56, theme.mutedText, brokenPage_), 0,
        Qt::AlignHCenter);
    broken_ = plainLabel(brokenPage_, u"media_preview_broken"_s, QFont::Normal, 13);
    broken_->setText(u"Không xem trước được ảnh này, nhưng vẫn gửi được bình thường."_s);
    broken_->setWordWrap(true);
    broken_->setAlignment(Qt::AlignCenter);
    setTextColor(broken_, theme.mutedText);
    broken->addWidget(broken_);
    broken->addStretch(1);
    pages_->addWidget(brokenPage_);

    filePage_ = new QWidget(body_);
    auto* file = new QVBoxLayout(filePage_);
    file->setSpacing(10);
    file->addStretch(1);
    fileIcon_ = new KindBadge(filePage_);
    file->addWidget(fileIcon_, 0, Qt::AlignHCenter);
    fileName_ = plainLabel(filePage_, u"media_preview_file_name"_s, QFont::DemiBold, 15);
    fileName_->setAlignment(Qt::AlignCenter);
    fileName_->setWordWrap(true);
    fileName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    file->addWidget(fileName_);
    fileDetail_ = plainLabel(filePage_, u"media_preview_file_detail"_s, QFont::Normal, 13);
    fileDetail_->setAlignment(Qt::AlignCenter);
    setTextColor(fileDetail_, theme.mutedText);
    file->addWidget(fileDetail_);
    file->addStretch(1);
    pages_->addWidget(filePage_);

    delete_ = roundButton(media_send_glyph::deleteOutline, u"Bỏ tệp này"_s, u"media_preview_delete"_s, 36, body_);
    delete_->setProperty("fill", QColor(0, 0, 0, 150));
    delete_->setProperty("ink", QColor(Qt::white));
    connect(delete_, &QToolButton::clicked, this, [this] { removeItem(current_); });
    body_->installEventFilter(this);
    static_cast<QVBoxLayout*>(panel_->layout())->addWidget(body_, 1);
}

void MediaPreviewCaptionModal::buildStrip()
{
    stripScroll_ = new QScrollArea(panel_);
    stripScroll_->setObjectName(u"media_preview_strip_scroll"_s);
    stripScroll_->setFrameShape(QFrame::NoFrame);
    stripScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    stripScroll_->setFixedHeight(kThumbSide + 14);
    stripScroll_->setWidgetResizable(true);
    stripScroll_->viewport()->setAutoFillBackground(false);
    stripScroll_->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    strip_ = new QWidget(stripScroll_);
    strip_->setObjectName(u"media_preview_strip"_s);
    strip_->setAutoFillBackground(false);
    stripRow_ = new QHBoxLayout(strip_);
    stripRow_->setContentsMargins(0, 2, 0, 2);
    stripRow_->setSpacing(8);
    stripScroll_->setWidget(strip_);
    static_cast<QVBoxLayout*>(panel_->layout())->addWidget(stripScroll_);
}

void MediaPreviewCaptionModal::buildModeRow()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* label = plainLabel(panel_, u"media_preview_mode_label"_s, QFont::Medium, 13);
    label->setText(u"Tùy chọn tải lên cho lần gửi này"_s);
    setTextColor(label, theme.mutedText);
    row->addWidget(label, 1);
    mode_ = new QComboBox(panel_);
    mode_->setObjectName(u"media_preview_mode"_s);
    for (MediaUploadMode mode : {MediaUploadMode::autoOptimize, MediaUploadMode::alwaysOptimize, MediaUploadMode::original})
        mode_->addItem(uploadModeLabel(mode), int(mode));
    mode_->setCurrentIndex(mode_->findData(int(uploadMode_)));
    connect(mode_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            uploadMode_ = MediaUploadMode(mode_->itemData(index).toInt());
    });
    row->addWidget(mode_);
    static_cast<QVBoxLayout*>(panel_->layout())->addLayout(row);
}

void MediaPreviewCaptionModal::buildCaptionRow()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* pill = new QWidget(panel_);
    pill->setObjectName(u"media_preview_caption_row"_s);
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(12, 4, 4, 4);
    row->setSpacing(8);
    row->addWidget(new GlyphWidget(media_send_glyph::notes, 20, theme.mutedText, pill), 0, Qt::AlignVCenter);
    caption_ = new MediaCaptionField(pill);
    connect(caption_, &MediaCaptionField::submitRequested, this, &MediaPreviewCaptionModal::submit);
    row->addWidget(caption_, 1, Qt::AlignVCenter);
    send_ = roundButton(media_send_glyph::send, u"Gửi"_s, u"media_preview_send"_s, 40, pill);
    send_->setProperty("fill", AppColors::primaryOf(theme));
    send_->setProperty("ink", QColor(Qt::white));
    connect(send_, &QToolButton::clicked, this, &MediaPreviewCaptionModal::submit);
    row->addWidget(send_, 0, Qt::AlignBottom);
    pill->setStyleSheet(u"QWidget#media_preview_caption_row { background: %1; border: 1px solid %2; border-radius: 24px; }"
                        u"QPlainTextEdit { background: transparent; color: %3; }"_s
                            .arg(theme.isDark() ? u"#1F2937"_s : u"#F1F5F9"_s, theme.border.name(), theme.text.name()));
    static_cast<QVBoxLayout*>(panel_->layout())->addWidget(pill);
}

void MediaPreviewCaptionModal::refreshHeader()
{
    if (items_.empty())
        return;
    const auto& item = items_[size_t(current_)];
    const QString title = u"Gửi tới "_s + roomName_;
    title_->setText(title_->fontMetrics().elidedText(title, Qt::ElideRight, qMax(80, title_->width())));
    title_->setToolTip(title);
    count_->setText(QString::number(items_.size()) + u" tệp được chọn • "_s + item->formattedSize());
    badge_->setVisible(items_.size() > 1);
    badge_->setText(QString::number(current_ + 1) + u" / "_s + QString::number(items_.size()));
}

void MediaPreviewCaptionModal::showCurrent()
{
    if (items_.empty())
        return;
    const auto& item = items_[size_t(current_)];
    if (item->isImage) {
        DecodedPicture decoded = decodePicture(item->bytes);
        if (!decoded.image.isNull()) {
            image_->setImage(decoded.image);
            pages_->setCurrentWidget(image_);
        } else {
            image_->setImage({});
            pages_->setCurrentWidget(brokenPage_);
            qDebug().noquote() << u"⚠️ [MediaPreview] Không dựng được ảnh "_s + item->name + u" ("_s + item->mimeType
                    + u", "_s + item->formattedSize() + u"): "_s + decoded.error;
        }
    } else {
        image_->setImage({});
        static_cast<KindBadge*>(fileIcon_)
            ->setGlyph(item->isVideo ? media_send_glyph::videocam : media_send_glyph::insertDriveFile);
        fileName_->setText(item->name);
        fileName_->setMaximumHeight(fileName_->fontMetrics().lineSpacing() * 2 + 2);
        fileDetail_->setText(item->isVideo ? u"Video • "_s + item->formattedSize()
                                           : item->mimeType + u" • "_s + item->formattedSize());
        pages_->setCurrentWidget(filePage_);
    }
    delete_->raise();
    refreshHeader();
    rebuildStrip();
}

void MediaPreviewCaptionModal::rebuildStrip()
{
    while (QLayoutItem* child = stripRow_->takeAt(0)) {
        if (QWidget* widget = child->widget())
            widget->deleteLater();
        delete child;
    }
    stripScroll_->setVisible(items_.size() > 1);
    if (items_.size() <= 1)
        return;
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        QImage thumb;
        char16_t glyph = media_send_glyph::insertDriveFile;
        if (item->isImage) {
            thumb = decodePicture(item->bytes, QSize(kThumbDecodeSide, kThumbDecodeSide), Qt::KeepAspectRatioByExpanding).image;
            glyph = media_send_glyph::brokenImage;
        } else if (item->isVideo) {
            glyph = media_send_glyph::videocam;
        }
        auto* cell = new PreviewThumb(thumb, glyph, int(i) == current_, strip_);
        cell->setObjectName(u"media_preview_thumb_%1"_s.arg(i));
        connect(cell, &QAbstractButton::clicked, this, [this, i] { onItemChanged(int(i)); });
        stripRow_->addWidget(cell);
    }
    stripRow_->addStretch(1);
}

QString MediaPreviewCaptionModal::trimmedCaption() const
{
    return caption_->toPlainText().trimmed();
}

void MediaPreviewCaptionModal::focusCaption()
{
    caption_->setFocus(Qt::OtherFocusReason);
    caption_->moveCursor(QTextCursor::End);
}

void MediaPreviewCaptionModal::onItemChanged(int index)
{
    if (index == current_ || index < 0 || index >= int(items_.size()))
        return;
    items_[size_t(current_)]->caption = trimmedCaption();
    current_ = index;
    caption_->setPlainText(items_[size_t(current_)]->caption);
    showCurrent();
    focusCaption();
}

void MediaPreviewCaptionModal::removeItem(int index)
{
    if (index < 0 || index >= int(items_.size()))
        return;
    items_.erase(items_.begin() + index);
    if (items_.empty()) {
        reject();
        return;
    }
    if (current_ >= int(items_.size()))
        current_ = int(items_.size()) - 1;
    caption_->setPlainText(items_[size_t(current_)]->caption);
    showCurrent();
    focusCaption();
}

void MediaPreviewCaptionModal::submit()
{
    if (items_.empty())
        return;
    const QString caption = trimmedCaption();
    items_[size_t(current_)]->caption = caption;
    result_ = MediaPreviewResult{items_, caption, uploadMode_};
    accept();
}

void MediaPreviewCaptionModal::fitToParent()
{
    if (QWidget* window = parentWidget())
        setGeometry(window->rect());
    raise();
}

void MediaPreviewCaptionModal::placePanel()
{
    const QSize room = size() - QSize(48, 48);
    const QSize panel(qMin(kMaxPanelWidth, room.width()), qMin(kMaxPanelHeight, room.height()));
    panel_->setGeometry(QRect(QPoint((width() - panel.width()) / 2, (height() - panel.height()) / 2), panel));
}

void MediaPreviewCaptionModal::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placePanel();
}

void MediaPreviewCaptionModal::showEvent(QShowEvent* event)
{
    fitToParent();
    placePanel();
    QDialog::showEvent(event);
    caption_->setFocus(Qt::OtherFocusReason);
    refreshHeader();
}

void MediaPreviewCaptionModal::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The caption field takes the keyboard when the preview comes to the front without a focused field.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        const QWidget* focused = QApplication::focusWidget();
        if (!focused || !isAncestorOf(focused))
            caption_->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void MediaPreviewCaptionModal::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The backdrop: black at 87 %.
    painter.fillRect(rect(), QColor(0, 0, 0, 222));
}

void MediaPreviewCaptionModal::mousePressEvent(QMouseEvent* event)
{
    // A tap on the backdrop closes the preview.
    if (!panel_->geometry().contains(event->position().toPoint()))
        reject();
}

bool MediaPreviewCaptionModal::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == panel_ && event->type() == QEvent::Paint) {
        QPainter painter(panel_);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(panel_->rect()), 16, 16);
        painter.fillPath(path, WidgetTheme::of(panel_).surface);
        return true;
    }
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitToParent();
    if (watched == panel_ && event->type() == QEvent::Resize)
        refreshHeader();
    if (watched == body_ && event->type() == QEvent::Resize)
        delete_->move(body_->width() - delete_->width() - 8, 8);
    return QDialog::eventFilter(watched, event);
}

bool MediaPreviewCaptionModal::isOpenOver(const QWidget* context)
{
    const QWidget* window = context ? context->window() : nullptr;
    return window && window->property(kOpenMark).toBool();
}

QCoro::Task<std::optional<MediaPreviewResult>> MediaPreviewCaptionModal::show(QWidget* context,
    std::optional<QString> initialCaption, MediaUploadMode initialMode, MediaPreviewItems items, QString roomName)
{
    if (items.empty() || !context)
        co_return std::nullopt;
    QPointer<QWidget> window = context->window();
    if (!window || window->property(kOpenMark).toBool())
        co_return std::nullopt;
    window->setProperty(kOpenMark, true);
    QPointer<MediaPreviewCaptionModal> dialog;
    try {
        dialog = new MediaPreviewCaptionModal(std::move(items), std::move(initialCaption), std::move(roomName),
            initialMode, window);
        dialog->open();
    } catch (...) {
        if (window)
            window->setProperty(kOpenMark, QVariant());
        throw;
    }
    // The preview ends when it closes, and also when its window goes away with it.
    auto ended = std::make_unique<PreviewEnd>();
    connect(dialog.data(), &QDialog::finished, ended.get(), &PreviewEnd::ended);
    connect(dialog.data(), &QObject::destroyed, ended.get(), &PreviewEnd::ended);
    co_await qCoro(ended.get(), &PreviewEnd::ended, std::chrono::milliseconds{-1});
    if (window)
        window->setProperty(kOpenMark, QVariant());
    std::optional<MediaPreviewResult> result;
    if (dialog) {
        result = dialog->decision();
        dialog->deleteLater();
    }
    co_return result;
}

} // namespace zv

#include "media_preview_caption_modal.moc"
