#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUrl>

#include "core/matrix/rooms/timeline_message.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class LocalMediaCacheService;

// The pictures of the archive's photo cells. A cell's message first asks the room service for its thumbnail
// (kept in the media cache, the event's own, decrypted in an encrypted room, or the homeserver's at the cell's
// size); without one, the cell names its thumbnail address, else its media address; only media of the signed-in
// homeserver are fetched (an mxc URI, or an address on the homeserver's own media paths, which is read as its mxc
// URI and fetched through the authenticated media API); any other address or scheme counts as none and the cell
// keeps its placeholder. Addresses are never decrypted: an encrypted room's attachment is ciphertext, which does
// not decode, and is neither kept nor shown. Fetched bytes that decode as a picture go through the disk media
// cache, and so does the cell decoded from them (sealed, under the message's thumbnail key), so that the next
// opening decodes no photo; pictures are decoded off the main thread at the cell's size and held in memory for as
// long as the archive is open. Main thread only.
class MediaGalleryCellImages : public QObject
{
    Q_OBJECT

public:
    enum class State { none, loading, ready, failed };

    struct Environment
    {
        // The mxc URI of an address on the signed-in homeserver's media paths; none for every other address.
        std::function<std::optional<QString>(const QUrl&)> homeserverMediaMxc;
        // The bytes of an mxc URI of the signed-in homeserver; none when they cannot be had.
        std::function<QCoro::Task<std::optional<QByteArray>>(QString mxc)> fetch;
        // The disk media cache; none fetches every time.
        LocalMediaCacheService* cache = nullptr;
        // The message's thumbnail for a cell of the given pixel size (the room service's); none when only the
        // whole file is left. Unset: cells go by their address alone.
        std::function<QCoro::Task<std::optional<QByteArray>>(QString roomId, TimelineMessage message,
            QSize pixelSize)> thumbnail;
        // The room whose messages the cells show.
        QString roomId;
    };

    explicit MediaGalleryCellImages(Environment environment, QObject* parent = nullptr);
    ~MediaGalleryCellImages() override;

    // The mxc URI a cell's address is fetched as; none for addresses that are never fetched.
    std::optional<QString> fetchableMxc(const QString& address) const;

    State state(const QString& address) const;
    // The decoded picture; a null image while it is not ready.
    QImage image(const QString& address) const;
    // Starts loading the address at the given pixel size once; later calls do nothing.
    void request(const QString& address, const QSize& pixelSize);
    // The same for a message's cell, kept under `key` (its address, or its event id when it has none): its
    // thumbnail first, then its address.
    void request(const TimelineMessage& message, const QString& key, const QSize& pixelSize);

    // Decodes a picture at a size that covers `pixelSize` (orientation applied, memory bounded); a null image
    // for bytes that are not a picture.
    static QImage decodeCovering(const QByteArray& bytes, const QSize& pixelSize);

signals:
    // The address is ready or failed.
    void imageChanged(const QString& address);

private:
    QCoro::Task<void> load(QString key, std::optional<QString> mxc, std::optional<TimelineMessage> message,
        QSize pixelSize);

    Environment environment_;
    QHash<QString, State> states_;
    QHash<QString, QImage> images_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zv
