#pragma once

#include "core/matrix/matrix_media_session.h"
#include "core/matrix/room_participants_source.h"

#include <QString>
#include <QUrl>

#include <memory>

class QWidget;

namespace zv {

class AvatarImageCache;

// What a tap inside message text opens within the app: a user's profile (a dialog on wide windows, a page
// otherwise) or a permalink of the permalink service. The app shell installs the real one.
class MentionActions
{
public:
    virtual ~MentionActions() = default;

    virtual void openUserProfile(QWidget* context, const QString& userId, const QString& roomId) = 0;
    virtual void openPermalink(QWidget* context, const QUrl& permalink, const QString& roomId) = 0;
};

// The services the shared components reach, installed once by the app shell when the Matrix session and the
// room service exist. Until then avatars load without a token, message text finds no members, and taps on
// pills and permalinks do nothing. Main thread only.
class SharedWidgetServices
{
public:
    SharedWidgetServices() = delete;

    static std::shared_ptr<MatrixMediaSession> mediaSession();
    static void setMediaSession(std::shared_ptr<MatrixMediaSession> session);

    static std::shared_ptr<RoomParticipantsSource> participantsSource();
    static void setParticipantsSource(std::shared_ptr<RoomParticipantsSource> source);

    static std::shared_ptr<MentionActions> mentionActions();
    static void setMentionActions(std::shared_ptr<MentionActions> actions);

    // The avatar picture cache (the process-wide one unless another was installed).
    static AvatarImageCache& avatarCache();
    static void setAvatarCache(AvatarImageCache* cache);

    // Opens a link of message text: http, https and mailto through the system's URL launcher, permalinks
    // inside the app; any other target is ignored. A launch failure only writes a debug line.
    static void openLink(QWidget* context, const QString& target, const QString& roomId);
};

} // namespace zv
