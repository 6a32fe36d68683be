#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zv {

// Whether a widget is on screen for the user: shown (its page is the one in front), its window the active one
// (or a dialog or menu of it active) and not minimised, and no page covering the window (a widget carrying kCoversWindowProperty) stacked above it.
// Follows the widget's showing and hiding, its window's activation and state, and covering pages coming and
// going, and calls `changed` once per change. Starts off screen; lives as a child of the widget.
class OnScreenWatch : public QObject
{
    Q_OBJECT

public:
    // A page shown over the whole window sets this property to true: what lies below it is not on screen.
    static constexpr const char* kCoversWindowProperty = "zv_covers_window";

    OnScreenWatch(QWidget* widget, std::function<void(bool onScreen)> changed);

    bool onScreen() const { return onScreen_; }
    // Looks again now; calls `changed` when the answer differs.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    bool computeOnScreen() const;
    bool windowInFront() const;
    bool coveredByPage() const;
    void followWindow();

    QPointer<QWidget> widget_;
    QPointer<QWidget> window_;
    std::function<void(bool)> changed_;
    bool onScreen_ = false;
    bool refreshPending_ = false;
};

} // namespace zv
