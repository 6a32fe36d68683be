#include "features/media_image/matrix_image_view.h"

#include "core/media/cache/local_media_cache_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/media_image/chat_media_dimension_policy.h"
#include "features/media_image/image_bytes_cache.h"
#include "core/media/image_decoding.h"
#include "features/media_image/image_media_source.h"
#include "features/media_image/room_media_viewer.h"
#include "features/media_image/vanu_image_viewer_dialog.h"
#include "shared/widgets/widget_theme.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr char16_t kImageIcon = 0xe3f4;          // image
constexpr char16_t kRefreshIcon = 0xe5d5;        // refresh
constexpr char16_t kNotSupportedIcon = 0xf116;   // image_not_supported
constexpr int kSpinnerFrameMs = 50;

// Detached work that must never throw at the event loop.
QCoro::Task<void> quietly(QCoro::Task<void> work)
{
    try {
        co_await std::move(work);
    } catch (const std::exception&) {
    }
}

bool isWebAddress(const QString& url)
{
    return url.startsWith(u"http"_s);
}

} // namespace

MatrixImageView::MatrixImageView(QString roomId, TimelineMessage message, Limits limits,
                                 std::optional<double> cornerRadius, QObject* parent)
    : QObject(parent)
    , roomId_(std::move(roomId))
    , message_(std::move(message))
    , limits_(limits)
    , radius_(cornerRadius.value_or(kDefaultRadius))
{
    spinner_.setInterval(kSpinnerFrameMs);
    connect(&spinner_, &QTimer::timeout, this, &MatrixImageView::changed);
    lookUp();
}

MatrixImageView::~MatrixImageView() = default;

void MatrixImageView::setMessage(const TimelineMessage& message)
{
    if (message.eventId == message_.eventId) {
        message_ = message;
        return;
    }
    message_ = message;
    ++generation_;
    bytes_.reset();
    previewShown_ = false;
    decodeFailed_ = false;
    networkUrl_.reset();
    networkLoading_ = false;
    networkFailed_ = false;
    setLoading(false);
    // The old picture stays until the new one is decoded, so the box never flashes empty between the two.
    lookUp();
    emit changed();
}

void MatrixImageView::setLimits(Limits limits)
{
    if (limits == limits_)
        return;
    const int before = decodeWidth();
    limits_ = limits;
    if (decodeWidth() != before && bytes_)
        showBytes(*bytes_);
    emit changed();
}

QSizeF MatrixImageView::displaySize() const
{
    return ChatMediaDimensionPolicy::displaySize(message_.mediaWidth, message_.mediaHeight, limits_.maxWidth,
                                                 limits_.maxHeight);
}

int MatrixImageView::decodeWidth() const
{
    return ChatMediaDimensionPolicy::decodeWidth(displaySize().width());
}

MatrixImageView::Shown MatrixImageView::shown() const
{
    if (bytes_ && !decodeFailed_)
        return Shown::picture;
    if (loading_)
        return Shown::loading;
    if (networkUrl_)
        return Shown::network;
    return Shown::reload;
}

void MatrixImageView::lookUp()
{
    const QString key = ImageBytesCache::staticKey(message_.eventId);
    std::optional<QByteArray> found = ImageBytesCache::instance().get(key);
    if (!found)
        found = LocalMediaCacheService::instance().getMemoryMedia(message_.eventId);
    if (found && !found->isEmpty()) {
        // Shown at once; bytes found only in the media cache's memory are kept in the picture cache once a
        // load runs.
        showBytes(*found);
        return;
    }
    loadImage();
}

void MatrixImageView::loadImage()
{
    const QString key = ImageBytesCache::staticKey(message_.eventId);
    std::optional<QByteArray> found = ImageBytesCache::instance().get(key);
    if (!found)
        found = LocalMediaCacheService::instance().getMemoryMedia(message_.eventId);
    if (found && !found->isEmpty()) {
        ImageBytesCache::instance().save(key, *found);
        networkFailed_ = false;
        networkUrl_.reset();
        showBytes(*found);
        setLoading(false);
        emit changed();
        return;
    }
    networkFailed_ = false;
    networkUrl_.reset();
    decodeFailed_ = false;
    bytes_.reset();
    setLoading(true);
    emit changed();
    quietly(load(this, generation_, key, roomId_, message_));
}

QCoro::Task<void> MatrixImageView::load(QPointer<MatrixImageView> self, quint64 generation, QString key, QString roomId,
                                        TimelineMessage message)
{
    std::optional<QByteArray> bytes;
    std::shared_ptr<ImageMediaSource> source = ImageMediaSource::installed();
    if (source && source->hasRoomService() && !roomId.isEmpty() && self) {
        // The message's thumbnail paints first; the whole picture follows and replaces it.
        const int width = self->decodeWidth();
        std::optional<QByteArray> small;
        try {
            auto asking = source->getThumbnailBytes(roomId, message, QSize(width, width));
            small = co_await std::move(asking);
        } catch (const std::exception&) {
            small.reset();
        }
        if (small && !small->isEmpty() && self && self->generation_ == generation && !self->bytes_) {
            auto decoding = ImageDecoding::decodeAsync(std::move(*small), width);
            QImage image = co_await std::move(decoding);
            if (self && self->generation_ == generation && !self->bytes_ && !image.isNull()) {
                self->picture_ = image;
                self->pictureKey_ = u"thumbnail:"_s + message.eventId + u'@' + QString::number(width);
                self->previewShown_ = true;
                emit self->changed();
            }
        }
    }
    if (source && source->hasRoomService()) {
        try {
            auto loading = source->getMediaBytes(roomId, message);
            bytes = co_await std::move(loading);
        } catch (const std::exception&) {
            bytes.reset();
        }
    }
    bool found = bytes && !bytes->isEmpty();
    // Stored under the key the load started with, even when the view has gone or shows another event now.
    if (found)
        ImageBytesCache::instance().save(key, *bytes);
    if (!self || self->generation_ != generation)
        co_return;
    self->setLoading(false);
    if (found)
        self->showBytes(*bytes);
    else
        self->fallBackToNetwork();
    emit self->changed();
}

void MatrixImageView::showBytes(const QByteArray& bytes)
{
    bytes_ = bytes;
    decodeFailed_ = false;
    const QString decodedKey = DecodedImageCache::keyOf(ImageBytesCache::staticKey(message_.eventId), decodeWidth());
    showPicture(decodedKey, bytes);
}

void MatrixImageView::showPicture(const QString& decodedKey, const QByteArray& bytes)
{
    if (decodedKey == pictureKey_ && !picture_.isNull())
        return;
    if (std::optional<QImage> decoded = DecodedImageCache::instance().get(decodedKey)) {
        picture_ = *decoded;
        pictureKey_ = decodedKey;
        return;
    }
    decoding_ = true;
    quietly(decodeFor(this, generation_, decodedKey, bytes, decodeWidth()));
}

QCoro::Task<void> MatrixImageView::decodeFor(QPointer<MatrixImageView> self, quint64 generation, QString decodedKey,
                                             QByteArray bytes, int width)
{
    auto decoding = ImageDecoding::decodeAsync(std::move(bytes), width);
    QImage image = co_await std::move(decoding);
    // Decoded pictures are kept for whoever draws this event next, whether or not this view still does.
    DecodedImageCache::instance().insert(decodedKey, image);
    if (!self || self->generation_ != generation)
        co_return;
    self->decoding_ = false;
    if (image.isNull()) {
        if (self->networkLoading_) {
            self->networkLoading_ = false;
            self->networkFailed_ = true;
        } else {
            self->decodeFailed_ = true;
        }
    } else {
        self->networkLoading_ = false;
        self->picture_ = image;
        self->pictureKey_ = decodedKey;
    }
    emit self->changed();
}

void MatrixImageView::fallBackToNetwork()
{
    std::shared_ptr<ImageMediaSource> source = ImageMediaSource::installed();
    const QString media = message_.mediaUrl.value_or(QString());
    std::optional<QString> url;
    if (source && source->hasRoomService()) {
        try {
            url = source->mxcToHttpUrl(media);
        } catch (const std::exception&) {
            url.reset();
        }
    }
    if (!url && !media.isEmpty())
        url = media;
    // Only the signed-in homeserver's own media is fetched, with its token; any other address is no address.
    std::optional<QString> mxc;
    if (url && isWebAddress(*url) && source)
        mxc = source->homeserverMediaMxc(*url);
    if (!mxc) {
        networkUrl_.reset();
        return;
    }
    networkUrl_ = url;
    networkLoading_ = true;
    networkFailed_ = false;
    quietly(fetchNetwork(this, generation_, *url, *mxc));
}

QCoro::Task<void> MatrixImageView::fetchNetwork(QPointer<MatrixImageView> self, quint64 generation, QString url,
                                                QString mxc)
{
    std::optional<QByteArray> bytes;
    std::shared_ptr<ImageMediaSource> source = ImageMediaSource::installed();
    if (source) {
        try {
            auto fetching = source->fetchHomeserverMedia(mxc);
            bytes = co_await std::move(fetching);
        } catch (const std::exception&) {
            bytes.reset();
        }
    }
    if (!self || self->generation_ != generation)
        co_return;
    if (!bytes || bytes->isEmpty()) {
        self->networkLoading_ = false;
        self->networkFailed_ = true;
        emit self->changed();
        co_return;
    }
    const QString decodedKey = DecodedImageCache::keyOf(u"net|"_s + url, self->decodeWidth());
    self->showPicture(decodedKey, *bytes);
    if (!self->decoding_)
        self->networkLoading_ = false;
    emit self->changed();
}

void MatrixImageView::setLoading(bool loading)
{
    loading_ = loading;
    if (loading)
        spinner_.start();
    else
        spinner_.stop();
}

void MatrixImageView::handleTap(QWidget* context)
{
    switch (shown()) {
    case Shown::picture:
        openViewer(context, bytes_, std::nullopt);
        return;
    case Shown::loading:
        return;
    case Shown::network:
        if (networkFailed_)
            loadImage();
        else if (!picture_.isNull() && !networkLoading_)
            openViewer(context, std::nullopt, networkUrl_);
        return;
    case Shown::reload:
        loadImage();
        return;
    }
}

void MatrixImageView::openViewer(QWidget* context, const std::optional<QByteArray>& bytes,
                                 const std::optional<QString>& url) const
{
    if (!roomId_.isEmpty()) {
        RoomMediaViewer::open(context, message_.eventId, roomId_);
        return;
    }
    if (bytes && !bytes->isEmpty()) {
        VanuImageViewerDialog::open(context, message_.eventId, message_.filename, roomId_, *bytes, std::nullopt);
        return;
    }
    if (url && !url->isEmpty())
        VanuImageViewerDialog::open(context, message_.eventId, message_.filename, roomId_, std::nullopt, *url);
}

void MatrixImageView::paint(QPainter& painter, const QRectF& box, const AppThemeData& theme) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, radius_, radius_);
    painter.setClipPath(clip, Qt::IntersectClip);

    const Shown now = shown();
    const bool drawPicture = !picture_.isNull()
                             && (now == Shown::picture || (now == Shown::network && !networkFailed_)
                                 || (now == Shown::loading && (decoding_ || previewShown_)));
    if (drawPicture) {
        painter.fillRect(box, theme.isDark() ? QColor(255, 255, 255, 12) : QColor(0, 0, 0, 8));
        // Contain: the whole picture, centred; the box has the picture's ratio, so it normally fills it.
        const QSizeF fitted = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QSize pixels = (target.size() * ratio).toSize();
        const QString scaledKey = pictureKey_ + u'#' + QString::number(pixels.width()) + u'x'
                                  + QString::number(pixels.height());
        if (scaledFor_ != scaledKey) {
            // Scaled once per size, so painting while scrolling only copies pixels.
            scaled_ = QPixmap::fromImage(picture_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            scaled_.setDevicePixelRatio(ratio);
            scaledFor_ = scaledKey;
        }
        painter.drawPixmap(target.topLeft(), scaled_);
        painter.restore();
        return;
    }
    switch (now) {
    case Shown::picture:
        // Decoding: the empty box for the moment it takes (a failed decode shows the reload prompt).
        painter.fillRect(box, theme.isDark() ? QColor(255, 255, 255, 12) : QColor(0, 0, 0, 8));
        break;
    case Shown::loading: {
        paintPlaceholder(painter, box, theme);
        // The badge sits on the icon's lower right corner.
        const QRectF badge(box.center().x() + 16 - 13, box.center().y() + 16 - 13, 26, 26);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.isDark() ? QColor(15, 23, 42, 200) : QColor(255, 255, 255, 230));
        painter.drawEllipse(badge);
        const QRectF ring = badge.adjusted(4, 4, -4, -4);
        painter.setPen(QPen(AppColors::primaryOf(theme), 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        const int turn = int((QDateTime::currentMSecsSinceEpoch() / 3) % 360);
        painter.drawArc(ring, -turn * 16, 270 * 16);
        break;
    }
    case Shown::network:
        if (networkFailed_)
            paintPrompt(painter, box, theme, kRefreshIcon);
        else
            paintPlaceholder(painter, box, theme);
        break;
    case Shown::reload:
        paintPrompt(painter, box, theme, kNotSupportedIcon);
        break;
    }
    painter.restore();
}

void MatrixImageView::paintPlaceholder(QPainter& painter, const QRectF& box, const AppThemeData& theme) const
{
    painter.fillRect(box, theme.isDark() ? QColor(255, 255, 255, 18) : QColor(0xE2E8F0));
    drawIconGlyph(painter, QRectF(box.center().x() - 16, box.center().y() - 16, 32, 32), kImageIcon,
                  theme.isDark() ? QColor(255, 255, 255, 90) : QColor(0x94A3B8), 32);
}

void MatrixImageView::paintPrompt(QPainter& painter, const QRectF& box, const AppThemeData& theme, char16_t icon) const
{
    painter.fillRect(box, theme.isDark() ? QColor(255, 255, 255, 18) : QColor(0xE2E8F0));
    const QColor color = AppColors::textSecondary(theme);
    const QFont font = WidgetTheme::font(500, 11.5, 0);
    const QFontMetricsF metrics(font);
    const qreal textHeight = metrics.height();
    const qreal top = box.center().y() - (28 + 6 + textHeight) / 2;
    drawIconGlyph(painter, QRectF(box.center().x() - 14, top, 28, 28), icon, color, 28);
    painter.setFont(font);
    painter.setPen(color);
    const QRectF line(box.left() + 6, top + 28 + 6, box.width() - 12, textHeight);
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     metrics.elidedText(QString::fromUtf8(kReloadText), Qt::ElideRight, line.width()));
}

} // namespace zv
