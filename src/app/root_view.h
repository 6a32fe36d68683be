#pragma once

#include <QWidget>

namespace zv {

// The root of everything the application shows inside the host's window.
class RootView : public QWidget
{
    Q_OBJECT
public:
    explicit RootView(QWidget* parent = nullptr);
};

} // namespace zv
