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

void ListAvatarPainter::paint(QPainter& painter, const QRectF& circle, const std::optional<QString>& avatarUrl,
                              const QString& name, const AppThemeData& theme, qreal devicePixelRatio)
{
    const auto session = SharedWidgetServices::mediaSession();
    const std::optional<QUrl> homeserver = session && session->isReady() ? session->homeserverUrl() : std::nullopt;
    const std::optional<QString> url = AvatarRules::resolveAvatarUrl(avatarUrl, homeserver);
    const int decodeSize = AvatarRules::decodeSize(circle.width(), devicePixelRatio);
    auto& cache = SharedWidgetServices::avatarCache();
    if (url) {
        if (const auto image = cache.cached(*url, decodeSize)) {
            AvatarPainter::paintImage(painter, circle, *image);
            return;
        }
    }
    AvatarPainter::paintPlaceholder(painter, circle, name, theme);
    // Each picture is asked for once, so that a failing one is not fetched again on every repaint.
    if (url) {
        const QString key = *url + u'#' + QString::number(decodeSize);
        if (!requested_.contains(key)) {
            requested_.insert(key);
            std::optional<platform::http::HttpHeaders> headers;
            if (session && session->isReady()) {
                const auto server = session->homeserverUrl();
                headers = AvatarRules::authHeadersFor(*url, server ? std::optional<QString>(server->toString())
                                                                   : std::nullopt,
                                                      session->accessToken());
            }
            cache.request(*url, decodeSize, headers);
        }
    }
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
