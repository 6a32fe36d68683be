#pragma once

#include "features/room_list_controls/quick_room_filter.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QScrollArea;
class QVariantAnimation;
class QWheelEvent;

namespace zv {

namespace platform::state {
class ProviderContainer;
}

// One chip of the filter bar: the filter's label in the catalogue's language, with the count in parentheses
// when one of at least 1 is given. The invites chip with an invitation waiting is amber even when not
// selected. Checkable: checked is selected. Style changes animate over 150 ms.
class QuickRoomFilterChip : public QAbstractButton
{
    Q_OBJECT

public:
    QuickRoomFilterChip(QuickRoomFilter filter, QWidget* parent = nullptr);

    QuickRoomFilter filter() const { return filter_; }
    // The label as drawn: the catalogue's label and the count, when one is given.
    void setLabel(const QString& label, std::optional<int> count);
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }
    // Amber: the invites chip while an invitation waits.
    bool isHighlighted() const { return highlighted_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {} // the owner decides what is selected

private:
    void refreshLook();

    QuickRoomFilter filter_;
    bool highlighted_ = false;
    double selection_ = 0; // 0 unselected .. 1 selected, animated
    QVariantAnimation* animation_;
};

// The row of quick filter chips of the wide room-list pane: 40 high, scrolling sideways without scroll bars,
// draggable; a vertical mouse wheel scrolls it sideways too. It keeps no selection of its own: a tap hands the
// chip's filter to `onChanged`, and the owner calls setFilter with what it keeps.
class QuickRoomFilterBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 40;

    QuickRoomFilterBar(platform::state::ProviderContainer& providers, QuickRoomFilter filter,
        QuickRoomFilterCounts counts, std::function<void(QuickRoomFilter)> onChanged, QWidget* parent = nullptr);

    void setFilter(QuickRoomFilter filter);
    void setCounts(const QuickRoomFilterCounts& counts);
    QuickRoomFilter filter() const { return filter_; }
    const QuickRoomFilterCounts& counts() const { return counts_; }

    // The chips offered now, in order.
    QList<QuickRoomFilterChip*> offeredChips() const;
    QuickRoomFilterChip* chip(QuickRoomFilter filter) const;
    QScrollArea* scrollArea() const { return scroll_; }
    int scrollOffset() const;
    int maximumScrollOffset() const;

    // Moves the row by a wheel or trackpad event: its horizontal part when there is one, else its vertical
    // part, limited to the row's ends. Returns whether the event was a scroll the row took.
    bool handleWheel(QWheelEvent* event);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshLabels();

    platform::state::ProviderContainer& providers_;
    QuickRoomFilter filter_;
    QuickRoomFilterCounts counts_;
    std::function<void(QuickRoomFilter)> onChanged_;
    QScrollArea* scroll_;
    std::array<QuickRoomFilterChip*, kQuickRoomFilters.size()> chips_{};
    // A press that became a drag of the row does not tap the chip under it.
    QPoint pressPos_;
    int pressOffset_ = 0;
    bool pressed_ = false;
    bool dragging_ = false;
};

} // namespace zv
