#include "core/theme/app_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>

namespace zv {

namespace {

QString& overrideDir()
{
    static QString dir;
    return dir;
}

QHash<QString, QString>& textCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

int& readCount()
{
    static int count = 0;
    return count;
}

} // namespace

QString AppAssets::baseDir()
{
    if (!overrideDir().isEmpty())
        return overrideDir();
    const QString fromEnvironment = qEnvironmentVariable("ZV_ASSET_BASE_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

void AppAssets::setBaseDir(const QString& dir)
{
    overrideDir() = dir;
    textCache().clear();
}

QString AppAssets::filePath(const QString& assetPath)
{
    return QDir(baseDir()).filePath(assetPath);
}

std::optional<QString> AppAssets::loadString(const QString& assetPath)
{
    const QString path = filePath(assetPath);
    if (auto cached = textCache().constFind(path); cached != textCache().constEnd())
        return *cached;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    ++readCount();
    const QString text = QString::fromUtf8(file.readAll());
    textCache().insert(path, text);
    return text;
}

int AppAssets::fileReads()
{
    return readCount();
}

} // namespace zv
