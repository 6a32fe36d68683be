#include "core/theme/app_fonts.h"

#include "core/theme/app_assets.h"
#include "core/theme/app_font_option.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>

#include <functional>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QStringList kLicensedFonts = {u"Inter"_s, u"Roboto"_s, u"Be Vietnam Pro"_s, u"Nunito"_s, u"Open Sans"_s};
const QString kIconLicensePath = u"assets/fonts/MaterialIcons/LICENSE.txt"_s;

QSet<QString>& installedFiles()
{
    static QSet<QString> files;
    return files;
}

} // namespace

QString AppFonts::systemFontFamily()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return u"sans-serif"_s;
}

QString AppFonts::iconFontFamily()
{
    return u"Material Icons"_s;
}

const QList<AppFonts::BundledFamily>& AppFonts::bundledFamilies()
{
    static const QList<BundledFamily> families = {
        {u"Inter"_s, u"Inter"_s},
        {u"Roboto"_s, u"VanuRoboto"_s},
        {u"BeVietnamPro"_s, u"Be Vietnam Pro"_s},
        {u"Nunito"_s, u"Nunito"_s},
        {u"OpenSans"_s, u"Open Sans"_s},
        {u"MaterialIcons"_s, iconFontFamily()},
    };
    return families;
}

namespace {

// Installs the files of the shipped families `wanted` accepts; files installed before are skipped.
AppFonts::LoadResult loadFamilies(const std::function<bool(const AppFonts::BundledFamily&)>& wanted)
{
    AppFonts::LoadResult result;
    const QString fontsDir = AppAssets::filePath(u"assets/fonts"_s);
    for (const AppFonts::BundledFamily& bundled : AppFonts::bundledFamilies()) {
        if (!wanted(bundled))
            continue;
        const QDir folder(QDir(fontsDir).filePath(bundled.folder));
        const QStringList files = folder.entryList({u"*.ttf"_s, u"*.otf"_s}, QDir::Files, QDir::Name);
        bool installed = false;
        for (const QString& name : files) {
            const QString path = folder.filePath(name);
            if (installedFiles().contains(path)) {
                installed = true;
                continue;
            }
            const int id = QFontDatabase::addApplicationFont(path);
            if (id < 0) {
                qWarning().noquote() << u"[Fonts] Không cài được tệp font %1"_s.arg(path);
                continue;
            }
            if (!QFontDatabase::applicationFontFamilies(id).contains(bundled.family))
                qWarning().noquote() << u"[Fonts] Tệp %1 không mang họ font \"%2\" mà là %3"_s.arg(
                    path, bundled.family, QFontDatabase::applicationFontFamilies(id).join(u", "_s));
            installedFiles().insert(path);
            installed = true;
        }
        if (installed) {
            result.loadedFamilies.append(bundled.family);
        } else {
            result.missingFamilies.append(bundled.family);
            qWarning().noquote() << u"[Fonts] Thiếu font \"%1\": không có tệp .ttf/.otf trong %2. "
                                    u"Chạy scripts/fetch-fonts rồi build lại; chữ sẽ dùng font dự phòng."_s
                                        .arg(bundled.family, folder.path());
        }
    }
    return result;
}

} // namespace

AppFonts::LoadResult AppFonts::loadBundledFonts()
{
    return loadFamilies([](const BundledFamily&) { return true; });
}

AppFonts::LoadResult AppFonts::loadStartupFonts()
{
    return loadFamilies([](const BundledFamily& bundled) {
        return bundled.family == iconFontFamily() || fontFallbackFamilies().contains(bundled.family);
    });
}

void AppFonts::loadBundledFamily(const QString& family)
{
    if (family.isEmpty())
        return;
    loadFamilies([&family](const BundledFamily& bundled) { return bundled.family == family; });
}

QString AppFonts::licenseAssetPath(const QString& name)
{
    QString folder = name;
    folder.remove(QLatin1Char(' '));
    return u"assets/fonts/%1/OFL.txt"_s.arg(folder);
}

void AppFonts::loadLicenses(const LicenseRegistry::Sink& sink)
{
    for (const QString& name : kLicensedFonts) {
        const QString path = licenseAssetPath(name);
        const std::optional<QString> text = AppAssets::loadString(path);
        if (!text) {
            qWarning().noquote() << u"[Fonts] Thiếu giấy phép font %1 (%2)"_s.arg(name, AppAssets::filePath(path));
            continue;
        }
        if (!sink(LicenseEntry{{name}, *text}))
            return;
    }
}

void AppFonts::registerLicenses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    LicenseRegistry::addSource(&AppFonts::loadLicenses);
    // The icon font comes with the toolkit's look, under its own licence.
    LicenseRegistry::addSource([](const LicenseRegistry::Sink& sink) {
        if (const std::optional<QString> text = AppAssets::loadString(kIconLicensePath))
            sink(LicenseEntry{{u"Material Icons"_s}, *text});
    });
}

} // namespace zv
