#include "features/media_image/vanu_image_viewer_dialog.h"

#include "core/media/files/media_file_actions.h"
#include "core/media_saver/media_saver.h"
#include "core/theme/icon_glyph.h"
#include "core/media/image_decoding.h"
#include "features/media_image/image_media_source.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/tooltip_delay.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPromise>
#include <QTimer>
#include <QWheelEvent>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr char16_t kRotateIcon = 0xe41a;   // rotate_right
constexpr char16_t kZoomOutIcon = 0xe900;  // zoom_out
constexpr char16_t kZoomInIcon = 0xe8ff;   // zoom_in
constexpr char16_t kResetIcon = 0xf053;    // restart_alt
constexpr char16_t kDownloadIcon = 0xf090; // download
constexpr char16_t kCopyIcon = 0xe14d;     // content_copy
constexpr char16_t kShareIcon = 0xe80d;    // share
constexpr char16_t kCloseIcon = 0xe5cd;    // close
constexpr char16_t kBrokenIcon = 0xe3ad;   // broken_image
constexpr int kEdge = 16;
constexpr int kToolbarBottom = 24;
constexpr int kButton = 40;
// The largest side the picture is decoded at: sharp on a large window at the deepest zoom the keys reach.
constexpr int kViewerDecodeWidth = 4096;
// A drag shorter than this is a tap.
constexpr qreal kTapSlop = 6;

QCoro::Task<void> runDetached(QCoro::Task<void> work)
{
    try {
        co_await std::move(work);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [VanuImageViewerDialog] "_s + QString::fromUtf8(error.what());
    }
}

// A toolbar button: a 20 px white icon on a rounded hover ripple, its tooltip on hover.
class ViewerToolbarButton final : public QAbstractButton
{
public:
    ViewerToolbarButton(char16_t glyph, const QString& toolTip, QWidget* parent, bool round = false)
        : QAbstractButton(parent), glyph_(glyph), round_(round)
    {
        setToolTip(toolTip);
        setAccessibleName(toolTip);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setFixedSize(kButton, kButton);
    }

    void setSide(int side)
    {
        setFixedSize(side, side);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor fill(0, 0, 0, round_ ? 138 : 0);
        if (isDown())
            fill = QColor(255, 255, 255, 61);
        else if (underMouse())
            fill = QColor(255, 255, 255, 31);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        if (round_)
            painter.drawEllipse(box);
        else
            painter.drawRoundedRect(box, 16, 16);
        const int icon = std::max(10, int(std::lround(20.0 * width() / kButton)));
        drawIconGlyph(painter, QRectF(rect()), glyph_, Qt::white, icon);
    }

private:
    char16_t glyph_;
    bool round_;
};

// The dark rounded bar behind the toolbar's buttons.
class ToolbarPanel final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 26), 1));
        painter.setBrush(QColor(20, 20, 20, 217));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    }
};

// The file name in a dark rounded chip.
class NameChip final : public QLabel
{
public:
    explicit NameChip(QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(WidgetTheme::font(500, 13, 0));
        setStyleSheet(u"color: white; padding: 6px 12px;"_s);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    void setName(const QString& name)
    {
        name_ = name;
        setToolTip(plainToolTip(name));
        updateText();
        updateGeometry();
    }

    // The whole name with its padding; a narrower window cuts it.
    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(name_) + 26, fontMetrics().height() + 12};
    }
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 138));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
        painter.end();
        QLabel::paintEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        updateText();
    }

private:
    void updateText()
    {
        // One line, cut with an ellipsis.
        const QString shown = fontMetrics().elidedText(name_, Qt::ElideRight, std::max(0, width() - 24));
        if (shown != text())
            setText(shown);
    }

    QString name_;
};

double axisScale(const QTransform& t)
{
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

bool isCommand(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
}

} // namespace

VanuImageViewerDialog* VanuImageViewerDialog::open(QWidget* context, const QString& eventId,
                                                   const std::optional<QString>& fileName, const QString& roomId,
                                                   const std::optional<QByteArray>& bytes,
                                                   const std::optional<QString>& imageUrl)
{
    if (!context)
        return nullptr;
    auto* dialog = new VanuImageViewerDialog(context->window(), eventId, fileName, roomId, bytes, imageUrl);
    dialog->QWidget::show();
    dialog->raise();
    dialog->setFocus(Qt::PopupFocusReason);
    // Asked again after the first frame, once the window has settled who holds the focus.
    QTimer::singleShot(0, dialog, [dialog] { dialog->setFocus(Qt::PopupFocusReason); });
    return dialog;
}

QCoro::Task<void> VanuImageViewerDialog::show(QWidget* context, QString eventId, std::optional<QString> fileName,
                                              QString roomId, std::optional<QByteArray> bytes,
                                              std::optional<QString> imageUrl)
{
    // The dialog may be gone by the time the waiting resumes, so the wait is on a future the closing finishes.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> finished = promise->future();
    promise->start();
    VanuImageViewerDialog* dialog = open(context, eventId, fileName, roomId, bytes, imageUrl);
    if (!dialog) {
        promise->finish();
        co_return;
    }
    connect(dialog, &VanuImageViewerDialog::closed, [promise] { promise->finish(); });
    co_await finished;
}

VanuImageViewerDialog::VanuImageViewerDialog(QWidget* host, QString eventId, std::optional<QString> fileName,
                                             QString roomId, std::optional<QByteArray> bytes,
                                             std::optional<QString> imageUrl)
    : QWidget(host)
    , host_(host)
    , eventId_(std::move(eventId))
    , fileName_(std::move(fileName))
    , roomId_(std::move(roomId))
    , bytes_(std::move(bytes))
    , imageUrl_(std::move(imageUrl))
{
    setObjectName(u"imageViewerDialog"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    spinner_ = new QTimer(this);
    spinner_->setInterval(50);
    connect(spinner_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    buildTopBar();
    buildToolbar();
    messages_ = new SnackBarOverlay(this);
    if (host_) {
        host_->installEventFilter(this);
        setGeometry(host_->rect());
    } else {
        setWindowFlag(Qt::FramelessWindowHint);
        resize(960, 640);
    }
    startLoading();
}

VanuImageViewerDialog::~VanuImageViewerDialog()
{
    if (!dismissed_) {
        dismissed_ = true;
        emit closed();
    }
}

void VanuImageViewerDialog::buildTopBar()
{
    topBar_ = new QWidget(this);
    auto* row = new QHBoxLayout(topBar_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (fileName_ && !fileName_->isEmpty()) {
        auto* chip = new NameChip(topBar_);
        chip->setObjectName(u"imageViewerName"_s);
        chip->setName(*fileName_);
        chip->setMinimumWidth(40);
        chip->setMaximumWidth(QWIDGETSIZE_MAX);
        nameChip_ = chip;
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    auto* close = new ViewerToolbarButton(kCloseIcon, u"Đóng (Esc)"_s, topBar_, true);
    close->setObjectName(u"imageViewerClose"_s);
    connect(close, &QAbstractButton::clicked, this, &VanuImageViewerDialog::dismiss);
    close_ = close;
    row->addWidget(close, 0, Qt::AlignVCenter);
}

void VanuImageViewerDialog::buildToolbar()
{
    toolbar_ = new ToolbarPanel(this);
    toolbar_->setObjectName(u"imageViewerToolbar"_s);
    auto* row = new QHBoxLayout(toolbar_);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(4);
    const auto add = [&](char16_t glyph, const QString& tip, const char* name, auto action) {
        auto* button = new ViewerToolbarButton(glyph, tip, toolbar_);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QAbstractButton::clicked, this, action);
        row->addWidget(button);
    };
    add(kRotateIcon, u"Xoay 90° (R)"_s, "imageViewerRotate", [this] { rotate(); });
    add(kZoomOutIcon, u"Thu nhỏ (- / cuộn chuột)"_s, "imageViewerZoomOut", [this] { zoomOut(); });
    add(kZoomInIcon, u"Phóng to (+ / cuộn chuột)"_s, "imageViewerZoomIn", [this] { zoomIn(); });
    add(kResetIcon, u"Đặt lại 1:1 (0)"_s, "imageViewerReset", [this] { resetZoomAndRotation(); });
    auto* separator = new QWidget(toolbar_);
    separator->setFixedSize(1, 24);
    separator->setStyleSheet(u"background: rgba(255, 255, 255, 61);"_s);
    row->addSpacing(4);
    row->addWidget(separator, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    add(kDownloadIcon, u"Tải về máy (Ctrl+S)"_s, "imageViewerSave", [this] { runDetached(save()); });
    add(kCopyIcon, u"Sao chép (Ctrl+C)"_s, "imageViewerCopy", [this] { copy(); });
    add(kShareIcon, u"Chia sẻ"_s, "imageViewerShare", [this] { runDetached(share()); });
}

void VanuImageViewerDialog::placeBars()
{
    const QMargins safe = host_ ? host_->contentsMargins() : QMargins();
    const int top = kEdge + safe.top();
    const int barHeight = kButton;
    topBar_->setGeometry(kEdge, top, std::max(0, width() - 2 * kEdge), barHeight);
    if (nameChip_)
        nameChip_->setMaximumWidth(std::max(40, width() - 2 * kEdge - kButton - 12));

    // The toolbar keeps its natural size, scaled down as a whole when the window is narrower.
    auto buttons = toolbar_->findChildren<ViewerToolbarButton*>();
    const int natural = int(buttons.size()) * kButton + (int(buttons.size()) - 1) * 4 + 8 + 1 + 8 + 16;
    const double factor = std::min(1.0, double(std::max(0, width() - 2 * kEdge)) / natural);
    const int side = std::max(16, int(std::floor(kButton * factor)));
    for (ViewerToolbarButton* button : buttons)
        button->setSide(side);
    toolbar_->adjustSize();
    const QSize size = toolbar_->sizeHint();
    toolbar_->setGeometry((width() - size.width()) / 2, height() - kToolbarBottom - safe.bottom() - size.height(),
                          size.width(), size.height());
    toolbar_->raise();
    topBar_->raise();
}

void VanuImageViewerDialog::startLoading()
{
    if (bytes_ && !bytes_->isEmpty()) {
        loading_ = true;
        spinner_->start();
        runDetached(loadPicture(this, bytes_, std::nullopt, kViewerDecodeWidth));
        return;
    }
    if (imageUrl_ && !imageUrl_->isEmpty()) {
        loading_ = true;
        spinner_->start();
        runDetached(loadPicture(this, std::nullopt, imageUrl_, kViewerDecodeWidth));
        return;
    }
    failed_ = true;
}

QCoro::Task<void> VanuImageViewerDialog::loadPicture(QPointer<VanuImageViewerDialog> self,
                                                     std::optional<QByteArray> bytes, std::optional<QString> url,
                                                     int width)
{
    if (!bytes && url) {
        // Only the signed-in homeserver's own media is fetched (with its token); any other address is none.
        std::shared_ptr<ImageMediaSource> source = ImageMediaSource::installed();
        std::optional<QString> mxc;
        if (source)
            mxc = source->homeserverMediaMxc(*url);
        if (source && mxc) {
            auto fetching = source->fetchHomeserverMedia(*mxc);
            bytes = co_await std::move(fetching);
        }
    }
    QImage image;
    if (bytes && !bytes->isEmpty()) {
        auto decoding = ImageDecoding::decodeAsync(*bytes, width);
        image = co_await std::move(decoding);
    }
    if (!self)
        co_return;
    self->loading_ = false;
    self->spinner_->stop();
    self->picture_ = image;
    self->failed_ = image.isNull();
    self->update();
}

QRectF VanuImageViewerDialog::fittedRect() const
{
    if (picture_.isNull())
        return {};
    QSizeF size = picture_.size();
    if (quarterTurns_ % 2 == 1)
        size.transpose();
    const QSizeF fitted = size.scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    return QRectF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
}

QRectF VanuImageViewerDialog::pictureRect() const
{
    return transform_.mapRect(fittedRect());
}

double VanuImageViewerDialog::scale() const
{
    return axisScale(transform_);
}

void VanuImageViewerDialog::rotate()
{
    quarterTurns_ = (quarterTurns_ + 1) % 4;
    update();
}

void VanuImageViewerDialog::zoomIn()
{
    if (scale() < kZoomInBelow) {
        // In the layer's own coordinates, about its top-left origin; the pan is left as it is.
        transform_ = QTransform::fromScale(kZoomStep, kZoomStep) * transform_;
        update();
    }
}

void VanuImageViewerDialog::zoomOut()
{
    if (scale() > kZoomOutAbove) {
        transform_ = QTransform::fromScale(1.0 / kZoomStep, 1.0 / kZoomStep) * transform_;
        update();
    }
}

void VanuImageViewerDialog::resetZoomAndRotation()
{
    quarterTurns_ = 0;
    transform_.reset();
    update();
}

void VanuImageViewerDialog::scaleBy(double factor, const QPointF& around)
{
    // A pinch scales about the fingers and stays within the gesture limits.
    const double now = scale();
    const double wanted = std::clamp(now * factor, kGestureMinScale, kGestureMaxScale);
    if (now <= 0 || qFuzzyCompare(wanted, now))
        return;
    const double step = wanted / now;
    transform_ = transform_ * QTransform::fromTranslate(-around.x(), -around.y()) * QTransform::fromScale(step, step)
                 * QTransform::fromTranslate(around.x(), around.y());
    update();
}

QString VanuImageViewerDialog::saveName() const
{
    if (fileName_ && !fileName_->isEmpty())
        return *fileName_;
    return u"image_"_s + QString::number(QDateTime::currentMSecsSinceEpoch()) + u".jpg"_s;
}

QCoro::Task<void> VanuImageViewerDialog::save()
{
    QPointer<VanuImageViewerDialog> self(this);
    const QString name = saveName();
    SnackBarHost* host = messages_->host();
    if (bytes_ && !bytes_->isEmpty()) {
        auto saving = MediaSaver::instance().saveBytes(*bytes_, name, host);
        co_await std::move(saving);
        co_return;
    }
    if (!imageUrl_ || imageUrl_->isEmpty())
        co_return;
    // The saver reads the homeserver's media by its mxc URI.
    std::optional<QString> address = imageUrl_;
    if (std::shared_ptr<ImageMediaSource> source = ImageMediaSource::installed())
        if (std::optional<QString> mxc = source->homeserverMediaMxc(*imageUrl_))
            address = mxc;
    auto downloading = MediaSaver::instance().downloadAndSave(eventId_, name, address, roomId_, host, u"image/jpeg"_s);
    co_await std::move(downloading);
}

void VanuImageViewerDialog::copy()
{
    if (imageUrl_ && !imageUrl_->isEmpty() && !imageUrl_->startsWith(u"mxc://"_s) && !imageUrl_->contains(u"/_matrix/"_s)) {
        QGuiApplication::clipboard()->setText(*imageUrl_);
        showMessage(u"📋 Đã sao chép liên kết hình ảnh vào bộ nhớ tạm"_s, 2000);
        return;
    }
    if (bytes_ && !bytes_->isEmpty()) {
        // The picture itself never goes on the clipboard.
        const QString name = fileName_ && !fileName_->isEmpty() ? *fileName_ : u"image.png"_s;
        QGuiApplication::clipboard()->setText(name);
        showMessage(u"📋 Đã sao chép tên ảnh \""_s + name + u"\". Nhấn Tải về (Ctrl+S) để lưu ảnh về máy."_s, 2000);
    }
}

QCoro::Task<void> VanuImageViewerDialog::share()
{
    QPointer<VanuImageViewerDialog> self(this);
    const QString name = saveName();
    if (bytes_ && !bytes_->isEmpty()) {
        auto sharing = MediaFileActions::shareDecryptedBytes(*bytes_, name, u"image/jpeg"_s);
        const bool shared = co_await std::move(sharing);
        if (!shared && self)
            self->showMessage(u"Không thể chia sẻ hình ảnh ra ứng dụng khác."_s, 4000, true);
        co_return;
    }
    showMessage(u"Đang chuẩn bị tệp hình ảnh để chia sẻ..."_s, 2000);
    auto preparing = MediaSaver::instance().prepareDecryptedFileForShare(eventId_, name, roomId_, bytes_, u"image/jpeg"_s);
    MediaDownloadResult prepared = co_await std::move(preparing);
    if (!prepared.isSuccess) {
        if (self)
            self->showMessage(prepared.errorMessage.value_or(u"Không thể chuẩn bị ảnh để chia sẻ."_s), 4000, true);
        co_return;
    }
    // No conditional expressions here: GCC 12 mis-builds them inside coroutines.
    QString mime = prepared.mimeType;
    if (mime.isEmpty())
        mime = u"image/jpeg"_s;
    QString preparedName = prepared.filename;
    if (preparedName.isEmpty())
        preparedName = name;
    if (prepared.path && !prepared.path->isEmpty()) {
        auto sharing = MediaFileActions::shareDecryptedFile(preparedName, mime, *prepared.path);
        const bool shared = co_await std::move(sharing);
        // The decrypted copy lives only while it is handed on.
        MediaSaver::instance().removeSharedFile(*prepared.path);
        if (shared)
            co_return;
    } else if (prepared.bytes && !prepared.bytes->isEmpty()) {
        auto sharing = MediaFileActions::shareDecryptedBytes(*prepared.bytes, preparedName, mime);
        const bool shared = co_await std::move(sharing);
        if (shared)
            co_return;
    }
    if (self)
        self->showMessage(u"Không thể mở bảng chia sẻ của hệ điều hành."_s, 4000);
}

void VanuImageViewerDialog::showMessage(const QString& text, int milliseconds, bool error)
{
    if (dismissed_ || !messages_)
        return;
    SnackBar bar;
    bar.text = text;
    bar.duration = std::chrono::milliseconds(milliseconds);
    bar.style = error ? SnackBar::Style::error : SnackBar::Style::plain;
    messages_->host()->show(bar);
}

void VanuImageViewerDialog::dismiss()
{
    if (dismissed_)
        return;
    dismissed_ = true;
    if (host_)
        host_->removeEventFilter(this);
    emit closed();
    close();
}

bool VanuImageViewerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == host_ && event->type() == QEvent::Resize)
        setGeometry(host_->rect());
    return QWidget::eventFilter(watched, event);
}

bool VanuImageViewerDialog::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            scaleBy(1.0 + gesture->value(), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

void VanuImageViewerDialog::resizeEvent(QResizeEvent* event)
{
    placeBars();
    QWidget::resizeEvent(event);
}

void VanuImageViewerDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The barrier (black at 87 %) and the dialog's own background (black at 92 %) over it.
    painter.fillRect(rect(), QColor(0, 0, 0, 222));
    painter.fillRect(rect(), QColor(0, 0, 0, 235));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!picture_.isNull()) {
        const QRectF fitted = fittedRect();
        painter.save();
        painter.setTransform(transform_, true);
        painter.translate(fitted.center());
        painter.rotate(90.0 * quarterTurns_);
        QSizeF unrotated = fitted.size();
        if (quarterTurns_ % 2 == 1)
            unrotated.transpose();
        painter.drawImage(QRectF(-unrotated.width() / 2, -unrotated.height() / 2, unrotated.width(), unrotated.height()),
                          picture_);
        painter.restore();
        return;
    }
    const QPointF centre = QRectF(rect()).center();
    if (loading_) {
        // Indeterminate: the homeserver's authenticated fetch reports no expected size.
        painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        const int turn = int((QDateTime::currentMSecsSinceEpoch() / 3) % 360);
        painter.drawArc(QRectF(centre.x() - 18, centre.y() - 18, 36, 36), -turn * 16, 270 * 16);
        return;
    }
    const QRectF box(centre.x() - 100, centre.y() - 100, 200, 200);
    painter.fillRect(box, QColor(0x42, 0x42, 0x42));
    drawIconGlyph(painter, box, kBrokenIcon, Qt::white, 48);
}

void VanuImageViewerDialog::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    enum class Action { none, close, copy, save, zoomIn, zoomOut, reset, rotate };
    Action action = Action::none;
    if (key == Qt::Key_Escape)
        action = Action::close;
    else if (key == Qt::Key_C && isCommand(modifiers))
        action = Action::copy;
    else if (key == Qt::Key_S && isCommand(modifiers))
        action = Action::save;
    else if (key == Qt::Key_Equal || key == Qt::Key_Plus)
        action = Action::zoomIn;
    else if (key == Qt::Key_Minus)
        action = Action::zoomOut;
    else if (key == Qt::Key_0)
        action = Action::reset;
    else if (key == Qt::Key_R)
        action = Action::rotate;
    if (action == Action::none) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Only the press counts: a held key does not repeat the action.
    if (event->isAutoRepeat())
        return;
    switch (action) {
    case Action::close:
        dismiss();
        break;
    case Action::copy:
        copy();
        break;
    case Action::save:
        runDetached(save());
        break;
    case Action::zoomIn:
        zoomIn();
        break;
    case Action::zoomOut:
        zoomOut();
        break;
    case Action::reset:
        resetZoomAndRotation();
        break;
    case Action::rotate:
        rotate();
        break;
    case Action::none:
        break;
    }
}

void VanuImageViewerDialog::wheelEvent(QWheelEvent* event)
{
    QPoint delta = event->angleDelta();
    if (delta.isNull())
        delta = event->pixelDelta();
    // Scrolling up (away from the user) zooms in, down zooms out.
    if (delta.y() > 0)
        zoomIn();
    else if (delta.y() < 0)
        zoomOut();
    event->accept();
}

void VanuImageViewerDialog::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    dragged_ = false;
    pressAt_ = event->position();
    lastAt_ = event->position();
    event->accept();
}

void VanuImageViewerDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    const QPointF at = event->position();
    if (!dragged_ && (at - pressAt_).manhattanLength() < kTapSlop)
        return;
    dragged_ = true;
    const QPointF step = at - lastAt_;
    lastAt_ = at;
    transform_ = transform_ * QTransform::fromTranslate(step.x(), step.y());
    update();
    event->accept();
}

void VanuImageViewerDialog::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = pressed_ && !dragged_ && event->button() == Qt::LeftButton;
    pressed_ = false;
    event->accept();
    // A tap on the picture does nothing; beside it, it closes the dialog.
    if (tap && !pictureRect().contains(event->position()))
        dismiss();
}

} // namespace zv
