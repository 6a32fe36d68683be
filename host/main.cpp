// Entry of the host executable: the Qt application, its one window, and the event loop until the last
// window closes.
#include "host/main_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zentrivo"));
    QApplication::setApplicationName(QStringLiteral("Zentrivo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zentrivo"));
    QApplication::setDesktopFileName(QStringLiteral("i-zentrivo"));
    // The application quits when its last (and only) window closes.
    QApplication::setQuitOnLastWindowClosed(true);

    zv::host::MainWindow window;
    window.show();
    return QApplication::exec();
}
