#pragma once

#include "core/theme/license_registry.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zv {

// The fonts the application ships as assets (assets/fonts/<folder>/), and their licences.
class AppFonts
{
public:
    // One shipped family: its folder under assets/fonts and the family name its files install.
    struct BundledFamily
    {
        QString folder{};
        QString family{};
    };

    struct LoadResult
    {
        QStringList loadedFamilies{};
        QStringList missingFamilies{}; // no usable font file in their folder
    };

    // The family the toolkit's default typography uses for body text: the desktop's general font.
    static QString systemFontFamily();

    // The icon font the screens draw their icons with (glyphs by ligature name, e.g. "palette").
    static QString iconFontFamily();

    // The shipped families: Inter, VanuRoboto (Roboto under the application's own name), Be Vietnam Pro,
    // Nunito, Open Sans, and the icon font.
    static const QList<BundledFamily>& bundledFamilies();

    // Installs every font file of the shipped families into the application's font database. A family whose
    // folder holds no loadable file is reported (a warning names it and the script that fetches it) and
    // falls back along the fallback list. Safe to call again: files already installed are skipped.
    static LoadResult loadBundledFonts();

    // What a start needs of them: the icon font and the families of the fallback list. A family the user chose
    // comes with the theme that uses it (loadBundledFamily); the others wait for the screen that shows them all,
    // which calls loadBundledFonts. Registering a font file makes the toolkit read the whole file.
    static LoadResult loadStartupFonts();

    // Installs the files of one shipped family (by its family name, e.g. "Nunito"); nothing for a family that is
    // not shipped or is installed already.
    static void loadBundledFamily(const QString& family);

    // Adds the licence source of the shipped fonts to the licence registry, once; later calls do nothing.
    static void registerLicenses();

    // The licence entries of the five text fonts, in order ("Inter", "Roboto", "Be Vietnam Pro", "Nunito",
    // "Open Sans"), read lazily from "assets/fonts/<name without spaces>/OFL.txt".
    static void loadLicenses(const LicenseRegistry::Sink& sink);

    static QString licenseAssetPath(const QString& name);
};

} // namespace zv
