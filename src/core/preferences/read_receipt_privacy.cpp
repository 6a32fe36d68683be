#include "core/preferences/read_receipt_privacy.h"

#include "platform/prefs/preferences.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QHash<QString, bool>& cache()
{
    static QHash<QString, bool> values;
    return values;
}

// The registered store, looked up at each use: a missing one fails that read or write only.
platform::prefs::Preferences preferences()
{
    return platform::prefs::Preferences();
}

} // namespace

QString ReadReceiptPrivacy::storageKeyFor(const std::optional<QString>& userId)
{
    const QString trimmed = userId ? userId->trimmed() : QString();
    return u"vanu_show_read_receipts_"_s + (trimmed.isEmpty() ? u"default"_s : trimmed);
}

std::optional<bool> ReadReceiptPrivacy::readStored(const QString& key)
{
    try {
        const platform::prefs::Preferences prefs = preferences();
        if (!prefs.contains(key))
            return true;
        // A stored value that is not a boolean cannot be read as the setting.
        const bool asFalse = prefs.getBool(key, false);
        if (asFalse != prefs.getBool(key, true))
            return std::nullopt;
        return asFalse;
    } catch (const std::exception& error) {
        qWarning().noquote() << "⚠️ ReadReceiptPrivacy:" << error.what();
        return std::nullopt;
    }
}

QCoro::Task<bool> ReadReceiptPrivacy::isEnabled(std::optional<QString> userId)
{
    const QString key = storageKeyFor(userId);
    if (const auto cached = cache().constFind(key); cached != cache().constEnd())
        co_return *cached;
    const auto stored = readStored(key);
    if (!stored)
        co_return true;
    cache().insert(key, *stored);
    co_return *stored;
}

QCoro::Task<bool> ReadReceiptPrivacy::resolveSendPublic(std::optional<QString> userId)
{
    if (!userId || userId->trimmed().isEmpty())
        co_return false;
    const QString key = storageKeyFor(userId);
    if (const auto cached = cache().constFind(key); cached != cache().constEnd())
        co_return *cached;
    const auto stored = readStored(key);
    if (!stored)
        co_return false;
    cache().insert(key, *stored);
    co_return *stored;
}

std::optional<bool> ReadReceiptPrivacy::cachedValue(const std::optional<QString>& userId)
{
    const auto cached = cache().constFind(storageKeyFor(userId));
    return cached == cache().constEnd() ? std::nullopt : std::optional<bool>(*cached);
}

QCoro::Task<void> ReadReceiptPrivacy::setEnabled(bool enabled, std::optional<QString> userId)
{
    const QString key = storageKeyFor(userId);
    cache().insert(key, enabled);
    emit changes().changed(userId);
    try {
        preferences().setBool(key, enabled);
    } catch (const std::exception& error) {
        qWarning().noquote() << "⚠️ ReadReceiptPrivacy:" << error.what();
    }
    co_return;
}

void ReadReceiptPrivacy::clearCache()
{
    cache().clear();
}

ReadReceiptPrivacy& ReadReceiptPrivacy::changes()
{
    static ReadReceiptPrivacy notifier;
    return notifier;
}

} // namespace zv
