#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QStringListModel;
class QTabBar;
class QToolButton;

namespace zv {

class ThemeChangeWatcher;

// The full emoji picker behind the round "+" of a message's quick reactions: six category tabs, a search by
// keyword and a 6-column grid. Every tapped emoji goes to `onEmojiSelected` (the caller adds it as a reaction);
// the picker stays open until its close button or a dismissal. It keeps nothing.
class FullEmojiPickerDialog : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kColumns = 6;
    static constexpr int kDialogWidth = 460;
    static constexpr int kDialogHeight = 480;
    // Windows wider than this get the centred dialog; others the bottom sheet.
    static constexpr int kWideWindow = 600;
    static constexpr double kSheetExtent = 0.65;

    // Opens the picker over the window of `context`: a centred modal dialog when the window is wider than
    // kWideWindow, else a bottom sheet kSheetExtent of its height. The picker's content widget.
    static FullEmojiPickerDialog* show(QWidget* context, std::function<void(const QString& emoji)> onEmojiSelected);

    explicit FullEmojiPickerDialog(std::function<void(const QString& emoji)> onEmojiSelected,
        QWidget* parent = nullptr);

    // The emoji the grid shows now, in order.
    QStringList shownEmoji() const;
    bool showsTabs() const;
    bool showsNoResult() const;
    // Whether it opened as the centred dialog (else as the bottom sheet).
    bool isDialog() const { return isDialog_; }
    QLineEdit* searchField() const { return search_; }
    QTabBar* tabBar() const { return tabs_; }
    QListView* grid() const { return grid_; }
    QToolButton* closeButton() const { return close_; }
    // Takes the grid cell `index` as a tap does.
    void activate(int index);
    // Closes the dialog or sheet around it.
    void closePicker();

signals:
    void closed();

private:
    void refresh();
    void applyTheme();

    std::function<void(const QString&)> onEmojiSelected_;
    std::function<void()> closeContainer_;
    bool isDialog_ = false;
    QString query_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* close_ = nullptr;
    QLineEdit* search_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QWidget* divider_ = nullptr;
    QListView* grid_ = nullptr;
    QStringListModel* model_ = nullptr;
    QLabel* noResult_ = nullptr;
    ThemeChangeWatcher* theme_ = nullptr;
};

} // namespace zv
