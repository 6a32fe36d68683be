#pragma once

#include <QByteArray>
#include <QString>

#include <deque>
#include <optional>
#include <unordered_map>

namespace zv {

// The encoded bytes of the pictures message views have shown, for the whole process: a view made again finds
// its picture here without waiting for anything. First in, first out (a key stored again keeps its place), at
// most 150 entries within 256 MiB. Keys are "<user id>|<event id>", so an account never reads another's
// pictures; nothing clears it, an account's entries are pushed out in time. Main thread only.
class ImageBytesCache
{
public:
    static constexpr int kMaxEntries = 150;
    static constexpr qint64 kMaxBytes = 256LL * 1024 * 1024;

    ImageBytesCache() = default;
    ImageBytesCache(int maxEntries, qint64 maxBytes) : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

    // The process-wide cache.
    static ImageBytesCache& instance();

    // "<user id>|<event id>": the user from the media cache's user resolver, empty when none is installed.
    static QString staticKey(const QString& eventId);

    std::optional<QByteArray> get(const QString& key) const;
    // An empty key or empty bytes are not stored. While the map is full the oldest entry goes first, even when
    // `key` is already present; then, while the bytes would not fit, the oldest ones go too. Bytes larger than
    // the whole budget are not kept.
    void save(const QString& key, const QByteArray& bytes);

    int count() const { return int(entries_.size()); }
    qint64 byteCount() const { return bytes_; }
    // The keys from the oldest to the newest.
    std::deque<QString> keys() const { return order_; }
    void clear();

private:
    void removeOldest();

    int maxEntries_ = kMaxEntries;
    qint64 maxBytes_ = kMaxBytes;
    std::deque<QString> order_;
    std::unordered_map<QString, QByteArray> entries_;
    qint64 bytes_ = 0;
};

} // namespace zv
