#pragma once

#include <QWidget>

namespace zv::test {

// The first widget of class T under `root` that is shown now, or null: the screen a router view shows among the
// pages it keeps hidden below.
template <class T>
T* firstVisible(const QWidget& root)
{
    for (T* widget : root.findChildren<T*>()) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

} // namespace zv::test
