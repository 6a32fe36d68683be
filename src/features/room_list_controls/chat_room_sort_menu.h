#pragma once

#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace zv {

class ChatRoomSortPanel;

namespace platform::state {
class ProviderContainer;
}

// The sort panel shown over the whole window: as a modal bottom sheet (narrow windows) or as a popover
// anchored under a button (wide windows). Each lives until it is closed (the panel's close button, a tap on
// the backdrop, Escape, or for the sheet a drag downwards) and then emits closed() once and goes.
class ChatRoomSortMenu : public QWidget
{
    Q_OBJECT

public:
    enum class Form { bottomSheet, popover };

    static constexpr double kPopoverWidth = 348;
    static constexpr int kOpenMs = 150;
    static constexpr int kSheetMs = 220;

    // Where the popover goes in an overlay of `overlay` size, under `anchor` (the anchor's rectangle in the
    // overlay's coordinates; none when it has no laid-out box).
    struct PopoverPlacement
    {
        double left = 0;
        double top = 0;
        double width = kPopoverWidth;
        double maxHeight = 0;

        friend bool operator==(const PopoverPlacement&, const PopoverPlacement&) = default;
    };
    static PopoverPlacement popoverPlacement(QSizeF overlay, std::optional<QRectF> anchor);

    // Shows the panel in a bottom sheet over the window of `context`.
    static ChatRoomSortMenu* showBottomSheet(platform::state::ProviderContainer& providers, QWidget* context);
    // Shows the panel in a popover over the window of `context`, under `anchorContext` (else under `context`).
    static ChatRoomSortMenu* showPopover(platform::state::ProviderContainer& providers, QWidget* context,
        QWidget* anchorContext = nullptr);

    Form form() const { return form_; }
    ChatRoomSortPanel* panel() const { return panel_; }
    // The sheet or popover card that holds the panel.
    QWidget* card() const { return card_; }
    // The card as drawn, in the overlay's (the window's) coordinates: the popover's shadow left out.
    QRect visibleCardRect() const;
    // Whether the opening animation is over (the card is shown as itself).
    bool isOpened() const { return !animation_ || opened_; }

    void dismiss();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ChatRoomSortMenu(platform::state::ProviderContainer& providers, Form form, QWidget* window, QWidget* anchor);

    void place();
    void startOpening();
    void dragSheet(QEvent* event);

    Form form_;
    QPointer<QWidget> anchor_;
    QWidget* card_ = nullptr;
    ChatRoomSortPanel* panel_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
    double progress_ = 1;
    QPixmap opening_;
    bool opened_ = false;
    bool dismissed_ = false;
    // A drag of the sheet downwards: where it started and how far it went.
    std::optional<double> dragStartY_;
    double dragOffset_ = 0;
};

} // namespace zv
