#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zv {

class ChatRoomSortMenu;
class SortTextButton;

namespace platform::state {
class ProviderContainer;
}

// The sort button of the wide room-list pane's header. Its tooltip names the mode in force; while the order
// is not the default one it is marked (an accent-tinted background, an accent icon and a small accent dot on
// its top-right corner). A tap opens the sort popover under it.
class ChatRoomSortButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ChatRoomSortButton(platform::state::ProviderContainer& providers, QWidget* parent = nullptr);

    bool isMarked() const { return marked_; }
    // The popover this button opened, while it is open.
    ChatRoomSortMenu* popover() const { return popover_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    platform::state::ProviderContainer& providers_;
    bool marked_ = false;
    QPointer<ChatRoomSortMenu> popover_;
};

// A one-line strip above a room list that names the order in force while it is not the usual one (a mode
// other than latest activity, or muted rooms moved down) and offers "Mặc định" to go back to the default
// order. Otherwise it is hidden and takes no space. A tap elsewhere on it runs `onTap`, or opens the sort
// panel in a bottom sheet when none is given.
class ActiveChatSortBanner : public QWidget
{
    Q_OBJECT

public:
    ActiveChatSortBanner(platform::state::ProviderContainer& providers, std::function<void()> onTap = {},
        QWidget* parent = nullptr);

    // The text of the strip, as drawn before eliding.
    QString text() const { return text_; }
    SortTextButton* resetButton() const { return reset_; }
    // Whether the options in force call for the banner (it is then visible where its parent is).
    bool isActive() const { return active_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    QRectF stripRect() const;

    platform::state::ProviderContainer& providers_;
    std::function<void()> onTap_;
    SortTextButton* reset_;
    QString text_;
    bool active_ = false;
};

} // namespace zv
