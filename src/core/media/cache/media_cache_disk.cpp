#include "core/media/cache/media_cache_disk.h"

#include "core/media/cache/local_media_cache_service.h"
#include "core/media/media_upload_cipher.h"
#include "platform/crypto/random.h"
#include "platform/crypto/sha256.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace zv {

namespace fs = std::filesystem;

namespace {

const QRegularExpression kUnsafeCharacters(u"[^a-zA-Z0-9_]"_s);
constexpr qsizetype kSealOverhead = MediaUploadCipher::kIvSize + MediaUploadCipher::kTagSize;
constexpr auto kOwnerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QString replaceUnsafe(QString text)
{
    return text.replace(kUnsafeCharacters, u"_"_s);
}

// Binds a sealed file to its media key: a file renamed to another item's name does not open.
QByteArray associatedDataFor(const QString& key)
{
    return QByteArrayLiteral("vanu_media_cache\n") + key.toUtf8();
}

std::optional<QString> readOwner(const QString& folder)
{
    QFile file(QDir(folder).filePath(QString::fromLatin1(MediaCacheDisk::kOwnerFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

QString temporaryNameIn(const QString& folder, const QString& stem)
{
    return QDir(folder).filePath(u"."_s + stem + u"."_s
        + QString::fromLatin1(platform::crypto::randomBytes(8).toHex()) + u".part"_s);
}

// Writes whole files under a temporary name, then renames it over the target, so that a reader never meets half
// a file.
void writeWhole(const QString& path, std::initializer_list<QByteArrayView> parts)
{
    const QString temporary = temporaryNameIn(QFileInfo(path).absolutePath(), QFileInfo(path).fileName());
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error("cannot create " + temporary.toStdString() + ": " + file.errorString().toStdString());
    bool written = true;
    for (const QByteArrayView part : parts)
        written = written && file.write(part.data(), part.size()) == part.size();
    written = written && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        const std::string reason = file.errorString().toStdString();
        QFile::remove(temporary);
        throw std::runtime_error("cannot write " + temporary.toStdString() + ": " + reason);
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        const std::error_code error(errno, std::generic_category());
        QFile::remove(temporary);
        throw std::runtime_error("cannot rename onto " + path.toStdString() + ": " + error.message());
    }
}

// The user's folder under one base ("<base>/vanu_media_cache"): the prefix's folder unless another user owns it,
// then the prefix with the id's hash.
std::optional<QString> folderUnder(const QString& base, const QString& userId, bool create)
{
    if (base.isEmpty())
        return std::nullopt;
    const QString prefix = MediaCacheDisk::userPrefix(userId);
    const QString hashed = prefix + u'_'
        + QString::fromLatin1(platform::crypto::sha256(userId.toUtf8()).toHex().left(8));
    for (const QString& name : {prefix, hashed}) {
        const QString folder = QDir(base).filePath(name);
        if (QFileInfo(folder).isDir()) {
            const std::optional<QString> owner = readOwner(folder);
            if (owner && *owner != userId)
                continue; // another user's folder
            if (!owner && create)
                writeWhole(QDir(folder).filePath(QString::fromLatin1(MediaCacheDisk::kOwnerFileName)), {userId.toUtf8()});
            return folder;
        }
        if (!create)
            return std::nullopt;
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot create " + folder.toStdString());
        QFile::setPermissions(folder, kOwnerOnlyFolder);
        writeWhole(QDir(folder).filePath(QString::fromLatin1(MediaCacheDisk::kOwnerFileName)), {userId.toUtf8()});
        return folder;
    }
    return std::nullopt;
}

QString cacheRoot(const QString& base)
{
    if (base.isEmpty())
        return QString();
    return QDir(base).filePath(QString::fromLatin1(LocalMediaCacheService::kFolderName));
}

struct FileAge
{
    fs::path path;
    std::uintmax_t size = 0;
    fs::file_time_type modified;
};

// The folder's files but its owner record, with their sizes and modification times; files whose metadata
// cannot be read are left out.
std::vector<FileAge> filesOf(const QString& folder)
{
    std::vector<FileAge> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(QFile::encodeName(folder).toStdString()), error)) {
        std::error_code fileError;
        if (!entry.is_regular_file(fileError) || entry.path().filename() == MediaCacheDisk::kOwnerFileName)
            continue;
        FileAge file{entry.path(), entry.file_size(fileError), {}};
        if (fileError)
            continue;
        file.modified = entry.last_write_time(fileError);
        if (fileError)
            continue;
        files.push_back(std::move(file));
    }
    if (error)
        throw std::runtime_error(error.message());
    return files;
}

} // namespace

QString MediaCacheDisk::userPrefix(const QString& userId)
{
    const QString trimmed = userId.trimmed();
    if (trimmed.isEmpty())
        return u"global"_s;
    return replaceUnsafe(trimmed);
}

QString MediaCacheDisk::itemFileName(const QString& key)
{
    return u"vanu_media_"_s + replaceUnsafe(key) + u".bin"_s;
}

std::optional<QString> MediaCacheDisk::accountFolder(Places places, QString userId, bool create)
{
    QString failure;
    for (const QString& base : {cacheRoot(places.documents), cacheRoot(places.temporary)}) {
        try {
            if (auto folder = folderUnder(base, userId, create))
                return folder;
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    if (create)
        qDebug().noquote() << u"⚠️ Could not get storage directory: "_s + failure;
    return std::nullopt;
}

std::optional<QByteArray> MediaCacheDisk::readItem(Places places, QString userId, QString key, QByteArray cipherKey)
{
    const std::optional<QString> folder = accountFolder(places, userId, false);
    if (!folder)
        return std::nullopt;
    const QString path = QDir(*folder).filePath(itemFileName(key));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size == 0)
        return std::nullopt; // an empty file counts as absent
    std::optional<QByteArray> bytes;
    if (size > kSealOverhead) {
        const uchar* mapped = file.map(0, size);
        const MediaUploadCipher cipher = MediaUploadCipher::fromKeyBytes(cipherKey);
        const QByteArray associated = associatedDataFor(key);
        if (mapped) {
            const auto* data = reinterpret_cast<const char*>(mapped);
            bytes = cipher.open(QByteArrayView(data, MediaUploadCipher::kIvSize),
                QByteArrayView(data + MediaUploadCipher::kIvSize, size - MediaUploadCipher::kIvSize), associated);
            file.unmap(const_cast<uchar*>(mapped));
        } else {
            const QByteArray sealed = file.readAll();
            bytes = cipher.open(QByteArrayView(sealed).first(MediaUploadCipher::kIvSize),
                QByteArrayView(sealed).sliced(MediaUploadCipher::kIvSize), associated);
        }
    }
    file.close();
    if (!bytes) {
        // Damaged, cut short, sealed under another key or for another item: a miss, and the file goes.
        qDebug().noquote() << u"⚠️ [LocalMediaCacheService] A cache file did not open and was deleted: "_s
                + itemFileName(key);
        QFile::remove(path);
        return std::nullopt;
    }
    // Read now: the prune takes the least recently used files first.
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
    return bytes;
}

std::optional<QString> MediaCacheDisk::writeItem(Places places, QString userId, QString key, QByteArray bytes,
    QByteArray cipherKey)
{
    const std::optional<QString> folder = accountFolder(places, userId, true);
    if (!folder)
        return std::nullopt;
    const QString path = QDir(*folder).filePath(itemFileName(key));
    // The item is already there (media of one key never change): a second save of a download writes nothing.
    if (QFileInfo(path).size() == bytes.size() + kSealOverhead)
        return folder;
    const MediaUploadSealed sealed = MediaUploadCipher::fromKeyBytes(cipherKey).seal(bytes, associatedDataFor(key));
    writeWhole(path, {sealed.iv, sealed.cipherText});
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return folder;
}

namespace {

// Removals and prunes of the cache take turns. Two of them on one folder at once (an account's clear and the second
// pass of a write that the clear overtook) would each find files the other had just removed, and
// QDir::removeRecursively keeps the folder itself when a file it listed could not be removed: each would leave the
// folder to the other, and it would stay.
std::mutex& removalTurn()
{
    static std::mutex turn;
    return turn;
}

} // namespace

void MediaCacheDisk::removeAccount(Places places, QString userId)
{
    const std::lock_guard turn(removalTurn());
    for (const QString& base : {cacheRoot(places.documents), cacheRoot(places.temporary)}) {
        try {
            if (const auto folder = folderUnder(base, userId, false))
                QDir(*folder).removeRecursively();
        } catch (const std::exception&) {
            // Clearing ignores what it cannot remove.
        }
    }
}

void MediaCacheDisk::removeAll(Places places)
{
    const std::lock_guard turn(removalTurn());
    const QString root = cacheRoot(places.documents);
    if (!root.isEmpty())
        QDir(root).removeRecursively();
}

MediaCacheStats MediaCacheDisk::stats(Places places, QString userId)
{
    const std::optional<QString> folder = accountFolder(places, userId, false);
    if (!folder)
        return MediaCacheStats{};
    qint64 total = 0;
    qint64 count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(QFile::encodeName(*folder).toStdString()), error)) {
        std::error_code fileError;
        if (!entry.is_regular_file(fileError) || entry.path().filename() == kOwnerFileName)
            continue;
        ++count;
        const std::uintmax_t size = entry.file_size(fileError);
        if (!fileError)
            total += qint64(size);
    }
    if (error)
        return MediaCacheStats{};
    return MediaCacheStats::of(total, count);
}

void MediaCacheDisk::pruneIfNeeded(QString folder, qint64 cap, qint64 target)
{
    const std::lock_guard turn(removalTurn());
    try {
        if (!QFileInfo(folder).isDir())
            return;
        std::vector<FileAge> files = filesOf(folder);
        qint64 total = 0;
        for (const FileAge& file : files)
            total += qint64(file.size);
        if (total <= cap)
            return;
        std::sort(files.begin(), files.end(),
            [](const FileAge& a, const FileAge& b) { return a.modified < b.modified; });
        for (const FileAge& file : files) {
            if (total <= target)
                break;
            std::error_code error;
            fs::remove(file.path, error);
            // A file another prune removed meanwhile is gone all the same.
            if (!error || !fs::exists(file.path, error))
                total -= qint64(file.size);
        }
        qDebug().noquote() << u"🧹 LRU Media Cache pruned down to %1 MB"_s.arg(double(total) / (1024.0 * 1024.0), 0, 'f', 1);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ LRU pruning note: "_s + QString::fromUtf8(error.what());
    }
}

} // namespace zv
