#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace zv {

// What the conversation screen hands the sending of picked files: its room and the pieces of the screen the
// road uses.
struct ChatMediaSendContext
{
    QWidget* screen = nullptr;
    QString roomId;
    std::function<QString()> composerText;
    std::function<void()> clearComposer;
    // A snack bar: the text and whether it is an error.
    std::function<void(const QString&, bool)> showSnack;
    std::function<void()> scrollToBottom;
    std::function<bool()> isMounted;
    // The composer's text send is running: no batch starts beside it.
    std::function<bool()> isSendingText;
};

// The pickers of the attachment menu, the composer toolbar and the shortcuts: one photo from the camera, several
// library photos, one video, several files of any type, one audio file.
enum class ChatMediaPick
{
    camera,
    images,
    video,
    files,
    audio,
};

// The sending of picked files for one conversation screen: the picker and pre-send preview behind the picture
// and file buttons, and the room's pending attachments (placed under the message list) bound to the account's
// upload queue.
class ChatMediaSender
{
public:
    virtual ~ChatMediaSender() = default;

    // The pending attachments of the room; the screen places it.
    virtual QWidget* pendingList() const = 0;
    virtual void setRoomId(const QString& roomId) = 0;
    // Picks pictures (or any files) and sends them through the preview.
    virtual void pick(bool pictures) = 0;
    // A batch is being handed over: text sends wait.
    virtual bool isSendingMedia() const = 0;
    // Picks with one of the pickers and sends through the preview.
    virtual void pickMedia(ChatMediaPick kind) { pick(kind == ChatMediaPick::images || kind == ChatMediaPick::camera); }
};

// The media send views the application supplies to the conversation screen; without them the picture and
// file buttons stay disabled and the reply banner draws a glyph for a media message.
struct ChatMediaSendHooks
{
    std::function<std::unique_ptr<ChatMediaSender>(ChatMediaSendContext context)> makeSender;
    std::function<QWidget*(QWidget* parent, int side)> makeReplyThumbnail;
    std::function<void(QWidget* thumbnail, const QString& roomId, const TimelineMessage& message)> showReplyThumbnail;
};

} // namespace zv
