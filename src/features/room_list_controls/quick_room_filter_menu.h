#pragma once

#include "core/matrix/rooms/chat_room_sort_options.h"
#include "features/room_list_controls/quick_room_filter.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv {

// One entry of the filter menu: an icon, a title with an optional line below, and a check mark or a chevron
// at its end. 48 high.
class QuickRoomFilterMenuEntry : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Trailing { none, check, chevron };

    QuickRoomFilterMenuEntry(char16_t icon, const QString& title, QWidget* parent = nullptr);

    void setSubtitle(const QString& subtitle) { subtitle_ = subtitle; update(); }
    QString subtitle() const { return subtitle_; }
    void setTrailing(Trailing trailing) { trailing_ = trailing; update(); }
    Trailing trailing() const { return trailing_; }
    // Icon and line below in the accent, title semi-bold.
    void setEmphasised(bool emphasised) { emphasised_ = emphasised; update(); }
    bool isEmphasised() const { return emphasised_; }
    // The icon in the accent (the title keeps the text colour).
    void setAccentIcon(bool accent) { accentIcon_ = accent; update(); }
    bool hasAccentIcon() const { return accentIcon_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    char16_t icon_;
    QString subtitle_;
    Trailing trailing_ = Trailing::none;
    bool emphasised_ = false;
    bool accentIcon_ = false;
};

// The open menu: a popup under the menu button with the offered filters, the sort entry and the mark-all
// entry, separated by dividers. Choosing an entry closes the popup first, then runs the entry's callback.
class QuickRoomFilterMenuPopup : public QWidget
{
    Q_OBJECT

public:
    explicit QuickRoomFilterMenuPopup(QWidget* parent = nullptr);

    QList<QuickRoomFilterMenuEntry*> filterEntries() const { return filterEntries_; }
    QuickRoomFilterMenuEntry* filterEntry(QuickRoomFilter filter) const;
    QuickRoomFilterMenuEntry* sortEntry() const { return sortEntry_; }
    QuickRoomFilterMenuEntry* markAllEntry() const { return markAllEntry_; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class QuickRoomFilterMenu;

    QList<QuickRoomFilterMenuEntry*> filterEntries_;
    QuickRoomFilterMenuEntry* sortEntry_ = nullptr;
    QuickRoomFilterMenuEntry* markAllEntry_ = nullptr;
};

// The filter and sort menu of the narrow room list's header: a vertical-dots button that carries a dot while
// a filter other than all is chosen or the order is not the default one. It keeps no filter of its own: the
// owner stores what `onFilterChanged` receives and calls setFilter; marking all read and opening the sort
// panel are the owner's callbacks.
class QuickRoomFilterMenu : public QAbstractButton
{
    Q_OBJECT

public:
    struct Callbacks
    {
        std::function<void(QuickRoomFilter)> onFilterChanged;
        std::function<void()> onMarkAllRead;
        std::function<void()> onOpenSort;
    };

    QuickRoomFilterMenu(QuickRoomFilter filter, QuickRoomFilterCounts counts,
        std::optional<ChatRoomSortOptions> sortOptions, Callbacks callbacks, QWidget* parent = nullptr);

    void setFilter(QuickRoomFilter filter);
    void setCounts(const QuickRoomFilterCounts& counts);
    // Absent options count as the default order.
    void setSortOptions(std::optional<ChatRoomSortOptions> options);
    QuickRoomFilter filter() const { return filter_; }

    // Whether the button carries its dot.
    bool hasBadge() const;
    // Opens the menu under the button; the popup while it is open, else null.
    QuickRoomFilterMenuPopup* openMenu();
    QuickRoomFilterMenuPopup* popup() const { return popup_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fill(QuickRoomFilterMenuPopup& popup);
    void place(QuickRoomFilterMenuPopup& popup);
    // Closes the popup, then runs `action`.
    void choose(std::function<void()> action);

    QuickRoomFilter filter_;
    QuickRoomFilterCounts counts_;
    std::optional<ChatRoomSortOptions> sortOptions_;
    Callbacks callbacks_;
    QPointer<QuickRoomFilterMenuPopup> popup_;
};

} // namespace zv
