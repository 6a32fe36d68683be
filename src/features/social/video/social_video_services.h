#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zv {

namespace platform {
class VideoPlayerService;
}

// What the social video player needs of the process: the bytes behind a media address of the feed and the
// platform's video player. The player of this Qt sends no request headers, so videos are fetched here (the
// signed-in homeserver's media through its authenticated media API) and played from memory.
class SocialVideoServices
{
public:
    virtual ~SocialVideoServices() = default;

    // The bytes of an "mxc://" URI or an http(s) address: the signed-in homeserver's media with the session's
    // token, another host's without any; none when they cannot be had (no session, a failed fetch, any other
    // form of address).
    virtual QCoro::Task<std::optional<QByteArray>> fetchMedia(QString address) = 0;
    // The platform's video player; null when the host registered none.
    virtual platform::VideoPlayerService* videoPlayers() = 0;
};

} // namespace zv
