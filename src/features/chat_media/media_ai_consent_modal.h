#pragma once

#include "features/chat_media/media_ai_consent_store.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>

class QLabel;
class QPushButton;

namespace zv {

// The dialog that asks for the user's consent before decrypted content of an encrypted room goes to the AI
// server: "Huỷ", "Chỉ lần này" or "Luôn cho phép trong phòng này". A tap outside does not close it; Escape
// closes it without an answer.
class MediaAiConsentModal : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kTitle = "Xác nhận phân tích AI";

    explicit MediaAiConsentModal(const std::optional<QString>& message = std::nullopt, QWidget* parent = nullptr);

    // The text shown without a message of the caller's.
    static QString defaultMessage();

    // Opens the dialog over `context`; the choice, or none when it was closed some other way.
    static QCoro::Task<std::optional<MediaAiConsentChoice>> show(QWidget* context,
                                                                 std::optional<QString> message = std::nullopt);

    std::optional<MediaAiConsentChoice> choice() const { return choice_; }
    QLabel* messageLabel() const { return message_; }

private:
    void choose(MediaAiConsentChoice choice);

    QLabel* message_ = nullptr;
    std::optional<MediaAiConsentChoice> choice_;
};

// The one-call check the chat room screen runs before its AI features on room messages.
class AiRoomConsentGate
{
public:
    static QString message();

    // True when the feature may go ahead: a room that is not encrypted, an existing consent, or a consent given
    // now in the dialog (and recorded). False when the user cancels or `context` is no longer shown.
    static QCoro::Task<bool> ensure(QWidget* context, bool roomIsEncrypted, QString roomId,
                                    MediaAiConsentStore* store = nullptr);
};

} // namespace zv
