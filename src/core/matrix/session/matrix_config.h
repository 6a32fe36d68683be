#pragma once

#include <QString>

namespace zv {

// How the Matrix service names its client and this device.
struct MatrixConfig
{
    QString clientName = QStringLiteral("i-Zentrivo@QVR");

    // The device name every session starts with.
    static QString deviceDisplayName();
    // "i-Zentrivo macOS" for an empty device id, else "i-Zentrivo macOS · <device id>".
    static QString deviceDisplayNameFor(const QString& deviceId);
};

} // namespace zv
