#pragma once

#include "core/ai/ai_text_stream.h"
#include "features/chat_media/media_ai_action.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zv {

class DraggableSheet;
class MediaAiService;
class SnackBarHost;

// What the result sheet analyses: the decrypted file and where it came from.
struct MediaAiResultSheet
{
    MediaAiAction action = MediaAiAction::describeImage;
    QByteArray bytes;
    QString fileName;
    bool roomIsEncrypted = false;
    QString mimeType;
    QString roomId;
    std::optional<QString> question;

    // Opens the sheet (75 % of the window's height) over the window of `context` and starts the analysis at
    // once; the sheet deletes itself when closed.
    DraggableSheet* open(QWidget* context, MediaAiService& service) const;
    // Opens the sheet and completes when it has closed.
    QCoro::Task<void> show(QWidget* context, MediaAiService& service) const;
};

// The content of an open result sheet: the answer while it streams in, a thin progress bar while loading, the
// error of a failed request (the answer received before it stays), "Sao chép" and "Đóng". Closing the sheet
// stops listening, which cancels the request; nothing is retried.
class MediaAiResultView : public QWidget
{
    Q_OBJECT

public:
    MediaAiResultView(const MediaAiResultSheet& sheet, QWidget* parent = nullptr);
    ~MediaAiResultView() override;

    // Listens to `stream` (once).
    void startAiAnalysis(AiTextStreamPtr stream);
    // Stops listening; later chunks change nothing.
    void stopListening();

    QString answer() const { return answer_; }
    bool isLoading() const { return loading_; }
    std::optional<QString> errorText() const { return error_; }

signals:
    void closeRequested();

private:
    void refresh();
    void copyToClipboard();

    QString answer_;
    bool loading_ = true;
    std::optional<QString> error_;
    AiTextStreamPtr stream_;

    QProgressBar* progress_ = nullptr;
    QWidget* errorBox_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QLabel* answerLabel_ = nullptr;
    QWidget* waiting_ = nullptr;
    QPushButton* copy_ = nullptr;
};

} // namespace zv
