#pragma once

#include "core/matrix/presence/presence_presentation.h"
#include "platform/http/http_headers.h"
#include "shared/widgets/peer_availability_badge.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace zv {

// The circular picture of a user or a room. It shows the picture behind an avatar URL ("mxc://" URIs resolve
// to the signed-in homeserver's media path, and only that homeserver's media paths get the account's token),
// decoded at the drawn size; without a picture, initials on a colour derived from the name. It can carry a
// presence dot or, for an account that is not active, a pause marker.
class VanuAvatar : public QWidget
{
    Q_OBJECT

public:
    explicit VanuAvatar(double size = 40, QWidget* parent = nullptr);
    ~VanuAvatar() override;

    void setAvatarUrl(const std::optional<QString>& url);
    void setName(const std::optional<QString>& name);
    void setAvatarSize(double size);
    void setShowPresence(bool show);
    void setPresence(const std::optional<PresencePresentation>& presence);
    // A view shown instead of the initials placeholder when there is no picture or it fails; owned by the avatar.
    void setFallback(QWidget* fallback);
    void setUnavailable(bool unavailable);
    void setAvailabilityStatus(PeerAvailabilityStatus status);

    double avatarSize() const { return size_; }
    // The URL the picture is fetched from, when there is one.
    std::optional<QString> resolvedUrl() const { return resolvedUrl_; }
    bool hasImage() const { return !image_.isNull(); }
    // What is drawn over the picture: the presence dot, the unavailable marker, or neither.
    std::optional<QColor> presenceDotColor() const;
    bool showsUnavailableMarker() const;
    QString overlayAccessibleName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void reload();
    void onImageLoaded(const QString& url, int decodeSize);
    void onImageFailed(const QString& url, int decodeSize);
    void updateOverlay();
    bool isDimmed() const;
    PresencePresentation effectivePresence() const;
    std::optional<platform::http::HttpHeaders> requestHeaders(const QString& url) const;

    double size_;
    std::optional<QString> avatarUrl_;
    std::optional<QString> name_;
    bool showPresence_ = false;
    std::optional<PresencePresentation> presence_;
    bool unavailable_ = false;
    PeerAvailabilityStatus availability_ = PeerAvailabilityStatus::active;
    QPointer<QWidget> fallback_;
    QWidget* overlay_ = nullptr;

    std::optional<QString> resolvedUrl_;
    int decodeSize_ = 0;
    bool failed_ = false;
    QImage image_;
    qreal fade_ = 1.0; // 0 at the start of the cross-fade, 1 when the picture is fully in
    QVariantAnimation* fadeAnimation_ = nullptr;
};

} // namespace zv
