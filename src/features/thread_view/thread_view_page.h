#pragma once

#include "features/thread_view/thread_view_screen.h"

#include <QWidget>

namespace zv {

// A page over the whole window holding one screen (the thread view, or a screen the thread view opens such as
// the forward screen): it follows the window's size, closes on Escape or when its screen asks, and deletes
// itself and its screen once closed. Main thread only.
class FullWindowPage : public QWidget
{
    Q_OBJECT

public:
    // Shows `content` over the window `context` is in; the page owns it from now on.
    static FullWindowPage* show(QWidget* context, QWidget* content);

    QWidget* content() const { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit FullWindowPage(QWidget* window);

    QWidget* content_ = nullptr;
};

// The thread view as a full page over the chat screen: its back button closes the page.
ThreadViewScreen* openThreadViewPage(QWidget* context, ThreadViewScreen::Dependencies dependencies,
    ThreadViewScreen::Arguments arguments);

} // namespace zv
