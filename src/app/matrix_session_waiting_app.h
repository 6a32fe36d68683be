#pragma once

#include "core/theme/app_theme.h"

#include <QWidget>

class QLabel;

namespace zv {

class BusySpinner;

// What the window shows while another window of the user holds the Matrix store: a turning indicator, a
// title and one line of explanation, centred, without controls. It stands on its own (no router, catalogue
// or providers) in the default theme of the given brightness.
class MatrixSessionWaitingApp : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kTitle = "i-Zentrivo@QVR";

    explicit MatrixSessionWaitingApp(Brightness brightness, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* bodyLabel() const { return body_; }
    BusySpinner* spinner() const { return spinner_; }

private:
    BusySpinner* spinner_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* body_ = nullptr;
};

// The brightness the system asks for, read from the application palette as the platform set it.
Brightness systemBrightness();

} // namespace zv
