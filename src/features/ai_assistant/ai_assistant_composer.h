#pragma once

#include "platform/state/provider_container.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QAbstractButton;
class QDialog;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace zv {

class DraggableSheet;

enum class AIImageSource { gallery, camera };

// The assistant's input bar and its sending road: the text field with its send and stop button, the files
// picked but not yet sent (images, PDF and audio files, texts read from documents), the quick image tasks, the
// attachment sheet and the image-generation dialog. Every send goes through sendMessage(). Nothing of it is
// stored; the pending files go with the next accepted send or with the bar.
class AIAssistantComposer : public QWidget
{
    Q_OBJECT

public:
    // Picked images are scaled to at most this side, at this JPEG quality.
    static constexpr int kMaxImageSide = 1920;
    static constexpr int kImageQuality = 85;
    static constexpr int kPendingThumb = 56;

    static const char* const kEnhancePrompt;
    static const char* const kDescribePrompt;
    static const char* const kOcrPrompt;

    AIAssistantComposer(platform::state::ProviderContainer& providers, QWidget* parent = nullptr);
    ~AIAssistantComposer() override;

    // Sends `text` (else the field's text) with every pending file; refused while a reply streams or when there
    // is nothing to send. A given text leaves the field as it is.
    void sendMessage(std::optional<QString> text = std::nullopt);
    // Called after an accepted send (the screen scrolls its list to the end).
    void setOnSent(std::function<void()> onSent) { onSent_ = std::move(onSent); }
    // Shows a notice on the screen's notice bar.
    void setNotify(std::function<void(const QString&)> notify) { notify_ = std::move(notify); }

    DraggableSheet* showAttachmentPicker();
    QCoro::Task<void> pickImage(AIImageSource source);
    QCoro::Task<void> pickFile();
    QDialog* showGenerateImageDialog();

    // Adds one picked image: its bytes scaled to kMaxImageSide at kImageQuality and base64-encoded.
    void addPickedImage(const QImage& image, const QString& name);

    void removeImage(int index);
    void removeFile(int index);
    void removeText(int index);

    QPlainTextEdit* field() const { return field_; }
    QAbstractButton* sendButton() const { return sendOrStop_; }
    QAbstractButton* attachButton() const { return attach_; }
    bool showsStopButton() const { return showsStop_; }
    QWidget* imagePanel() const { return imagePanel_; }
    QWidget* fileChips() const { return fileChips_; }
    const QStringList& pendingImages() const { return pendingImages_; }
    const QStringList& pendingImageNames() const { return pendingImageNames_; }
    const QStringList& pendingFiles() const { return pendingFiles_; }
    const QStringList& pendingFileNames() const { return pendingFileNames_; }
    const QStringList& pendingTexts() const { return pendingTexts_; }
    const QStringList& pendingTextNames() const { return pendingTextNames_; }

    // The stop button while any message streams, else the send button.
    void followMessages();
    void applyTheme();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void rebuildPending();
    void clearPending();
    void notify(const QString& text);
    // Adds what the attachment reading made of a picked file, or says it could not be read.
    void addPickedFile(const QByteArray& bytes, const QString& name);
    QCoro::Task<std::optional<QImage>> takePhoto();

    platform::state::ProviderContainer& providers_;
    std::function<void()> onSent_;
    std::function<void(const QString&)> notify_;
    QStringList pendingImages_;
    QStringList pendingImageNames_;
    QStringList pendingFiles_;
    QStringList pendingFileNames_;
    QStringList pendingTexts_;
    QStringList pendingTextNames_;

    QWidget* fileChips_ = nullptr;
    QWidget* imagePanel_ = nullptr;
    QLabel* imageCount_ = nullptr;
    QWidget* imageRow_ = nullptr;
    QWidget* divider_ = nullptr;
    QToolButton* attach_ = nullptr;
    QPlainTextEdit* field_ = nullptr;
    QToolButton* sendOrStop_ = nullptr;
    bool showsStop_ = false;
};

} // namespace zv
