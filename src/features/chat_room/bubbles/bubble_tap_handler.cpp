#include "features/chat_room/bubbles/bubble_tap_handler.h"

#include "features/chat_room/bubbles/bubble_media_embed.h"

#include "core/media_saver/snack_bar_host.h"
#include "features/chat_room/bubbles/bubble_services.h"
#include "features/chat_room/bubbles/message_bubble_rules.h"
#include "shared/widgets/shared_widget_services.h"

#include <QDebug>

#include <chrono>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Detached work whose failures are logged, never thrown at the event loop.
QCoro::Task<void> guarded(QCoro::Task<void> work)
{
    try {
        co_await std::move(work);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [ChatDetail] key request failed: "_s + QString::fromUtf8(error.what());
    }
}

QString keyRequestNote(BubbleServices::KeyRequestOutcome outcome)
{
    if (outcome == BubbleServices::KeyRequestOutcome::requested)
        return u"🔑 Đang kiểm tra kho sao lưu và yêu cầu khoá từ thiết bị khác..."_s;
    return u"⏳ Đã gửi yêu cầu khoá cho tin này. Đang chờ thiết bị khác phản hồi..."_s;
}

bool isWebAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"https"_s || url.scheme() == u"http"_s) && !url.host().isEmpty();
}

} // namespace

BubbleTapHandler::BubbleTapHandler(std::shared_ptr<BubbleServices> services, Callbacks callbacks, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
    , callbacks_(std::move(callbacks))
{
    keyRequestTimer_.setSingleShot(true);
    connect(&keyRequestTimer_, &QTimer::timeout, this, [this] {
        if (services_ && services_->isEventStillUndecrypted(keyRequestRoom_, keyRequestEvent_))
            showSnackBar(u"Chưa có thiết bị nào gửi khoá cho tin này. Hãy mở i-Zentrivo (hoặc Element) trên thiết bị cũ "
                         u"còn đăng nhập để chia sẻ khoá."_s,
                         6000);
    });
}

BubbleTapHandler::~BubbleTapHandler() = default;

void BubbleTapHandler::setMessenger(SnackBarHost* messenger)
{
    messenger_ = messenger;
}

void BubbleTapHandler::activate(const BubbleRow& row, const BubbleHit& hit, QWidget* context)
{
    const TimelineMessage& message = row.message;
    const auto call = [](const auto& callback, const auto& argument) {
        if (callback)
            callback(argument);
    };
    switch (hit.action) {
    case BubbleAction::none:
        return;
    case BubbleAction::media:
        for (BubbleMediaEmbed* embed : BubbleMediaEmbeds::all())
            embed->activate(context, row.roomId, message, hit);
        return;
    case BubbleAction::select:
        call(callbacks_.toggleSelection, message.eventId);
        return;
    case BubbleAction::replyQuote:
        if (!hit.payload.isEmpty())
            call(callbacks_.jumpToMessage, hit.payload);
        return;
    case BubbleAction::receipts:
        call(callbacks_.openReadReceipts, message);
        return;
    case BubbleAction::fileDownload:
        if (services_ && !hit.payload.isEmpty())
            services_->downloadAndSave(message.eventId, fileNameOf(message), hit.payload, row.roomId, messenger_);
        return;
    case BubbleAction::forwardedFileDownload:
        if (const auto forwarded = forwardedFileOf(message))
            services_->downloadAndSave(message.eventId, forwarded->second, forwarded->first, row.roomId, messenger_);
        return;
    case BubbleAction::fileAskAi:
        if (services_ && !message.eventId.isEmpty())
            services_->askAiAboutFile(context, message.eventId, fileNameOf(message), row.roomId, std::nullopt);
        return;
    case BubbleAction::forwardedFileAskAi:
        if (const auto forwarded = forwardedFileOf(message); forwarded && !message.eventId.isEmpty())
            services_->askAiAboutFile(context, message.eventId, forwarded->second, row.roomId, forwarded->first);
        return;
    case BubbleAction::link:
        SharedWidgetServices::openLink(context, hit.payload, row.roomId);
        return;
    case BubbleAction::mentionPill:
        if (const auto actions = SharedWidgetServices::mentionActions())
            actions->openUserProfile(context, hit.payload, row.roomId);
        return;
    case BubbleAction::foldToggle:
        call(callbacks_.toggleExpanded, message.eventId);
        return;
    case BubbleAction::location:
        // The card's link is a web address by construction; anything else is never launched.
        if (isWebAddress(hit.payload))
            SharedWidgetServices::openLink(context, hit.payload, row.roomId);
        return;
    case BubbleAction::keyRequest:
        guarded(requestKey(row.roomId, message.eventId));
        return;
    case BubbleAction::retry:
        call(callbacks_.retry, message);
        return;
    case BubbleAction::senderAvatar:
        call(callbacks_.openSenderProfile, message);
        return;
    case BubbleAction::thread:
        call(callbacks_.openThread, message);
        return;
    case BubbleAction::voice:
        // The message list puts a live player over the row.
        return;
    case BubbleAction::reaction:
    case BubbleAction::quickReaction:
        if (callbacks_.react)
            callbacks_.react(message, hit);
        return;
    case BubbleAction::createTask:
        call(callbacks_.createTask, message);
        return;
    }
}

QString BubbleTapHandler::fileNameOf(const TimelineMessage& message)
{
    return message.filename && !message.filename->isEmpty() ? *message.filename : message.body;
}

std::optional<std::pair<QString, QString>> BubbleTapHandler::forwardedFileOf(const TimelineMessage& message) const
{
    if (!services_)
        return std::nullopt;
    const ForwardedFile file = MessageBubbleRules::parseForwardedFile(message.body);
    // Only the signed-in homeserver's own media is read; any other link is no link.
    const auto mxc = MessageBubbleRules::forwardedFileMxc(
        file, [this](const QUrl& url) { return services_->homeserverMediaMxc(url); });
    if (!mxc)
        return std::nullopt;
    return std::pair{*mxc, MessageBubbleRules::forwardedFileSaveName(file)};
}

QCoro::Task<void> BubbleTapHandler::requestKey(QString roomId, QString eventId)
{
    QPointer<BubbleTapHandler> self(this);
    std::shared_ptr<BubbleServices> services = services_;
    if (!services)
        co_return;
    auto asking = services->requestKeyForMessage(roomId, eventId);
    const BubbleServices::KeyRequestOutcome outcome = co_await std::move(asking);
    if (outcome == BubbleServices::KeyRequestOutcome::unavailable)
        co_return;
    const bool requested = outcome == BubbleServices::KeyRequestOutcome::requested;
    if (requested && services->claimManualRoomBackupRetry(roomId))
        services->attemptDecryptionRetry(roomId);
    if (!self)
        co_return;
    showSnackBar(keyRequestNote(outcome), 2000);
    if (requested) {
        keyRequestRoom_ = roomId;
        keyRequestEvent_ = eventId;
        keyRequestTimer_.start(followUp_);
    }
}

SnackBarHost* BubbleTapHandler::messenger() const
{
    return messenger_;
}

void BubbleTapHandler::showSnackBar(const QString& text, int milliseconds)
{
    if (!messenger_)
        return;
    SnackBar bar;
    bar.text = text;
    bar.duration = std::chrono::milliseconds(milliseconds);
    messenger_->show(bar);
}

} // namespace zv
