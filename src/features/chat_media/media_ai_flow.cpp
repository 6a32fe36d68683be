#include "features/chat_media/media_ai_flow.h"

#include "core/media/media_mime_resolver.h"
#include "core/media_saver/media_saver.h"
#include "features/chat_media/media_ai_action_sheet.h"
#include "features/chat_media/media_ai_consent_modal.h"
#include "features/chat_media/media_ai_consent_store.h"
#include "features/chat_media/media_ai_question_dialog.h"
#include "features/chat_media/media_ai_result_sheet.h"
#include "features/chat_media/media_ai_service.h"
#include "shared/widgets/snack_bar_overlay.h"

#include <QDebug>
#include <QFile>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

bool onScreen(const QPointer<QWidget>& view)
{
    return view && view->isVisible();
}

} // namespace

std::optional<QByteArray> MediaAiFlow::bytesOf(const MediaDownloadResult& prepared)
{
    if (!prepared.isSuccess)
        return std::nullopt;
    if (prepared.hasBytes())
        return *prepared.bytes;
    if (!prepared.hasFile())
        return std::nullopt;
    QFile file(*prepared.path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << u"[MediaAiFlow] Error reading local decrypted file: "_s + file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

QCoro::Task<void> MediaAiFlow::startFlow(QWidget* context, QString eventId, QString fileName, bool roomIsEncrypted,
                                         QString roomId, std::optional<QString> mimeType,
                                         std::optional<QString> mediaAddress, Dependencies dependencies)
{
    QPointer<QWidget> view = context;
    MediaAiConsentStore& consent = dependencies.consent ? *dependencies.consent : MediaAiConsentStore::instance();
    MediaSaver& saver = dependencies.saver ? *dependencies.saver : MediaSaver::instance();
    MediaAiService& service = dependencies.service ? *dependencies.service : MediaAiService::instance();

    if (roomIsEncrypted && consent.getPersistentStatus(roomId) != MediaAiConsentStatus::alwaysForRoom
        && !consent.hasConsent(true, roomId)) {
        if (!onScreen(view))
            co_return;
        auto asking = MediaAiConsentModal::show(view);
        const std::optional<MediaAiConsentChoice> choice = co_await std::move(asking);
        if (!choice || *choice == MediaAiConsentChoice::cancel)
            co_return;
        consent.recordConsent(*choice, roomId);
    }

    if (!onScreen(view))
        co_return;
    const QString resolvedMime = MediaMimeResolver::resolve(fileName, mimeType);

    auto choosing = MediaAiActionSheet::show(view, fileName);
    const std::optional<MediaAiAction> action = co_await std::move(choosing);
    if (!action || !onScreen(view))
        co_return;

    std::optional<QString> question;
    if (*action == MediaAiAction::askQuestion) {
        auto asking = MediaAiQuestionDialog::ask(view);
        question = co_await std::move(asking);
        if (!question || !onScreen(view))
            co_return;
    }

    SnackBarOverlay::show(view->window(), u"Đang tải và giải mã tệp cho AI..."_s, 2000);
    std::optional<QByteArray> bytes;
    if (mediaAddress) {
        auto fetching = saver.fetchHomeserverMedia(*mediaAddress);
        bytes = co_await std::move(fetching);
    } else {
        auto preparing = saver.prepareDecryptedFileForShare(eventId, fileName, roomId, std::nullopt, resolvedMime);
        const MediaDownloadResult prepared = co_await std::move(preparing);
        bytes = bytesOf(prepared);
        // The decrypted copy was only needed to hand the bytes over: it does not stay on disk.
        if (prepared.hasFile())
            saver.removeSharedFile(*prepared.path);
    }

    if (!onScreen(view))
        co_return;
    if (!bytes || bytes->isEmpty()) {
        SnackBarOverlay::show(view->window(), u"Không thể giải mã nội dung tệp để gửi tới AI."_s, 4000);
        co_return;
    }

    MediaAiResultSheet sheet;
    sheet.action = *action;
    sheet.bytes = std::move(*bytes);
    sheet.fileName = fileName;
    sheet.roomIsEncrypted = roomIsEncrypted;
    sheet.mimeType = resolvedMime;
    sheet.roomId = roomId;
    sheet.question = question;
    co_await sheet.show(view, service);
}

} // namespace zv
