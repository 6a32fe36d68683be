#pragma once

#include "features/social/widgets/glyph_pixmaps.h"

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

class QListView;

namespace zv {

class ListAvatarPainter;

// One painted row of the wall's and the directory's sheets: an avatar, a title with an optional badge, a
// subtitle line, and what the row ends with.
struct SocialRow
{
    QString key;
    std::optional<QString> avatarUrl;
    QString avatarName;
    QString title;
    QString badge;
    QColor badgeColor;
    QString subtitle;
    // A small chip after the title ("Khám phá").
    QString tag;
    // At the end: a tick box, a toggled chip before it, a menu icon, a tonal button, an icon.
    std::optional<bool> checked;
    QString chip;
    bool chipSelected = false;
    bool menu = false;
    QString button;
    QString trailingIcon;

    bool operator==(const SocialRow&) const = default;
};

// The rows of a sheet's list. set() tells the views what changed: a list of the same keys in the same order
// as data changes, anything else as one reset (the sheets' lists are short-lived snapshots).
class SocialRowModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit SocialRowModel(QObject* parent = nullptr);

    void set(std::vector<SocialRow> rows);
    const std::vector<SocialRow>& rows() const { return rows_; }
    const SocialRow* rowAt(int row) const;
    int rowOfKey(const QString& key) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<SocialRow> rows_;
};

// Paints SocialRow rows 64 px tall with a thin divider; a click reports the row or the part it landed on.
class SocialRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum class Part { row, checkbox, chip, menu, button };
    static constexpr int kRowHeight = 64;

    explicit SocialRowDelegate(ListAvatarPainter* avatars, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where a part of a row sits (empty when the row has none).
    QRect partRect(const QRect& row, const SocialRow& entry, Part part) const;

signals:
    void clicked(const QString& key, SocialRowDelegate::Part part, QPoint globalPosition);

private:
    // The icon font's glyph as a pixmap, made once per ligature, colour, size and pixel ratio.
    QPixmap glyph(const QString& ligature, const QColor& color, int size, qreal devicePixelRatio) const;

    ListAvatarPainter* avatars_;
    mutable GlyphPixmaps glyphs_;
    QFont titleFont_;
    QFont subtitleFont_;
    QFont smallFont_;
};

// A painted list of such rows on a sheet, with its avatars.
QListView* createSocialRowList(SocialRowModel& model, SocialRowDelegate*& delegate, QWidget* parent);

} // namespace zv
