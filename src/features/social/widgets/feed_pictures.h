#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

// The pictures the feed's cards paint: each fetched once through the source (the sealed media cache, then the
// homeserver's authenticated media) and decoded on the decoding threads straight at the size it is drawn at,
// cropped to fill its box, so that the UI thread only paints finished pixels. Decoded pictures are held in a
// bounded cache (the least recently painted going first); a picture that fails is remembered as failed and not
// asked again until retry(). Requests wait their turn, the newest first, so the cards on screen fill before
// those that scrolled away; at most kParallel run at once. Main thread only.
class FeedPictures : public QObject
{
    Q_OBJECT

public:
    // The bytes behind a media URL (an mxc URI or an http(s) address); none when they cannot be had. Only
    // URLs that pass isFetchable reach it.
    using Fetch = std::function<QCoro::Task<std::optional<QByteArray>>(QString url)>;

    static constexpr int kParallel = 4;
    static constexpr qint64 kMaxCachedBytes = 48LL * 1024 * 1024;

    explicit FeedPictures(Fetch fetch, QObject* parent = nullptr);
    ~FeedPictures() override;

    // The picture of `url` filling `box` (device pixels) when it is decoded; otherwise none, and it is asked for
    // once. A URL that is no mxc URI or http(s) address is failed at once.
    std::optional<QImage> picture(const QString& url, QSize box);
    // Whether `url` failed (bytes missing, not a picture, or a URL of another kind).
    bool hasFailed(const QString& url, QSize box) const;
    // Forgets failures and pending requests, so that the next paint asks again.
    void retry();

    int pending() const { return int(queue_.size()) + running_; }
    int cachedCount() const { return images_.count(); }

    // mxc URIs and http(s) addresses; nothing else names feed media (never a local path).
    static bool isFetchable(const QString& url);
    // The bytes decoded to fill `box` (cover, centred), upright, at most the decoding allocation limit;
    // a null image when they do not decode. Runs on any thread.
    static QImage decodeToFill(const QByteArray& bytes, QSize box);

signals:
    // A picture asked for is decoded (or failed) and can be painted.
    void pictureReady(const QString& url);

private:
    struct Request
    {
        QString url;
        QSize box;
    };

    static QString keyOf(const QString& url, QSize box);
    void pump();
    QCoro::Task<void> load(Request request);

    Fetch fetch_;
    QCache<QString, QImage> images_;
    QSet<QString> failed_;
    QSet<QString> requested_;
    std::deque<Request> queue_;
    int running_ = 0;
    std::shared_ptr<bool> alive_;
};

} // namespace zv
