#pragma once

#include "features/calls/call_screen_context.h"

#include <QWidget>

class QLabel;
class QTimer;

namespace zv {

// Puts the incoming call screen in front when the call state becomes incoming, once while it is up: a second
// request while its page is still up, or a state that has already left incoming, pushes nothing.
class IncomingCallPresenter
{
public:
    static IncomingCallPresenter& instance();

    void present(QWidget* context, const CallScreenContext& screenContext);
    bool isPresenting() const { return isPresenting_; }

private:
    bool isPresenting_ = false;
};

// While a call runs with no call screen open (it was left through "Chat" or the back arrow), a pill at the top
// centre of the window reads "Đang trong cuộc gọi · Quay lại" with the talk time since the call connected; a
// click reopens the active call screen. It also presents incoming calls, whatever the window's layout.
class ActiveCallBar : public QWidget
{
    Q_OBJECT

public:
    // Watches `screenContext`'s call over `window`; the bar is a child of the window.
    ActiveCallBar(QWidget* window, CallScreenContext screenContext);

    QLabel* textLabel() const { return text_; }
    QLabel* timeLabel() const { return time_; }
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void reopen();
    void place();
    bool callScreenOpen() const;

    QWidget* window_;
    CallScreenContext context_;
    QLabel* text_ = nullptr;
    QLabel* time_ = nullptr;
    QTimer* tick_ = nullptr;
};

} // namespace zv
