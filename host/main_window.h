#pragma once

#include <QMainWindow>

namespace zv::host {

class AppView;

// The application's one window. Its set-up creates the view that runs the application library, puts it
// into the window and registers the platform services with it.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    AppView* appView() const { return view_; }

private:
    void setUp();

    AppView* view_ = nullptr;
};

} // namespace zv::host
