#include "shared/widgets/list_avatar_painter.h"

#include "core/ui_logic/avatar_image_cache.h"
#include "core/ui_logic/avatar_rules.h"
#include "shared/widgets/avatar_painter.h"
#include "shared/widgets/shared_widget_services.h"

#include <QListView>
#include <QPainter>

namespace zv {

ListAvatarPainter::ListAvatarPainter(QObject* parent) : QObject(parent)
{
    connect(&SharedWidgetServices::avatarCache(), &AvatarImageCache::imageLoaded, this,
            [this](const QString& url, int decodeSize) {
                if (requested_.contains(url + u'#' + QString::number(decodeSize)))
                    emit pictureArrived();
            });
}

std::optional<QImage> ListAvatarPainter::image(const std::optional<QString>& avatarUrl, qreal size,
                                               qreal devicePixelRatio)
{
    const auto session = SharedWidgetServices::mediaSession();
    const bool ready = session && session->isReady();
    const std::optional<QString> url =
        AvatarRules::resolveAvatarUrl(avatarUrl, ready ? session->homeserverUrl() : std::nullopt);
    if (!url)
        return std::nullopt;
    const int decodeSize = AvatarRules::decodeSize(size, devicePixelRatio);
    auto& cache = SharedWidgetServices::avatarCache();
    if (auto cached = cache.cached(*url, decodeSize))
        return cached;
    // Each picture is asked for once, so that a failing one is not fetched again on every repaint.
    const QString key = *url + u'#' + QString::number(decodeSize);
    if (!requested_.contains(key)) {
        requested_.insert(key);
        std::optional<platform::http::HttpHeaders> headers;
        if (ready) {
            const auto homeserver = session->homeserverUrl();
            headers = AvatarRules::authHeadersFor(
                *url, homeserver ? std::optional<QString>(homeserver->toString()) : std::nullopt,
                session->accessToken());
        }
        cache.request(*url, decodeSize, headers);
    }
    return std::nullopt;
}

void ListAvatarPainter::paint(QPainter& painter, const QRectF& circle, const std::optional<QString>& avatarUrl,
                              const QString& name, const AppThemeData& theme, qreal devicePixelRatio, qreal opacity)
{
    if (const auto picture = image(avatarUrl, circle.width(), devicePixelRatio))
        AvatarPainter::paintImage(painter, circle, *picture, opacity);
    else
        AvatarPainter::paintPlaceholder(painter, circle, name, theme, opacity);
}

QListView* createPaintedList(QAbstractItemModel& model, QAbstractItemDelegate* delegate, ListAvatarPainter& avatars,
                             QWidget* parent)
{
    auto* view = new QListView(parent);
    view->setModel(&model);
    delegate->setParent(view);
    view->setItemDelegate(delegate);
    view->setFrameShape(QFrame::NoFrame);
    view->setMouseTracking(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->viewport()->setAutoFillBackground(false);
    QObject::connect(&avatars, &ListAvatarPainter::pictureArrived, view->viewport(), qOverload<>(&QWidget::update));
    return view;
}

} // namespace zv
