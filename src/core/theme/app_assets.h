#pragma once

#include <QString>

#include <optional>

namespace zv {

// Files shipped next to the application: an asset path such as "assets/fonts/Inter/OFL.txt" is resolved
// against the folder of the executable (the build copies assets to bin/assets), or against the folder in
// the ZV_ASSET_BASE_DIR environment variable or given to setBaseDir.
class AppAssets
{
public:
    static QString baseDir();
    static void setBaseDir(const QString& dir);

    static QString filePath(const QString& assetPath);

    // The asset's text (UTF-8); none when it cannot be read. Texts once read come from a cache.
    static std::optional<QString> loadString(const QString& assetPath);
    // How many times a file was actually read (the cache answers the rest).
    static int fileReads();
};

} // namespace zv
