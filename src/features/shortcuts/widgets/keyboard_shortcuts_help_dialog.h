#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace zv::shortcuts {

class KeyboardShortcutsView;

// The shortcut help as a modal dialog over the window: a dimmed barrier with a rounded card, 560 × 640 (less on
// a smaller window), holding the help view with its close button. It closes by that button, by Escape or by a
// click outside the card, and deletes itself once closed.
class KeyboardShortcutsHelpDialog : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 640;

    // Opens the dialog over the window of `context` and returns it.
    static KeyboardShortcutsHelpDialog* open(QWidget* context);
    // Opens the dialog and completes when it has closed.
    static QCoro::Task<void> show(QWidget* context);

    // A dialog that goes with its window, without being closed, still reports that it closed.
    ~KeyboardShortcutsHelpDialog() override;

    KeyboardShortcutsView* view() const { return view_; }
    // The card in the dialog's coordinates.
    QRect cardGeometry() const;

    // Closes the dialog (once) and emits closed.
    void dismiss();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Tab stays inside the dialog while it is open.
    bool focusNextPrevChild(bool next) override;

private:
    explicit KeyboardShortcutsHelpDialog(QWidget* host);

    QPointer<QWidget> host_;
    QWidget* card_ = nullptr;
    KeyboardShortcutsView* view_ = nullptr;
    bool dismissed_ = false;
};

} // namespace zv::shortcuts
