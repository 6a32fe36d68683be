#pragma once

#include <QObject>
#include <QWidget>

#include <chrono>
#include <functional>

namespace zv {

// Work that no pixel of a page's first frame needs (opening the top room, the encryption check, the push and
// call services) waits until that frame is out, so that the frame comes sooner.
//
// Runs `work` once on the main thread: right after the first frame that shows `widget` has been painted into
// its window; at the next turn of the event loop when no such frame is coming (the widget was hidden, or its
// window is not shown, as in a test without a window); and at the latest `latest` after the call when the window
// never paints it (a minimised window, a page behind another). Nothing runs when `context` goes first.
void runAfterFirstFrame(QWidget* widget, QObject* context, std::function<void()> work,
                        std::chrono::milliseconds latest = std::chrono::milliseconds(2000));

} // namespace zv
