#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "core/theme/app_theme.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <optional>

class QPainter;
class QWidget;

namespace zv {

// The picture of one image message, as a bubble, a thread row or a widget draws it. It never downloads or
// decrypts by itself: it finds the bytes in the process-wide picture cache (ImageBytesCache), in the media
// cache's memory, or through the room service; when none of these has them it falls back to the message's media
// address, fetched only when it is the signed-in homeserver's own media (through its authenticated API; any
// other address counts as none). Its box comes from the message's width and height alone and does not change
// when the picture arrives.
//
// Four things can show: the picture from bytes, the loading placeholder, the picture from the media address
// (or its failure prompt), and the reload prompt "Chạm để tải lại ảnh". Bytes are decoded off the UI thread at
// decodeWidth and kept decoded in DecodedImageCache, so a view made again paints its picture in its first frame.
// A byte request is never cancelled: it stores its bytes under the key of the event it started for, but changes
// the view only while the view lives and still shows that event. `changed` asks the owner to paint again.
// Main thread only.
class MatrixImageView : public QObject
{
    Q_OBJECT

public:
    enum class Shown { picture, loading, network, reload };

    // Thread views and panes pass their own limits and corner radius; the conversation passes none.
    struct Limits
    {
        std::optional<double> maxWidth;
        std::optional<double> maxHeight;
        bool operator==(const Limits&) const = default;
    };
    static constexpr double kDefaultRadius = 12;
    static constexpr const char* kReloadText = "Chạm để tải lại ảnh";

    MatrixImageView(QString roomId, TimelineMessage message, Limits limits = {},
                    std::optional<double> cornerRadius = std::nullopt, QObject* parent = nullptr);
    ~MatrixImageView() override;

    const QString& roomId() const { return roomId_; }
    const TimelineMessage& message() const { return message_; }
    // A message with another event id looks its picture up again; the same event id changes nothing.
    void setMessage(const TimelineMessage& message);
    void setLimits(Limits limits);

    QSizeF displaySize() const;
    int decodeWidth() const;
    double cornerRadius() const { return radius_; }

    Shown shown() const;
    const std::optional<QByteArray>& bytes() const { return bytes_; }
    bool isLoading() const { return loading_; }
    // The decoded picture painted now; null while there is none yet.
    const QImage& picture() const { return picture_; }
    // The address the picture is being, or was, drawn from when no bytes were found.
    const std::optional<QString>& networkUrl() const { return networkUrl_; }
    bool networkFailed() const { return networkFailed_; }

    // Looks in the caches again, else asks the room service for the bytes (a tap on a prompt does this).
    void loadImage();
    // What a tap does: the room's media viewer at this message (with a room id), else the image viewer with
    // the bytes or the address; on a prompt it loads again; nothing while loading.
    void handleTap(QWidget* context);

    void paint(QPainter& painter, const QRectF& box, const AppThemeData& theme) const;

signals:
    void changed();

private:
    void lookUp();
    void showBytes(const QByteArray& bytes);
    void setLoading(bool loading);
    void showPicture(const QString& decodedKey, const QByteArray& bytes);
    void fallBackToNetwork();
    void openViewer(QWidget* context, const std::optional<QByteArray>& bytes, const std::optional<QString>& url) const;
    static QCoro::Task<void> load(QPointer<MatrixImageView> self, quint64 generation, QString key, QString roomId,
                                  TimelineMessage message);
    static QCoro::Task<void> decodeFor(QPointer<MatrixImageView> self, quint64 generation, QString decodedKey,
                                       QByteArray bytes, int width);
    static QCoro::Task<void> fetchNetwork(QPointer<MatrixImageView> self, quint64 generation, QString url, QString mxc);
    void paintPlaceholder(QPainter& painter, const QRectF& box, const AppThemeData& theme) const;
    void paintPrompt(QPainter& painter, const QRectF& box, const AppThemeData& theme, char16_t icon) const;

    QString roomId_;
    TimelineMessage message_;
    Limits limits_;
    double radius_ = kDefaultRadius;

    // Advances when the view is given another event: older work then leaves it alone.
    quint64 generation_ = 0;
    std::optional<QByteArray> bytes_;
    bool loading_ = false;
    QImage picture_;
    QString pictureKey_;
    bool decoding_ = false;
    // The picture is the message's thumbnail, shown while the whole picture loads.
    bool previewShown_ = false;
    bool decodeFailed_ = false;
    std::optional<QString> networkUrl_;
    bool networkLoading_ = false;
    bool networkFailed_ = false;
    // Turns the loading badge's arc.
    QTimer spinner_;
    mutable QPixmap scaled_;
    mutable QString scaledFor_;
};

} // namespace zv
