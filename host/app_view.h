#pragma once

#include "platform/services/platform_registry.h"

#include <QWidget>

class QLibrary;

namespace zv::host {

// The view that hosts the application: it owns the registry of platform services and, once started,
// loads the application library and hands it the registry and itself.
class AppView : public QWidget
{
    Q_OBJECT
public:
    explicit AppView(QWidget* parent = nullptr);
    ~AppView() override;

    platform::PlatformRegistry& registry() { return registry_; }
    void startWhenIdle();

    // Where the application library is looked for: ZV_APP_LIBRARY when set, else libApp.so beside the host.
    static QString libraryPath();

Q_SIGNALS:
    void started();
    void failed(const QString& reason);

private:
    void start();
    void showFailure(const QString& reason);

    platform::PlatformRegistry registry_;
    QLibrary* library_ = nullptr;
};

} // namespace zv::host
