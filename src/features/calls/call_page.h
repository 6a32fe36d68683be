#pragma once

#include <QPointer>
#include <QWidget>

namespace zv {

// A full-screen call screen over the whole window, above every routed page, as the call screens are shown
// (pushed on the root level, replaced by the next call screen, closed by removing their own page).
//
// A page counts as shown from its push until its close begins. It closes at most once: a second close request
// (an action's own close and the call state's reaction) does nothing and never touches the page beneath.
// completed() fires once when the page leaves, whether closed or replaced.
class CallPage : public QWidget
{
    Q_OBJECT

public:
    // Shows `screen` (taking ownership) over the window of `context`.
    static CallPage* push(QWidget* context, QWidget* screen);
    // The page that shows `widget`, or null.
    static CallPage* of(const QWidget* widget);
    // Whether `widget` is on a page that is shown (pushed, not closing).
    static bool isShown(const QWidget* widget);
    // Closes the page that shows `widget`; false when there is none or it is already closing.
    static bool close(const QWidget* widget);

    QWidget* screen() const { return screen_; }
    bool isClosing() const { return closing_; }
    // Removes this page; false when already closing or closed.
    bool closePage();
    // Shows `screen` on a new page in this one's place (this one completes).
    CallPage* pushReplacement(QWidget* screen);

signals:
    void completed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CallPage(QWidget* window);

    QPointer<QWidget> window_;
    QWidget* screen_ = nullptr;
    bool closing_ = false;
};

} // namespace zv
