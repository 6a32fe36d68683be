#pragma once

#include <QDateTime>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class ListAvatarPainter;
struct RoomTile;

// Paints the rows of a RoomListModel: the room tile (avatar with unread badge and lock, title line with pin,
// group, availability, invite and role marks, time and mute mark, preview line with sender, invite chip,
// mention chip or unread dot), the placeholder row of the fast list and the invite header. Texts from other
// users are drawn as plain text only.
class RoomTileDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 72;
    static constexpr int kAvatarSize = 52;

    explicit RoomTileDelegate(QObject* parent = nullptr);
    ~RoomTileDelegate() override;

    // The time the time labels are read at; the system clock by default.
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }
    QDateTime now() const { return now_(); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The invite header's text: the catalogue's opening, the count and ")".
    static QString inviteHeaderText(const QString& opening, int count);

    // The room pictures: asked for once each, pictureArrived when one the tiles asked for came in.
    ListAvatarPainter& avatars() const { return *avatars_; }

    // Lines laid out and tags drawn since the last font change, kept between paints (tests, diagnostics).
    int cachedLineCount() const;
    int cachedTagCount() const;

    // The shaped lines and drawn tags kept between paints.
    class TextCache;

private:

    std::function<QDateTime()> now_;
    ListAvatarPainter* avatars_;
    // Rows come and go while scrolling, but most of their lines (times, tags, chips, recurring names) do not:
    // their shaping is kept here, bounded, keyed by text, font and width.
    std::unique_ptr<TextCache> text_;
};

} // namespace zv
