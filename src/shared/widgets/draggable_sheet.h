#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zv {

// How tall a draggable sheet is, as fractions of the page's height.
struct DraggableSheetSize
{
    double initial = 0.5;
    double min = 0.3;
    double max = 0.9;
};

// A modal sheet from the bottom of a page: the page dimmed behind it, a panel with 20 px rounded top corners
// whose height starts at a fraction of the page and follows the user's drag (of the handle or of the panel's
// top strip) between two fractions. A tap on the dimmed page or Escape closes it; dragging it below its
// smallest height closes it too. The caller fills content() and closes it with dismiss(); the sheet deletes
// itself once closed. Main thread only.
class DraggableSheet : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRadius = 20;
    static constexpr int kMaxWidth = 720;

    // Shows over the window `context` is in.
    DraggableSheet(QWidget* context, DraggableSheetSize size, QColor panelColor);

    // Puts `widget` (a child of content()) below the drag handle, shown and laid out at once.
    void setContent(QWidget* widget);
    // The panel below the drag handle, for the caller's content.
    QWidget* content() const { return content_; }
    QVBoxLayout* contentLayout() const { return contentLayout_; }
    QWidget* panel() const { return panel_; }
    // The panel's height as a fraction of the page.
    double extent() const { return extent_; }
    void setExtent(double extent);
    const DraggableSheetSize& size() const { return size_; }
    bool isDismissed() const { return dismissed_; }

    // Keeps the panel `pixels` tall (at most the page's height) instead of a fraction of the page, without the drag
    // handle: for short sheets whose content sets their height.
    void setPanelHeight(int pixels);
    // Sizes the panel to its content's height at the panel's width (at most the page's height), without the drag
    // handle unless it is asked for (then pulling it down dismisses the sheet).
    enum class Handle { hidden, shown };
    void fitPanelToContent(Handle handle = Handle::hidden);

    void setPanelColor(const QColor& color);
    // The panel at most `pixels` wide instead of kMaxWidth.
    void setMaxPanelWidth(int pixels);
    void dismiss();
    // Asked before the user's own dismissal (a tap beside the panel, Escape, a drag below the smallest
    // height); while it answers false the sheet stays. dismiss() itself always closes.
    void setDismissGuard(std::function<bool()> mayDismiss);

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();
    void hideHandle();
    void dismissByUser();
    int panelHeightFor(int panelWidth) const;

    DraggableSheetSize size_;
    std::function<bool()> mayDismiss_;
    std::optional<int> fixedPanelHeight_;
    int maxPanelWidth_ = kMaxWidth;
    bool fitsContent_ = false;
    double extent_ = 0.5;
    QColor panelColor_;
    QWidget* panel_ = nullptr;
    QWidget* handle_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    std::optional<int> dragStartY_;
    double dragStartExtent_ = 0;
    bool dismissed_ = false;
};

} // namespace zv
