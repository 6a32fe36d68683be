#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <cstdint>

struct xcb_connection_t;

namespace zv::host {

// The atom of `name` on the X server of `connection` (created when missing); XCB_ATOM_NONE (0) when the server
// does not answer.
std::uint32_t internX11Atom(xcb_connection_t* connection, const char* name);

// Lets the window manager's close request (WM_DELETE_WINDOW) close the main window while a modal dialog is
// open over it. Qt drops the close request of a window that a modal dialog blocks, so the application, which
// quits when its window closes, would keep running with the window still on screen. Here the request closes the
// open modal dialogs (each is rejected, as by Escape) and then the window. Unblocked windows are left to Qt.
// Serves the X11 platform; elsewhere it installs nothing.
class CloseRequestFilter final : public QAbstractNativeEventFilter
{
public:
    // Installs the filter on the application for `window`; the filter lives as long as the window.
    static void install(QWidget* window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    CloseRequestFilter(QWidget* window, std::uint32_t protocols, std::uint32_t deleteWindow);

    QPointer<QWidget> window_;
    std::uint32_t protocols_;
    std::uint32_t deleteWindow_;
};

} // namespace zv::host
