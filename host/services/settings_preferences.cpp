#include "host/services/settings_preferences.h"

#include <QMutexLocker>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace zv::host {

namespace {

std::unique_ptr<QSettings> openSettings(const QString& filePath)
{
    auto settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    // Every change is written at once under the mutex; without a thread, QSettings cannot also write on
    // its own from the event loop of whichever thread created it.
    settings->moveToThread(nullptr);
    return settings;
}

} // namespace

QString SettingsPreferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/preferences.ini"_s;
}

SettingsPreferences::SettingsPreferences(const QString& filePath)
    : settings_(openSettings(filePath))
{
}

QVariant SettingsPreferences::value(const QString& key) const
{
    QMutexLocker lock(&mutex_);
    return settings_->value(key);
}

bool SettingsPreferences::contains(const QString& key) const
{
    QMutexLocker lock(&mutex_);
    return settings_->contains(key);
}

QStringList SettingsPreferences::keys(const QString& prefix) const
{
    QMutexLocker lock(&mutex_);
    QStringList keys = settings_->allKeys();
    if (!prefix.isEmpty())
        keys.removeIf([&](const QString& key) { return !key.startsWith(prefix); });
    return keys;
}

bool SettingsPreferences::setValue(const QString& key, const QVariant& value)
{
    return write([&](QSettings& settings) { settings.setValue(key, value); });
}

bool SettingsPreferences::remove(const QString& key)
{
    return write([&](QSettings& settings) { settings.remove(key); });
}

template <class Change>
bool SettingsPreferences::write(Change change)
{
    QMutexLocker lock(&mutex_);
    // QSettings keeps the first error it meets for the object's lifetime. Start this write from a fresh
    // object so that its result says whether this write reached the disk; QSettings objects on one file
    // share their contents, so nothing is lost by the swap.
    if (settings_->status() != QSettings::NoError)
        settings_ = openSettings(settings_->fileName());
    change(*settings_);
    settings_->sync();
    return settings_->status() == QSettings::NoError && settings_->isWritable();
}

void SettingsPreferences::reload()
{
    QMutexLocker lock(&mutex_);
    settings_->sync();
}

QString SettingsPreferences::filePath() const
{
    QMutexLocker lock(&mutex_);
    return settings_->fileName();
}

void registerPreferences(const Registrar& registrar)
{
    registrar.provide(std::make_shared<SettingsPreferences>());
}

std::shared_ptr<platform::PreferencesService> SettingsPreferences::openAnother() const
{
    return std::make_shared<SettingsPreferences>(filePath());
}

} // namespace zv::host
