#pragma once

#include "core/matrix/rooms/chat_room_sort_options.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace zv {

class ChatRoomSortOptionsNotifier;
class GlyphButton;

namespace platform::state {
class ProviderContainer;
}

// A flat text button in the accent colour: "Đặt lại" of the sort panel, "Mặc định" of the banner.
class SortTextButton : public QAbstractButton
{
    Q_OBJECT

public:
    SortTextButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An on/off switch in the platform's rounded style, drawn at 82 % of its usual size: an accent track when on.
class SortSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SortSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {} // the tile reports the new value; the holder decides the state
};

// One tile of the sort panel per mode: its icon, label and description, and a radio mark filled when it is
// the current mode. The selected tile has an accent-tinted background (animated over 200 ms), an accent
// icon, mark and label, and a bolder label. Checkable: checked is selected.
class ChatRoomSortModeTile : public QAbstractButton
{
    Q_OBJECT

public:
    ChatRoomSortModeTile(ChatRoomSortMode mode, QWidget* parent = nullptr);

    ChatRoomSortMode mode() const { return mode_; }
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    ChatRoomSortMode mode_;
    double selection_ = 0;
    QVariantAnimation* animation_;
};

// A tile with an icon (accent while on), a title over a subtitle and a switch. Moving the switch reports the
// new value; tapping anywhere else on the tile reports the opposite of the current value.
class ChatRoomSortToggleTile : public QWidget
{
    Q_OBJECT

public:
    ChatRoomSortToggleTile(const QString& key, char16_t icon, const QString& title, const QString& subtitle,
        std::function<void(bool)> onChanged, QWidget* parent = nullptr);

    void setValue(bool value);
    bool value() const;
    SortSwitch* switchButton() const { return switch_; }
    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    char16_t icon_;
    QString title_;
    QString subtitle_;
    std::function<void(bool)> onChanged_;
    SortSwitch* switch_;
};

// Every control of the room-list order, read from and written through chatRoomSortOptionsProvider: the
// header (title, "Đặt lại" while the order is not the default one, close), one tile per mode and the two
// switches. It keeps no state of its own and follows every change of the holder (a new user's holder too);
// changes the user makes go through the holder, which stores them and hands them to the room service, so the
// lists behind re-sort while the panel stays open. Scrolls when it does not fit.
class ChatRoomSortPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPreferredWidth = 348;

    ChatRoomSortPanel(platform::state::ProviderContainer& providers, std::function<void()> onClose,
        QWidget* parent = nullptr);

    SortTextButton* resetButton() const { return reset_; }
    GlyphButton* closeButton() const { return close_; }
    ChatRoomSortModeTile* modeTile(ChatRoomSortMode mode) const;
    ChatRoomSortToggleTile* keepPinnedTile() const { return keepPinned_; }
    ChatRoomSortToggleTile* deprioritizeMutedTile() const { return deprioritizeMuted_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QString titleText() const;

    // The height the whole panel takes without scrolling at `width`.
    int contentHeightForWidth(int width) const;
    QSize sizeHint() const override;

private:
    ChatRoomSortOptionsNotifier& holder() const;
    QWidget* buildHeader(QWidget* parent);
    QLabel* buildCaption(const QString& text, QWidget* parent);
    void refresh();
    void refreshColors();

    platform::state::ProviderContainer& providers_;
    std::function<void()> onClose_;
    QScrollArea* scroll_;
    QWidget* content_;
    QWidget* iconBox_ = nullptr;
    QLabel* title_ = nullptr;
    QList<QLabel*> captions_;
    QWidget* divider_ = nullptr;
    SortTextButton* reset_ = nullptr;
    GlyphButton* close_ = nullptr;
    std::array<ChatRoomSortModeTile*, kChatRoomSortModes.size()> modeTiles_{};
    ChatRoomSortToggleTile* keepPinned_ = nullptr;
    ChatRoomSortToggleTile* deprioritizeMuted_ = nullptr;
};

} // namespace zv
