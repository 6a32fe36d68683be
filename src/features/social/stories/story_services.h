#pragma once

#include "core/vanu/feed_records.h"
#include "features/social/video/social_video_services.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class QWidget;

namespace zv {

// A file the user picked (or photographed) on this device.
struct PickedStoryFile
{
    QString path;
    QString name;
    // The content when it is held in memory (a photo from the camera, which is never written to a file); else it
    // is read from `path`.
    std::optional<QByteArray> bytes;
};

// What the stories bar, the story viewer and the story creation sheet need of the process: the signed-in
// viewer, the clock, the story actions of the feed holder, media, uploads, the pickers, the AI caption and
// illustration, and the author's profile. The application connects it to its services; tests give their own.
class StoryServices : public SocialVideoServices
{
public:
    // The signed-in user's Matrix id; empty without a session.
    virtual QString viewerId() const = 0;
    // Milliseconds since the epoch.
    virtual qint64 nowMs() const = 0;

    // The feed holder's story actions.
    virtual QCoro::Task<void> createStory(std::optional<QString> caption, QString mediaUrl) = 0;
    virtual QCoro::Task<void> deleteStory(QString storyId) = 0;
    virtual QCoro::Task<void> markStoryAsViewed(QString storyId) = 0;
    virtual QCoro::Task<void> replyToStory(StoryItem story, QString text) = 0;
    virtual QCoro::Task<void> reactToStory(StoryItem story, QString emoji) = 0;

    // Uploads to the homeserver's content repository: the content URI.
    virtual QCoro::Task<QString> uploadFile(QByteArray bytes, QString fileName) = 0;
    // The homeserver's download address of an "mxc://" URI; other texts unchanged.
    virtual QString mxcToHttpUrl(const QString& uri) const = 0;

    // The pickers: a file, or none when the user cancels.
    virtual QCoro::Task<std::optional<PickedStoryFile>> pickImage(QWidget* parent) = 0;
    virtual QCoro::Task<std::optional<PickedStoryFile>> pickVideo(QWidget* parent) = 0;
    virtual bool hasCamera() const = 0;
    virtual QCoro::Task<std::optional<PickedStoryFile>> takePhoto(QWidget* parent) = 0;

    // One caption from the language model for the system and user messages, with the signed-in user's AI
    // configuration; throws the model's failure.
    virtual QCoro::Task<QString> suggestCaption(QString systemMessage, QString userMessage) = 0;
    // The user-facing text of an AI failure.
    virtual QString formatAiError(std::exception_ptr error) const = 0;
    // Whether the sheet offers the AI illustration at all.
    virtual bool offersIllustration() const = 0;
    // The notice before a description goes to the outside illustration service: whether to go on.
    virtual QCoro::Task<bool> confirmIllustration(QWidget* context) = 0;
    // A picture for the description, with the signed-in user's AI configuration; throws on failure.
    virtual QCoro::Task<QByteArray> generateIllustrationBytes(QString description, int width, int height,
                                                              int paletteIndex) = 0;

    // Opens the author's social profile as a page over `context`.
    virtual void openProfile(QWidget* context, QString userId) = 0;
};

// The story services of the process, installed by the application at start-up (null before, and in tests that
// give their own).
std::shared_ptr<StoryServices> installedStoryServices();
void installStoryServices(std::shared_ptr<StoryServices> services);

} // namespace zv
