#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QToolButton;

namespace zv::shortcuts {

class KeyCapsRow;

// The help content of the desktop shortcuts: a header with the title, the shortcuts by group (label and
// description on the left, key caps on the right) in a scrolling list, and a tip at the bottom. Follows the
// theme's brightness. Embeddable: the settings dashboard shows it without a close button.
class KeyboardShortcutsView : public QWidget
{
    Q_OBJECT

public:
    // `showClose` shows a close button; pressing it calls `onClose` and emits closeRequested.
    explicit KeyboardShortcutsView(bool showClose, std::function<void()> onClose = {}, QWidget* parent = nullptr);

    // What it shows, for the views that host it and for tests.
    QLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }
    QToolButton* closeButton() const { return closeButton_; }
    const QList<QLabel*>& groupHeadings() const { return groupHeadings_; }
    const QList<QLabel*>& rowLabels() const { return rowLabels_; }
    const QList<QLabel*>& rowDescriptions() const { return rowDescriptions_; }
    const QList<KeyCapsRow*>& rowCaps() const { return rowCaps_; }
    QLabel* tip() const { return tip_; }
    QScrollArea* list() const { return list_; }

signals:
    void closeRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader(bool showClose);
    QWidget* buildList();
    QWidget* buildTip();
    void applyTheme();
    void scheduleThemeUpdate();

    std::function<void()> onClose_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QWidget* iconTile_ = nullptr;
    QWidget* tipBox_ = nullptr;
    QLabel* tipIcon_ = nullptr;
    QLabel* tip_ = nullptr;
    QScrollArea* list_ = nullptr;
    QList<QLabel*> groupHeadings_;
    QList<QLabel*> rowLabels_;
    QList<QLabel*> rowDescriptions_;
    QList<KeyCapsRow*> rowCaps_;
    QList<QWidget*> dividers_;
    bool themeUpdateScheduled_ = false;
};

} // namespace zv::shortcuts
