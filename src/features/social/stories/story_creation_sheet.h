#pragma once

#include "features/social/stories/story_services.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zv {

class BusySpinner;
class DraggableSheet;
class SocialVideoPlayerWidget;

// "Studio Tin nhanh 24h": composes a story from a picked photo or video, a photo from the camera, an AI
// illustration or a text on one of six gradients, can ask the language model for a caption, uploads the media
// and publishes the story through the feed holder. The sheet's state lives as long as the sheet: closing it
// drops whatever was not published. Work still running when it closes (a picker, an AI request, a publication)
// ends without touching it; a publication still shows its outcome over the page that opened the sheet.
class StoryCreationSheet : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 560;
    static constexpr qint64 kMaxVideoMs = 120000;

    // Opens the sheet over the window of `context` (the feed), which also shows its snack bars.
    static StoryCreationSheet* open(QWidget* context, std::shared_ptr<StoryServices> services);
    // The same over the installed story services; null without them.
    static StoryCreationSheet* open(QWidget* context);

    StoryCreationSheet(DraggableSheet* sheet, QWidget* context, std::shared_ptr<StoryServices> services);
    ~StoryCreationSheet() override;

    bool isTextMode() const { return isTextMode_; }
    int gradientIndex() const { return gradientIndex_; }
    bool hasMedia() const { return pickedFile_.has_value() || pickedBytes_.has_value(); }
    bool isVideo() const { return isVideo_; }
    bool isAiBusy() const { return isAiBusy_; }
    bool isPublishing() const { return isPublishing_; }
    const std::optional<PickedStoryFile>& pickedFile() const { return pickedFile_; }
    DraggableSheet* sheet() const { return sheet_; }

    QPlainTextEdit* captionField() const { return caption_; }
    QPushButton* mediaTab() const { return mediaTab_; }
    QPushButton* textTab() const { return textTab_; }
    QPushButton* publishButton() const { return publish_; }
    QPushButton* captionButton() const { return aiCaption_; }
    // Null when the AI illustration is not offered.
    QPushButton* illustrationButton() const { return aiIllustration_; }
    QPushButton* pickImageButton() const { return pickImage_; }
    QPushButton* pickVideoButton() const { return pickVideo_; }
    // Null without a camera.
    QToolButton* cameraButton() const { return camera_; }
    QToolButton* dropMediaButton() const { return dropMedia_; }
    QList<QAbstractButton*> swatches() const { return swatches_; }
    SocialVideoPlayerWidget* videoPreview() const { return video_; }
    // The text the preview card shows.
    QString previewText() const;

    void setTextMode(bool textMode);
    void setGradientIndex(int index);
    void dropMedia();
    QCoro::Task<void> pick(int which);
    QCoro::Task<void> suggestCaption();
    QCoro::Task<void> illustrate();
    QCoro::Task<void> publish();

    enum Picker { image = 0, video = 1, photo = 2 };

private:
    void build();
    void refresh();
    void showSnack(const QString& text, bool success, bool failure);
    void setPickedFile(PickedStoryFile file, bool video);

    DraggableSheet* sheet_ = nullptr;
    QPointer<QWidget> context_;
    std::shared_ptr<StoryServices> services_;
    std::optional<PickedStoryFile> pickedFile_;
    std::optional<QByteArray> pickedBytes_;
    bool isVideo_ = false;
    bool isTextMode_ = false;
    int gradientIndex_ = 0;
    bool isAiBusy_ = false;
    bool isPublishing_ = false;

    QPushButton* mediaTab_ = nullptr;
    QPushButton* textTab_ = nullptr;
    QWidget* textPanel_ = nullptr;
    QWidget* textPreview_ = nullptr;
    QList<QAbstractButton*> swatches_;
    QWidget* mediaPanel_ = nullptr;
    QWidget* mediaPreview_ = nullptr;
    QWidget* pictureView_ = nullptr;
    QImage picture_;
    SocialVideoPlayerWidget* video_ = nullptr;
    QToolButton* dropMedia_ = nullptr;
    QWidget* pickers_ = nullptr;
    QPushButton* pickImage_ = nullptr;
    QPushButton* pickVideo_ = nullptr;
    QToolButton* camera_ = nullptr;
    QPushButton* aiCaption_ = nullptr;
    BusySpinner* aiSpinner_ = nullptr;
    QPushButton* aiIllustration_ = nullptr;
    QPlainTextEdit* caption_ = nullptr;
    QPushButton* publish_ = nullptr;
    BusySpinner* publishSpinner_ = nullptr;
    quint64 pictureGeneration_ = 0;
};

} // namespace zv
