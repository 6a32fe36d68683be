#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace zv::platform {

// Opens a local file or folder in the desktop's default application: first the desktop's opener command
// ("xdg-open") with the absolute path as its only argument (an argument list, never a shell), then, when the
// command cannot start or ends with another exit code than 0, the URL launcher with the path's file URL.
class LocalFileOpener
{
public:
    struct Options
    {
        QString command = QStringLiteral("xdg-open");
        // How long the command may take before it counts as having handed the file on; it keeps running.
        std::chrono::milliseconds patience = std::chrono::seconds(5);
        // Empty: the registered URL launcher.
        std::function<bool(const QUrl&)> launchUrl;
    };

    // True when the file was handed to an application; false for a path that does not exist.
    static QCoro::Task<bool> open(QString path, Options options);
    static QCoro::Task<bool> open(QString path);
};

} // namespace zv::platform
