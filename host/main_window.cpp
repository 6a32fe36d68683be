#include "host/main_window.h"

#include "host/app_view.h"
#include "host/close_request.h"
#include "host/services/register_generated_plugins.h"

namespace zv::host {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Zentrivo"));
    setMinimumSize(360, 560);
    resize(1280, 820);
    setUp();
    CloseRequestFilter::install(this);
}

void MainWindow::setUp()
{
    view_ = new AppView(this);
    const QRect frame = geometry();
    setCentralWidget(view_);
    setGeometry(frame);
    RegisterGeneratedPlugins(view_->registry());
    // The application library starts on the next turn of the event loop, once every service is in place.
    view_->startWhenIdle();
}

} // namespace zv::host
