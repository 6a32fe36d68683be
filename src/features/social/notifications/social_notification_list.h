#pragma once

#include "features/social/widgets/glyph_pixmaps.h"

#include "features/social/notifications/social_notification_rules.h"

#include <QAbstractListModel>
#include <QCache>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class QTextLayout;

namespace zv {

class ListAvatarPainter;

// The rows of the social activity list: one per entry shown, keyed by the entry's id. A new list never resets
// the model: entries whose ids stay in place are told as data changes in runs (a read mark repaints its rows
// only), and a list that grew or shrank at its ends or in one stretch is told as those rows removed and inserted.
class SocialNotificationListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { IdRole = Qt::UserRole + 1 };

    explicit SocialNotificationListModel(QObject* parent = nullptr);

    void apply(QList<SocialNotificationItem> items);
    const QList<SocialNotificationItem>& items() const { return items_; }
    const SocialNotificationItem* itemAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // What the last apply told the views, for tests and the benchmark.
    struct ChangeCounts
    {
        int removed = 0;
        int inserted = 0;
        int changed = 0;
        bool reset = false;
    };
    const ChangeCounts& lastChange() const { return lastChange_; }

private:
    QList<SocialNotificationItem> items_;
    ChangeCounts lastChange_;
};

// Paints one tile per row: the avatar with its badge, the bold name and the action, the quoted preview (two
// lines at most), the relative time with the group chip, and the unread dot and tint. Texts of other users are
// laid out as plain text. The compact form is the popover's. Layouts are cached per entry and width.
class SocialNotificationDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    SocialNotificationDelegate(bool compact, SocialNotificationPeople people, std::function<qint64()> nowMs,
        ListAvatarPainter* avatars, QObject* parent = nullptr);
    ~SocialNotificationDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The avatar's circle in a row.
    QRect avatarRect(const QRect& row) const;
    int avatarSize() const { return compact_ ? 44 : 48; }
    // The tile's content of an entry (names looked up once per entry and kept).
    const SocialNotificationTileContent& content(const SocialNotificationItem& item) const;
    void invalidate();

signals:
    void tileClicked(const SocialNotificationItem& item);
    void avatarClicked(const QString& actorId);

private:
    struct Layout
    {
        int width = 0;
        int height = 0;
        std::unique_ptr<QTextLayout> headline;
        std::unique_ptr<QTextLayout> preview;
        int headlineHeight = 0;
        int previewHeight = 0;
        QString time;
    };
    Layout& layout(const SocialNotificationItem& item, int width) const;
    QPixmap glyph(const QString& ligature, const QColor& color, int size, qreal devicePixelRatio) const;
    int padX() const { return compact_ ? 14 : 16; }
    int padY() const { return compact_ ? 11 : 13; }

    bool compact_;
    SocialNotificationPeople people_;
    std::function<qint64()> nowMs_;
    ListAvatarPainter* avatars_;
    QFont nameFont_;
    QFont bodyFont_;
    QFont previewFont_;
    QFont timeFont_;
    QFont chipFont_;
    mutable QCache<QString, Layout> layouts_;
    mutable QHash<QString, SocialNotificationTileContent> contents_;
    mutable GlyphPixmaps glyphs_;
};

} // namespace zv
