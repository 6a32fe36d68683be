#include "platform/prefs/preferences.h"

#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

using namespace Qt::StringLiterals;

namespace zv::platform::prefs {

namespace {

// The value as the INI file keeps it: a text, or a list of texts other than a one-item list (which the
// file writes like a single text). Anything else (a type this layer never writes) stays as it is and
// matches no getter.
QVariant fileForm(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QStringList list = value.toStringList();
        return list.size() == 1 ? QVariant(list.front()) : QVariant(list);
    }
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toString();
    default:
        return value;
    }
}

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

} // namespace

Preferences::Preferences()
    : service_(registry().require<PreferencesService>(names::preferences))
{
}

Preferences::Preferences(std::shared_ptr<PreferencesService> service)
    : service_(std::move(service))
{
}

QVariant Preferences::stored(const QString& key, Read read) const
{
    if (read == Read::Fresh)
        service_->reload();
    const QVariant value = service_->value(key);
    if (!value.isValid())
        // The file writes an empty list as an empty value.
        return service_->contains(key) ? QVariant(QStringList()) : QVariant();
    return fileForm(value);
}

bool Preferences::getBool(const QString& key, bool fallback, Read read) const
{
    const QVariant value = stored(key, read);
    if (!isText(value))
        return fallback;
    const QString text = value.toString();
    if (text == u"true"_s)
        return true;
    if (text == u"false"_s)
        return false;
    return fallback;
}

qint64 Preferences::getInt(const QString& key, qint64 fallback, Read read) const
{
    const QVariant value = stored(key, read);
    if (!isText(value))
        return fallback;
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok, 10);
    return ok ? number : fallback;
}

double Preferences::getDouble(const QString& key, double fallback, Read read) const
{
    const QVariant value = stored(key, read);
    if (!isText(value))
        return fallback;
    bool ok = false;
    const double number = value.toString().toDouble(&ok);
    return ok ? number : fallback;
}

QString Preferences::getString(const QString& key, const QString& fallback, Read read) const
{
    const QVariant value = stored(key, read);
    return isText(value) ? value.toString() : fallback;
}

QStringList Preferences::getStringList(const QString& key, const QStringList& fallback, Read read) const
{
    const QVariant value = stored(key, read);
    if (isText(value))
        return {value.toString()};
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    return fallback;
}

std::string Preferences::getRawString(const QString& key, const std::string& fallback, Read read) const
{
    const QVariant value = stored(key, read);
    return isText(value) ? value.toString().toStdString() : fallback;
}

bool Preferences::setBool(const QString& key, bool value)
{
    return service_->setValue(key, value);
}

bool Preferences::setInt(const QString& key, qint64 value)
{
    return service_->setValue(key, value);
}

bool Preferences::setDouble(const QString& key, double value)
{
    return service_->setValue(key, value);
}

bool Preferences::setString(const QString& key, const QString& value)
{
    return service_->setValue(key, value);
}

bool Preferences::setStringList(const QString& key, const QStringList& value)
{
    return service_->setValue(key, value);
}

bool Preferences::setRawString(const QString& key, const std::string& utf8)
{
    return service_->setValue(key, QString::fromStdString(utf8));
}

bool Preferences::remove(const QString& key)
{
    return service_->remove(key);
}

bool Preferences::contains(const QString& key, Read read) const
{
    if (read == Read::Fresh)
        service_->reload();
    return service_->contains(key);
}

QStringList Preferences::keys(const QString& prefix, Read read) const
{
    if (read == Read::Fresh)
        service_->reload();
    return service_->keys(prefix);
}

void Preferences::reload()
{
    service_->reload();
}

} // namespace zv::platform::prefs
