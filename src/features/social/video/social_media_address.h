#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace zv {

class SocialVideoServices;

// Where the bytes of a social media reference come from. A reference read from another user's event may only
// name the homeserver's media ("mxc://") or a web address; a local file is read only for media the user picked
// on this device, so that a post or a story cannot make the client open a file of the user's disk.
struct SocialMediaAddress
{
    enum class Kind { network, localFile, refused };
    Kind kind = Kind::refused;
    // The address without the media-type hint after the first "#", trimmed.
    QString address;

    // `reference` as given; `pickedHere` when it is the path of a file picked on this device.
    static SocialMediaAddress of(const QString& reference, bool pickedHere);
};

// The bytes of an address: fetched through `services` for the network, read off the UI thread for a local
// file; none for a refused address, a missing file or a failed fetch.
QCoro::Task<std::optional<QByteArray>> loadSocialMedia(SocialVideoServices* services, SocialMediaAddress address);

// A picture's bytes decoded off the UI thread, scaled to cover `box` (device pixels) and cropped to it when
// `crop`, else fitted inside it; a null image when the bytes are no picture.
QCoro::Task<QImage> decodeSocialPicture(QByteArray bytes, QSize box, bool crop);

} // namespace zv
