#pragma once

#include "core/matrix/voice/voice_message_info.h"
#include "platform/state/provider_container.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace zv {

namespace platform::router {
class Router;
}

class VoiceMessageService;
class VoiceRecorderSheet;

// A dimmed page holding the voice recorder in a rounded box; the finished recording goes to the page's room as
// a voice message. A failed send keeps the page and the recording, tells the user why, and Send tries again with
// the same file name. The page closes when the recorder does (sent or cancelled).
class VoiceMessageScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxBoxWidth = 480;

    // `service` is the process-wide voice message service unless given.
    VoiceMessageScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                       QString chatId, VoiceMessageService* service = nullptr, QWidget* parent = nullptr);

    // The file name a recording is sent under: its recording time in milliseconds since the epoch.
    static QString fileNameFor(const VoiceMessageInfo& recording);

    // Sends one finished recording to the room; throws the send's failure after showing it.
    QCoro::Task<void> sendRecording(VoiceMessageInfo recording);

    const QString& chatId() const { return chatId_; }
    VoiceRecorderSheet* recorder() const { return sheet_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    QString chatId_;
    VoiceRecorderSheet* sheet_ = nullptr;
};

} // namespace zv
