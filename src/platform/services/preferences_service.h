#pragma once

#include "platform/services/platform_service.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace zv::platform {

// The key-value preferences store: one INI file in the application config folder, shared with the
// background contexts that write it from another process. Never for secrets. Values come back in the form
// the store holds them: what this process wrote keeps its type until the file is read again, what was read
// from the file is text (or a list of texts). platform/prefs/preferences.h gives typed access on top.
class PreferencesService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.preferences/1";
    const char* interfaceId() const override { return kInterfaceId; }

    // The stored value; an invalid QVariant when the key is missing (and for a stored empty list).
    virtual QVariant value(const QString& key) const = 0;
    virtual bool contains(const QString& key) const = 0;
    // All keys, or those that start with prefix.
    virtual QStringList keys(const QString& prefix = {}) const = 0;

    // Both write the file at once and return whether the change reached the disk; on false the change may
    // be lost.
    virtual bool setValue(const QString& key, const QVariant& value) = 0;
    virtual bool remove(const QString& key) = 0;

    // Reads the file again, picking up what other processes wrote since the last read.
    virtual void reload() = 0;

    // The INI file behind the store.
    virtual QString filePath() const = 0;
    // A separate store object on the same file, for a context that must share no memory with this one (the
    // background push handler's thread); null when this store cannot make one.
    virtual std::shared_ptr<PreferencesService> openAnother() const { return nullptr; }
};

} // namespace zv::platform
