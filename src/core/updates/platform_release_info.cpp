#include "core/updates/platform_release_info.h"

#include "platform/json/qt_json.h"

#include <QUrl>
#include <QUrlQuery>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using nlohmann::json;
using platform::json::findMember;
using platform::json::toQString;

// An integer taken as it is, another number truncated toward zero, a text parsed as a decimal integer;
// anything else is absent.
std::optional<qint64> integerRule(const json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_integer()) {
        if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        const double truncated = std::trunc(value->get<double>());
        if (!std::isfinite(truncated) || std::fabs(truncated) >= 9.2e18)
            return std::nullopt;
        return static_cast<qint64>(truncated);
    }
    if (value->is_string()) {
        bool ok = false;
        const qint64 parsed = toQString(value->get<std::string>()).trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

// The value's text, trimmed; absent when the value is missing, null or blank.
std::optional<QString> textRule(const json* value)
{
    if (!value || value->is_null())
        return std::nullopt;
    const QString text = (value->is_string() ? toQString(value->get<std::string>()) : toQString(value->dump())).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<double> realRule(const json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->get<double>();
    if (value->is_string()) {
        bool ok = false;
        const double parsed = toQString(value->get<std::string>()).trimmed().toDouble(&ok);
        return ok ? std::optional<double>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

// The trimmed link when it is an https address with a host: the update host hands out installers, and a
// package fetched over a plain connection could have been swapped on the way.
std::optional<QString> httpsLink(const std::optional<QString>& link)
{
    if (!link)
        return std::nullopt;
    const QString trimmed = link->trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid() || url.scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0
        || url.host().isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

QString toString(AppUpdatePlatform)
{
    return u"macos"_s;
}

QString toString(AppUpdateCheckResult result)
{
    switch (result) {
    case AppUpdateCheckResult::upToDate:
        return u"upToDate"_s;
    case AppUpdateCheckResult::updateAvailable:
        return u"updateAvailable"_s;
    case AppUpdateCheckResult::mandatoryUpdate:
        return u"mandatoryUpdate"_s;
    case AppUpdateCheckResult::error:
        return u"error"_s;
    case AppUpdateCheckResult::unsupportedPlatform:
        return u"unsupportedPlatform"_s;
    }
    return {};
}

PlatformReleaseInfo PlatformReleaseInfo::fromJson(const nlohmann::json& section, const QString& installedVersion)
{
    PlatformReleaseInfo info;
    info.version = textRule(findMember(section, "version")).value_or(installedVersion);
    auto buildCode = integerRule(findMember(section, "build_code"));
    if (!buildCode)
        buildCode = integerRule(findMember(section, "build_number"));
    info.buildCode = buildCode.value_or(0);
    info.releasedAt = textRule(findMember(section, "released_at"));
    info.minSupportedBuild = std::max<qint64>(1, integerRule(findMember(section, "min_supported_build")).value_or(1));
    info.releaseNotes = textRule(findMember(section, "release_notes")).value_or(QString());
    info.downloadUrl = textRule(findMember(section, "download_url"));
    info.storeUrl = textRule(findMember(section, "store_url"));
    info.storeBuildCode = integerRule(findMember(section, "store_build_code"));
    const json* size = findMember(section, "size_mb");
    info.sizeMb = realRule(size && !size->is_null() ? size : findMember(section, "apk_size_mb"));
    info.installerUrl = textRule(findMember(section, "installer_url"));
    return info;
}

QString PlatformReleaseInfo::displayVersion() const
{
    return u"v%1 (Build #%2)"_s.arg(version).arg(buildCode);
}

QString PlatformReleaseInfo::resolvedDownloadOrStoreUrl() const
{
    if (const auto installer = httpsLink(installerUrl))
        return *installer;
    if (const auto download = httpsLink(downloadUrl)) {
        QUrl url(*download);
        if (!url.path().toLower().endsWith(u".apk"_s))
            return *download;
        // A package link carries the build number, so caches between here and the host never serve an older one.
        QUrlQuery query(url);
        const QString build = QString::number(buildCode);
        if (query.hasQueryItem(u"v"_s)) {
            auto items = query.queryItems(QUrl::FullyDecoded);
            for (auto& item : items)
                if (item.first == u"v"_s)
                    item.second = build;
            query.setQueryItems(items);
        } else {
            query.addQueryItem(u"v"_s, build);
        }
        url.setQuery(query);
        return url.toString(QUrl::FullyEncoded);
    }
    if (const auto store = httpsLink(storeUrl))
        return *store;
    return {};
}

} // namespace zv
