#pragma once

#include "platform/services/preferences_service.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace zv::platform::prefs {

// Typed access to the preferences store. Never for secrets.
//
// Reading: the INI file keeps every value as text (or a list of texts), so a value reads as a type when
// the text the file keeps for it is a valid value of that type, and as the caller's fallback otherwise
// or when the key is missing. This holds the same before and after the file is read again:
//   bool    "true" or "false" only
//   int     a whole decimal number within 64 bits ("2" yes; "2.5", "abc", "true" no)
//   double  any decimal number
//   string  any single value: a number or bool reads as its text ("5", "true"), a one-item list as its item
//   list    a list; a single value is a one-item list (the file cannot tell them apart)
// Another process (the background push handler) writes the same file; Read::Fresh reads the file again
// before answering.
//
// Writing: each setter writes the file at once and returns whether the change reached the disk.
class Preferences
{
public:
    enum class Read { Cached, Fresh };

    // Over the service registered under names::preferences.
    Preferences();
    explicit Preferences(std::shared_ptr<PreferencesService> service);

    bool getBool(const QString& key, bool fallback = false, Read read = Read::Cached) const;
    qint64 getInt(const QString& key, qint64 fallback = 0, Read read = Read::Cached) const;
    double getDouble(const QString& key, double fallback = 0.0, Read read = Read::Cached) const;
    QString getString(const QString& key, const QString& fallback = {}, Read read = Read::Cached) const;
    QStringList getStringList(const QString& key, const QStringList& fallback = {}, Read read = Read::Cached) const;
    // The stored text as UTF-8, exactly as it was set (JSON documents).
    std::string getRawString(const QString& key, const std::string& fallback = {}, Read read = Read::Cached) const;

    bool setBool(const QString& key, bool value);
    bool setInt(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setString(const QString& key, const QString& value);
    bool setStringList(const QString& key, const QStringList& value);
    bool setRawString(const QString& key, const std::string& utf8);

    bool remove(const QString& key);
    bool contains(const QString& key, Read read = Read::Cached) const;
    QStringList keys(const QString& prefix = {}, Read read = Read::Cached) const;
    void reload();

private:
    QVariant stored(const QString& key, Read read) const;

    std::shared_ptr<PreferencesService> service_;
};

} // namespace zv::platform::prefs
