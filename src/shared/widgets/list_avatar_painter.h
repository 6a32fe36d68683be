#pragma once

#include "core/theme/app_theme.h"

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QListView;
class QWidget;
class QPainter;

namespace zv {

// Avatars in painted lists (a model and a delegate, no widget per row): the picture from the shared avatar
// cache when it is in memory, else the placeholder of the name, asking the cache for the picture once per URL and
// size. pictureArrived tells the list to repaint when a picture it asked for came in.
class ListAvatarPainter : public QObject
{
    Q_OBJECT

public:
    explicit ListAvatarPainter(QObject* parent = nullptr);

    // The picture of `avatarUrl` for a circle of `size` from the shared avatar cache; asks the cache for it (once)
    // when it is not there yet, so only painted rows fetch pictures. None without a picture.
    std::optional<QImage> image(const std::optional<QString>& avatarUrl, qreal size, qreal devicePixelRatio);

    // The picture in `circle`, else the placeholder of `name`, both at `opacity`.
    void paint(QPainter& painter, const QRectF& circle, const std::optional<QString>& avatarUrl, const QString& name,
               const AppThemeData& theme, qreal devicePixelRatio, qreal opacity = 1.0);

signals:
    void pictureArrived();

private:
    QSet<QString> requested_;
};

// A list of painted rows over `model`, drawn by `delegate` (the list takes it), on the page's own background: no
// frame, hover tracking, smooth scrolling, no selection highlight, and a repaint whenever a picture the avatars
// asked for arrives.
QListView* createPaintedList(QAbstractItemModel& model, QAbstractItemDelegate* delegate, ListAvatarPainter& avatars,
                             QWidget* parent);

} // namespace zv
