#pragma once

#include "host/services/registrations.h"
#include "platform/services/preferences_service.h"

#include <QMutex>
#include <QSettings>

#include <memory>

namespace zv::host {

// The preferences store over a QSettings INI file. Calls may come from any thread.
class SettingsPreferences final : public platform::PreferencesService
{
public:
    // The file the application uses: "preferences.ini" in the application config folder.
    static QString defaultFilePath();

    explicit SettingsPreferences(const QString& filePath = defaultFilePath());

    QVariant value(const QString& key) const override;
    bool contains(const QString& key) const override;
    QStringList keys(const QString& prefix = {}) const override;
    bool setValue(const QString& key, const QVariant& value) override;
    bool remove(const QString& key) override;
    void reload() override;
    QString filePath() const override;
    std::shared_ptr<platform::PreferencesService> openAnother() const override;

private:
    template <class Change>
    bool write(Change change);

    mutable QMutex mutex_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace zv::host
