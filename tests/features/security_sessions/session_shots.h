#pragma once

// Where the session screens' tests save their screenshots: $ZV_SHOTS_DIR when set, else the build's folder.
#include <QDir>
#include <QString>
#include <QTest>
#include <QWidget>

namespace zv::test {

inline QString sessionShotsFolder()
{
    QString folder = qEnvironmentVariable("ZV_SHOTS_DIR");
    if (folder.isEmpty())
        folder = QStringLiteral(ZV_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder;
}

// Saves what `widget` shows as <name>_dark.png or <name>_light.png.
inline void shoot(QWidget& widget, const QString& name, bool dark)
{
    QTest::qWait(40);
    widget.grab().save(QDir(sessionShotsFolder()).filePath(name + (dark ? QStringLiteral("_dark.png")
                                                                         : QStringLiteral("_light.png"))));
}

} // namespace zv::test
