#include "features/room_tools/voice_message_screen.h"

#include "core/matrix/providers/room_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/theme/app_colors.h"
#include "features/voice_views/voice_recorder_sheet.h"
#include "platform/router/router_back.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

VoiceMessageScreen::VoiceMessageScreen(platform::state::ProviderContainer& providers,
                                       platform::router::Router* router, QString chatId,
                                       VoiceMessageService* service, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , chatId_(std::move(chatId))
{
    setObjectName(u"VoiceMessageScreen"_s);
    const AppThemeData theme = WidgetTheme::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* box = new QFrame(this);
    box->setObjectName(u"voiceMessageBox"_s);
    box->setMaximumWidth(kMaxBoxWidth);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    box->setStyleSheet(u"QFrame#voiceMessageBox { background: %1; border-radius: 28px; }"_s.arg(
        AppColors::surface(theme).name()));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(0, 8, 0, 8);
    QPointer<VoiceMessageScreen> self(this);
    sheet_ = new VoiceRecorderSheet(
        [self](VoiceMessageInfo recording) -> QCoro::Task<void> {
            if (!self)
                throw std::runtime_error("The voice message page is closed");
            co_await self->sendRecording(std::move(recording));
        },
        {}, false, box, service);
    inner->addWidget(sheet_);
    row->addWidget(box, 1);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    connect(sheet_, &VoiceRecorderSheet::finished, this, [this] {
        if (router_)
            platform::router::popOrGo(*router_, u"/chat/"_s + chatId_);
    });
}

QString VoiceMessageScreen::fileNameFor(const VoiceMessageInfo& recording)
{
    return u"voice_%1.m4a"_s.arg(recording.recordedAt.toMSecsSinceEpoch());
}

QCoro::Task<void> VoiceMessageScreen::sendRecording(VoiceMessageInfo recording)
{
    QPointer<VoiceMessageScreen> self(this);
    auto* service = qobject_cast<MatrixRoomServiceImpl*>(providers_.read(matrixRoomServiceProvider));
    try {
        if (!service)
            throw std::runtime_error("Matrix client not initialized");
        co_await service->media().sendAudio(recording.bytes, fileNameFor(recording), u"audio/mp4"_s, chatId_,
                                            recording.durationMs, recording.waveform, true);
    } catch (const std::exception& error) {
        // The recorder keeps the clip for another try; the user learns why this one failed.
        if (self)
            SnackBarOverlay::show(self, u"Lỗi: "_s + QString::fromUtf8(error.what()));
        throw;
    }
}

void VoiceMessageScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.54)));
}

} // namespace zv
