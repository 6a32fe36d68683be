#include "platform/web/lazy_web_view_service.h"

#include <QCoreApplication>
#include <QGuiApplication>
#if QT_CONFIG(opengl)
#include <QOpenGLContext>

QT_BEGIN_NAMESPACE
// Qt's own setter of the application's global share context, exported by QtGui; Qt WebEngine sets it the
// same way when it is linked into the program.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE
#endif

namespace zv::platform::web {

namespace {

#if QT_CONFIG(opengl)
QOpenGLContext* sharedContext = nullptr;

void dropSharedContext()
{
    if (QOpenGLContext::globalShareContext() == sharedContext)
        qt_gl_set_global_share_context(nullptr);
    delete sharedContext;
    sharedContext = nullptr;
}
#endif

// Qt WebEngine hands its pages to Qt Quick as OpenGL textures, through the application's global share
// context. A program that links the engine gets that context while its QApplication is made, which starts
// the OpenGL driver in every session; loaded later, the engine of this Qt version looks for the context when
// its library is loaded and fails without one. So the context is made here, once, right before the plugin
// loads, as the engine itself would have made it: default format, shared by every later OpenGL user.
void shareOpenGlContextsForWebEngine()
{
#if QT_CONFIG(opengl)
    if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    sharedContext = new QOpenGLContext;
    sharedContext->setFormat(QSurfaceFormat::defaultFormat());
    // A platform without OpenGL (offscreen, no display) fails here; the engine then draws in software.
    sharedContext->create();
    qt_gl_set_global_share_context(sharedContext);
    qAddPostRoutine(dropSharedContext);
#endif
}

} // namespace

LazyWebViewService::LazyWebViewService(QStringList customSchemes, QString pluginFile)
    : plugin_(std::move(pluginFile), WebViewService::kInterfaceId, std::move(customSchemes))
{
    plugin_.setBeforeLoad(&shareOpenGlContextsForWebEngine);
}

bool LazyWebViewService::isAvailable() const
{
    return plugin_.isAvailable();
}

QString LazyWebViewService::unavailableReason() const
{
    return plugin_.unavailableReason();
}

std::unique_ptr<WebView> LazyWebViewService::create(QWidget* parent, const WebViewSettings& settings,
                                                    WebViewHandlers handlers)
{
    auto* loaded = static_cast<WebViewService*>(plugin_.service());
    if (!loaded)
        return nullptr;
    return loaded->create(parent, settings, std::move(handlers));
}

const WebViewService* LazyWebViewService::engine() const
{
    return plugin_.isLoaded() ? static_cast<const WebViewService*>(plugin_.service()) : nullptr;
}

} // namespace zv::platform::web
