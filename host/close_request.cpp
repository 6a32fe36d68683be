#include "host/close_request.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>

namespace zv::host {

std::uint32_t internX11Atom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, std::uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const std::uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

namespace {

// Rejects the open modal dialogs, then closes the window.
void closeOverDialogs(QWidget* window)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
    window->close();
}

} // namespace

void CloseRequestFilter::install(QWidget* window)
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || !x11->connection())
        return;
    const std::uint32_t protocols = internX11Atom(x11->connection(), "WM_PROTOCOLS");
    const std::uint32_t deleteWindow = internX11Atom(x11->connection(), "WM_DELETE_WINDOW");
    if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE)
        return;
    auto* filter = new CloseRequestFilter(window, protocols, deleteWindow);
    qApp->installNativeEventFilter(filter);
    QObject::connect(window, &QObject::destroyed, qApp, [filter] {
        if (qApp)
            qApp->removeNativeEventFilter(filter);
        delete filter;
    });
}

CloseRequestFilter::CloseRequestFilter(QWidget* window, std::uint32_t protocols, std::uint32_t deleteWindow)
    : window_(window)
    , protocols_(protocols)
    , deleteWindow_(deleteWindow)
{
}

bool CloseRequestFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !window_ || !QGuiApplication::modalWindow())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (client->format != 32 || client->type != protocols_ || client->data.data32[0] != deleteWindow_)
        return false;
    const WId target = window_->internalWinId();
    if (!target || client->window != std::uint32_t(target))
        return false;
    // Out of the event dispatch: the dialogs' answers run code of their own.
    QPointer<QWidget> window = window_;
    QTimer::singleShot(0, window, [window] {
        if (window)
            closeOverDialogs(window);
    });
    return true;
}

} // namespace zv::host
