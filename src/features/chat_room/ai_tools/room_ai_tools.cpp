#include "features/chat_room/ai_tools/room_ai_tools.h"

#include "core/ai/ai_summary_history_service.h"
#include "core/ai/smart_reply_notifier.h"
#include "features/chat_media/media_ai_consent_modal.h"
#include "features/chat_room/ai_tools/ai_tools_glyphs.h"
#include "features/chat_room/ai_tools/room_ai_logic.h"
#include "features/chat_room/ai_tools/room_ai_views.h"
#include "shared/widgets/snack_bar_overlay.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zv {

RoomAiTools::RoomAiTools(Context context, QObject* parent)
    : QObject(parent)
    , context_(std::move(context))
    , screen_(context_.screen)
    , smartReplies_(SmartReplyNotifier::create(context_.roomId ? context_.roomId() : QString()))
{
}

RoomAiTools::~RoomAiTools() = default;

void RoomAiTools::roomChanged()
{
    smartReplies_ = SmartReplyNotifier::create(context_.roomId());
    emit smartRepliesReplaced(smartReplies_.get());
}

AIConfig RoomAiTools::readConfig() const
{
    if (context_.config)
        return context_.config();
    return AIConfigService::instance().currentConfig();
}

bool RoomAiTools::stillOn(const QString& roomId) const
{
    return screen_ && context_.roomId() == roomId;
}

void RoomAiTools::showSnack(const QString& text, int durationMs)
{
    if (screen_)
        SnackBarOverlay::show(screen_, text, durationMs);
}

void RoomAiTools::showAiToolsBottomSheet()
{
    if (!screen_)
        return;
    QPointer<RoomAiTools> self(this);
    AiToolsSheet::show(screen_, [self](int row) {
        if (!self)
            return;
        switch (row) {
        case 0:
            self->aiSummarizeChat();
            break;
        case 1:
            self->aiRewriteMessage();
            break;
        case 2:
            self->aiTranslateInput();
            break;
        case 3:
            self->aiGenerateSmartReplies();
            break;
        case 4:
            self->aiAskInline();
            break;
        default:
            self->context_.pushRoute(u"/ai"_s);
            break;
        }
    });
}

QCoro::Task<std::optional<AIConfig>> RoomAiTools::readyConfig()
{
    AIConfig config = readConfig();
    bool ready = co_await checkAiConfig(config);
    if (!ready)
        co_return std::nullopt;
    co_return config;
}

std::function<void(const QString&)> RoomAiTools::copiedNote()
{
    QPointer<RoomAiTools> self(this);
    return [self](const QString& note) {
        if (self)
            self->showSnack(note, 3000);
    };
}

QCoro::Task<bool> RoomAiTools::checkAiConfig(AIConfig config)
{
    if (roomai::toolsMayRun(config))
        co_return true;
    QPointer<RoomAiTools> self(this);
    bool configure = co_await showAiSetupDialog(screen_);
    if (configure && self)
        self->context_.pushRoute(u"/ai/config"_s);
    co_return false;
}

QCoro::Task<bool> RoomAiTools::ensureAiRoomConsent()
{
    QString roomId = context_.roomId();
    bool encrypted = context_.isEncrypted();
    if (context_.ensureConsent) {
        bool allowed = co_await context_.ensureConsent(screen_, encrypted, roomId);
        co_return allowed;
    }
    bool allowed = co_await AiRoomConsentGate::ensure(screen_, encrypted, roomId);
    co_return allowed;
}

QCoro::Task<std::optional<AIConfig>> RoomAiTools::roomContentConfig(AIConfig config, QString roomId,
                                                                     QString errorTitle)
{
    QPointer<RoomAiTools> self(this);
    bool allowed = co_await ensureAiRoomConsent();
    if (!allowed || !self || !stillOn(roomId))
        co_return std::nullopt;
    co_return configForRoomContent(config, errorTitle);
}

std::optional<AIConfig> RoomAiTools::configForRoomContent(const AIConfig& config, const QString& errorTitle)
{
    if (!context_.isEncrypted())
        return config;
    QString refusal;
    std::optional<AIConfig> only = config.forEncryptedContent(&refusal);
    if (!only)
        showSnack(errorTitle + u": "_s + refusal);
    return only;
}

QCoro::Task<std::optional<QString>> RoomAiTools::runAiTask(AIConfig config, QString errorTitle, QString waitingText,
                                                           std::vector<DirectAIMessage> messages)
{
    QPointer<RoomAiTools> self(this);
    const int generation = ++aiTaskGeneration_;
    fallbackNote_.reset();
    QPointer<AiLoadingDialog> waiting = new AiLoadingDialog(screen_, waitingText, [self] {
        if (self)
            ++self->aiTaskGeneration_;
    });
    waiting->open();
    // The screen may go while the request runs: its waiting dialog goes with it.
    QObject::connect(screen_.data(), &QObject::destroyed, waiting.data(), [waiting] {
        if (waiting)
            waiting->done(QDialog::Rejected);
    });

    auto note = std::make_shared<std::optional<QString>>();
    auto onFallback = [note](const AIConfig& requested, const AIConfig& answered) {
        *note = requested.displayName() + u" không phản hồi — đã trả lời bằng "_s + answered.displayName() + u"."_s;
    };
    std::exception_ptr failure;
    QString answer;
    try {
        answer = co_await DirectAIClient::instance().chat(config, messages, onFallback);
    } catch (...) {
        failure = std::current_exception();
    }
    // Closed before anything else: after a cancel it is already gone, and a dropped outcome leaves none behind.
    if (waiting)
        waiting->done(QDialog::Accepted);
    if (!self || !self->screen_ || self->aiTaskGeneration_ != generation)
        co_return std::nullopt;
    if (failure) {
        showSnack(errorTitle + u": "_s + DirectAIClient::formatErrorFor(failure));
        co_return std::nullopt;
    }
    fallbackNote_ = *note;
    if (fallbackNote_)
        showSnack(u"↪ "_s + *fallbackNote_);
    co_return answer;
}

QCoro::Task<std::optional<RoomAiTools::Conversation>> RoomAiTools::prepareConversation(QString emptyText, int count,
                                                                                       QString errorTitle)
{
    QPointer<RoomAiTools> self(this);
    std::optional<AIConfig> config = co_await readyConfig();
    if (!config || !self || !screen_)
        co_return std::nullopt;
    QString roomId = context_.roomId();
    std::vector<TimelineMessage> messages = context_.messages();
    if (roomai::countedMessages(messages).empty()) {
        showSnack(emptyText);
        co_return std::nullopt;
    }
    std::optional<AIConfig> sendable = co_await roomContentConfig(*config, roomId, errorTitle);
    if (!sendable || !self)
        co_return std::nullopt;
    co_return Conversation{*sendable, roomId, roomai::transcript(messages, count)};
}

QCoro::Task<void> RoomAiTools::aiSummarizeChat()
{
    QPointer<RoomAiTools> self(this);
    std::optional<Conversation> conversation = co_await prepareConversation(
        u"Chưa có đủ tin nhắn văn bản để tóm tắt."_s, 25, u"Lỗi tóm tắt AI"_s);
    if (!conversation || !self)
        co_return;
    QString roomId = conversation->roomId;
    roomai::Transcript lines = conversation->transcript;
    QString chatName = context_.chatName();
    QString userId = context_.userId();
    std::optional<QString> answer = co_await runAiTask(conversation->config, u"Lỗi tóm tắt AI"_s,
        u"Đang tóm tắt cuộc trò chuyện..."_s, roomai::request(roomai::summaryPrompt(lines.text)));
    if (!answer)
        co_return;
    // Recorded even when the screen has gone meanwhile; nobody waits for it.
    AISummaryHistoryService::instance().add(*answer, lines.lines, roomId, chatName, userId);
    if (!self || !stillOn(roomId))
        co_return;
    QString summary = *answer;
    showAiResultDialog(screen_, summary, u"📝 Tóm tắt cuộc trò chuyện"_s,
        [self, summary] {
            if (self)
                self->context_.setComposerText(u"📌 [Tóm tắt AI]:\n"_s + summary);
        },
        copiedNote());
}

QCoro::Task<std::optional<RoomAiTools::ComposerInput>> RoomAiTools::composerInput(QString blankText)
{
    QPointer<RoomAiTools> self(this);
    std::optional<AIConfig> config = co_await readyConfig();
    if (!config || !self || !screen_)
        co_return std::nullopt;
    QString text = context_.composerText().trimmed();
    if (text.isEmpty()) {
        showSnack(blankText);
        co_return std::nullopt;
    }
    co_return ComposerInput{std::move(*config), std::move(text)};
}

QCoro::Task<void> RoomAiTools::aiRewriteMessage()
{
    QPointer<RoomAiTools> self(this);
    std::optional<ComposerInput> input = co_await composerInput(u"Vui lòng nhập nội dung tin nhắn trước khi viết lại."_s);
    if (!input || !self)
        co_return;
    QString roomId = context_.roomId();
    std::optional<QString> answer = co_await runAiTask(input->config, u"Lỗi viết lại"_s,
        u"AI đang trau chuốt câu từ..."_s, roomai::request(roomai::rewritePrompt(input->text)));
    if (!answer || !self || !stillOn(roomId))
        co_return;
    context_.setComposerText(answer->trimmed());
    showSnack(u"✨ Đã trau chuốt tin nhắn thành công!"_s);
}

QCoro::Task<void> RoomAiTools::aiTranslateInput(std::optional<QString> targetLang)
{
    QPointer<RoomAiTools> self(this);
    std::optional<ComposerInput> input = co_await composerInput(u"Vui lòng nhập tin nhắn cần dịch."_s);
    if (!input || !self)
        co_return;
    QString roomId = context_.roomId();
    std::optional<QString> language = targetLang;
    if (!language) {
        std::optional<QString> picked = co_await pickAiLanguage(screen_, u"Dịch tin đang soạn sang:"_s);
        language = picked;
    }
    if (!language || !self || !stillOn(roomId))
        co_return;
    QString name = *language;
    std::optional<QString> answer = co_await runAiTask(input->config, u"Lỗi dịch"_s,
        u"Đang dịch sang "_s + name + u"..."_s, roomai::request(roomai::composerTranslationPrompt(name, input->text)));
    if (!answer || !self || !stillOn(roomId))
        co_return;
    context_.setComposerText(answer->trimmed());
}

QCoro::Task<void> RoomAiTools::aiGenerateSmartReplies()
{
    QPointer<RoomAiTools> self(this);
    std::optional<Conversation> conversation = co_await prepareConversation(u"Chưa có tin nhắn nào để gợi ý."_s, 8,
        u"Lỗi gợi ý"_s);
    if (!conversation || !self)
        co_return;
    QString roomId = conversation->roomId;
    std::optional<QString> answer = co_await runAiTask(conversation->config, u"Lỗi gợi ý"_s,
        u"AI đang gợi ý câu trả lời..."_s, roomai::request(roomai::suggestionsPrompt(conversation->transcript.text)));
    if (!answer || !self || !stillOn(roomId))
        co_return;
    QStringList suggestions = roomai::parseSuggestions(*answer);
    if (suggestions.isEmpty()) {
        showSnack(QString::fromUtf8(SmartReplyNotifier::kNoSuggestionText));
        co_return;
    }
    AiSuggestionsSheet::show(screen_, suggestions, [self](const QString& suggestion) {
        if (self)
            self->context_.setComposerText(suggestion);
    });
}

QCoro::Task<void> RoomAiTools::aiAskInline()
{
    QPointer<RoomAiTools> self(this);
    std::optional<AIConfig> config = co_await readyConfig();
    if (!config || !self || !screen_)
        co_return;
    QString roomId = context_.roomId();
    std::optional<QString> question = co_await askAiQuestion(screen_);
    if (!question || !self || !stillOn(roomId))
        co_return;
    std::optional<QString> answer = co_await runAiTask(*config, u"Lỗi AI"_s, u"AI đang tìm câu trả lời..."_s,
        roomai::request(*question));
    if (!answer || !self || !stillOn(roomId))
        co_return;
    QString reply = *answer;
    showAiResultDialog(screen_, reply, u"🤖 Phản hồi từ Vanu AI"_s,
        [self, reply] {
            if (self)
                self->context_.setComposerText(reply);
        },
        copiedNote());
}

QCoro::Task<void> RoomAiTools::aiExplainMessage(TimelineMessage message)
{
    QPointer<RoomAiTools> self(this);
    std::optional<AIConfig> config = co_await readyConfig();
    if (!config || !self || !screen_)
        co_return;
    QString roomId = context_.roomId();
    std::optional<AIConfig> sendable = co_await roomContentConfig(*config, roomId, u"Lỗi giải thích"_s);
    if (!sendable || !self)
        co_return;
    std::optional<QString> answer = co_await runAiTask(*sendable, u"Lỗi giải thích"_s,
        u"AI đang phân tích tin nhắn..."_s, roomai::request(roomai::explanationPrompt(message.body)));
    if (!answer || !self || !stillOn(roomId))
        co_return;
    showAiResultDialog(screen_, *answer, u"📖 Giải thích nội dung"_s, {}, copiedNote());
}

QCoro::Task<void> RoomAiTools::aiTranslateMessage(TimelineMessage message)
{
    QPointer<RoomAiTools> self(this);
    std::optional<AIConfig> config = co_await readyConfig();
    if (!config || !self || !screen_)
        co_return;
    QString roomId = context_.roomId();
    std::optional<QString> language = co_await pickAiLanguage(screen_, u"Dịch tin nhắn với AI sang:"_s);
    if (!language || !self || !stillOn(roomId))
        co_return;
    std::optional<AIConfig> sendable = co_await roomContentConfig(*config, roomId, u"Lỗi dịch"_s);
    if (!sendable || !self)
        co_return;
    QString name = *language;
    std::optional<QString> answer = co_await runAiTask(*sendable, u"Lỗi dịch"_s,
        u"AI đang dịch sang "_s + name + u"..."_s, roomai::request(roomai::messageTranslationPrompt(name, message.body)));
    if (!answer || !self || !stillOn(roomId))
        co_return;
    showAiTranslationDialog(screen_, message.body, *answer, name, copiedNote());
}

QCoro::Task<void> RoomAiTools::speakMessage(TimelineMessage message)
{
    QPointer<RoomAiTools> self(this);
    QString text = message.body.trimmed();
    if (text.isEmpty())
        co_return;
    MessageSpeechResult result = co_await MessageSpeechService::instance().speak(text);
    if (!self || !screen_)
        co_return;
    showSpeechSnackBar(text, result);
}

void RoomAiTools::showSpeechSnackBar(const QString& text, MessageSpeechResult result)
{
    if (!screen_)
        return;
    if (result == MessageSpeechResult::failed) {
        showSnack(u"Thiết bị chưa có dịch vụ đọc văn bản. Hãy cài \"Dịch vụ chuyển văn bản thành giọng nói\" trong "
                  u"Cài đặt hệ thống."_s);
        return;
    }
    SnackBar snack;
    snack.text = roomai::speakingText(result == MessageSpeechResult::speakingVietnamese, text);
    snack.actionLabel = u"Dừng"_s;
    snack.action = [] { MessageSpeechService::instance().stop(); };
    SnackBarLook look;
    look.iconGlyph = aiglyph::volumeUp;
    look.maxLines = 2;
    SnackBarOverlay::show(screen_, snack, look);
}

QCoro::Task<void> RoomAiTools::smartReplyAction()
{
    QPointer<RoomAiTools> self(this);
    QString roomId = context_.roomId();
    bool allowed = co_await ensureAiRoomConsent();
    if (!allowed || !self || !stillOn(roomId))
        co_return;
    std::vector<AiMessage> turns = roomai::smartReplyTurns(context_.messages());
    if (turns.empty()) {
        showSnack(u"Chưa có tin nhắn văn bản nào để Vanu AI phân tích và gợi ý."_s, 2000);
        co_return;
    }
    if (smartReplies_)
        smartReplies_->generateSuggestions(std::move(turns), context_.isEncrypted());
}

} // namespace zv
