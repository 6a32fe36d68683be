#include "core/ai/smart_reply_notifier.h"
#include "features/chat_room/ai_tools/room_ai_tools.h"
#include "features/chat_room/ai_tools/room_ai_views.h"
#include "features/chat_room/ai_tools/smart_reply_strip.h"
#include "shared/widgets/ai_markdown_message.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"
#include "tests/features/chat_room/ai_tools/ai_tools_fakes.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

const QString kRoom = u"!ke-hoach:example.org"_s;

// A suggestions holder the light bulb fills: it records what it was asked.
class RecordingSmartReplies final : public SmartReplyNotifier
{
public:
    using SmartReplyNotifier::SmartReplyNotifier;
    void generateSuggestions(std::vector<AiMessage> messages, bool encryptedContent) override
    {
        asked = std::move(messages);
        askedEncrypted = encryptedContent;
        SmartReplyState state;
        state.suggestions = {u"Dạ vâng"_s, u"Để em xem"_s};
        setState(state);
    }
    std::vector<AiMessage> asked;
    bool askedEncrypted = false;
};

class RoomAiToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        client->log = &events;
        DirectAIClient::setInstance(client);
        AISummaryHistoryService::setInstance(summaries);
        MessageSpeechService::setInstance(speech);
        config = AIConfig::fromJson(nlohmann::json{{"provider", "gemini"}, {"model", "gemini-3.8-flash"}, {"apiKey", "k"},
                           {"enableAutoFallback", true}});
        page.resize(820, 720);
        page.show();
        build();
    }

    void TearDown() override
    {
        tools.reset();
        DirectAIClient::setInstance(nullptr);
        AISummaryHistoryService::setInstance(nullptr);
        MessageSpeechService::setInstance(nullptr);
        SmartReplyNotifier::setMaker({});
    }

    void build()
    {
        RoomAiTools::Context context;
        context.screen = &page;
        context.roomId = [this] { return roomId; };
        context.isEncrypted = [this] { return encrypted; };
        context.chatName = [] { return u"Kế hoạch"_s; };
        context.userId = [] { return u"@me:example.org"_s; };
        context.messages = [this] { return messages; };
        context.composerText = [this] { return composer; };
        context.setComposerText = [this](const QString& text) { composer = text; };
        context.pushRoute = [this](const QString& route) { routes.append(route); };
        context.ensureConsent = [this](QWidget*, bool isEncrypted, QString) -> QCoro::Task<bool> {
            QString step = u"no consent needed"_s;
            if (isEncrypted)
                step = u"consent"_s;
            events.append(step);
            co_return consent;
        };
        context.config = [this] { return config; };
        tools = std::make_unique<RoomAiTools>(std::move(context));
    }

    void conversation(int count)
    {
        messages.clear();
        for (int n = count; n >= 1; --n) {
            TimelineMessage message;
            message.eventId = u"$%1"_s.arg(n);
            message.senderName = u"Lan"_s;
            message.body = u"tin %1"_s.arg(n);
            messages.push_back(message);
        }
    }

    template <typename T>
    T* find(const QString& name) const
    {
        return page.findChild<T*>(name);
    }

    QString snack() const
    {
        SnackBarOverlay* overlay = SnackBarOverlay::current(&page);
        return overlay ? overlay->text() : QString();
    }

    bool waitForRequest(std::size_t count = 1)
    {
        return test::waitUntil([&] { return client->calls.size() >= count && client->calls.back().stream; }, 5s);
    }

    void click(const QString& name)
    {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    test::WorkspaceEnvironment env;
    QWidget page;
    std::shared_ptr<test::FakeAiClient> client = std::make_shared<test::FakeAiClient>();
    std::shared_ptr<test::RecordingSummaryStore> summaries = std::make_shared<test::RecordingSummaryStore>();
    std::shared_ptr<test::FixedSpeech> speech = std::make_shared<test::FixedSpeech>();
    AIConfig config;
    QString roomId = kRoom;
    bool encrypted = false;
    bool consent = true;
    QString composer;
    std::vector<TimelineMessage> messages;
    QStringList routes;
    QStringList events;
    std::unique_ptr<RoomAiTools> tools;
};

TEST_F(RoomAiToolsTest, ASummarySendsTheNewest25OldestFirstRecordsItAndInsertsIntoTheComposer)
{
    conversation(40);
    tools->aiSummarizeChat();
    ASSERT_TRUE(waitForRequest());
    ASSERT_EQ(client->calls.front().messages.size(), 1u);
    EXPECT_EQ(client->calls.front().messages.front().role, u"user"_s);
    const QString prompt = client->lastPrompt();
    EXPECT_TRUE(prompt.startsWith(u"Hãy tóm tắt ngắn gọn, mạch lạc cuộc trò chuyện"_s));
    EXPECT_TRUE(prompt.endsWith(u"\nLan: tin 39\nLan: tin 40"_s));
    EXPECT_TRUE(prompt.contains(u":\n\nLan: tin 16\nLan: tin 17\n"_s));
    ASSERT_NE(find<AiLoadingDialog>(u"ai_loading_dialog"_s), nullptr);
    EXPECT_EQ(find<QLabel>(u"ai_loading_text"_s)->text(), u"Đang tóm tắt cuộc trò chuyện..."_s);

    client->answer(u"**Chốt** lịch họp thứ Hai."_s);
    ASSERT_TRUE(test::waitUntil([&] { return find<QDialog>(u"ai_result_dialog"_s) != nullptr; }, 5s));
    ASSERT_EQ(summaries->added.size(), 1u);
    EXPECT_EQ(summaries->added.front().messageCount, 25);
    EXPECT_EQ(summaries->added.front().roomId, kRoom);
    EXPECT_EQ(summaries->added.front().roomName, u"Kế hoạch"_s);
    EXPECT_EQ(summaries->added.front().userId, u"@me:example.org"_s);
    EXPECT_EQ(find<QLabel>(u"ai_result_title"_s)->text(), u"📝 Tóm tắt cuộc trò chuyện"_s);
    EXPECT_EQ(find<AIMarkdownMessage>(u"ai_result_answer"_s)->displayedText(), u"Chốt lịch họp thứ Hai."_s);

    click(u"ai_result_copy"_s);
    EXPECT_EQ(QApplication::clipboard()->text(), u"**Chốt** lịch họp thứ Hai."_s);
    EXPECT_EQ(snack(), u"Đã sao chép vào bộ nhớ tạm"_s);
    click(u"ai_result_insert"_s);
    EXPECT_EQ(composer, u"📌 [Tóm tắt AI]:\n**Chốt** lịch họp thứ Hai."_s);
}

TEST_F(RoomAiToolsTest, NothingToWorkOnIsSaidBeforeAnyConsentOrRequest)
{
    TimelineMessage redacted;
    redacted.body = u"x"_s;
    redacted.isRedacted = true;
    messages = {redacted, TimelineMessage{}};
    encrypted = true;
    tools->aiSummarizeChat();
    EXPECT_TRUE(test::waitUntil([&] { return snack() == u"Chưa có đủ tin nhắn văn bản để tóm tắt."_s; }, 2s));
    tools->aiGenerateSmartReplies();
    EXPECT_TRUE(test::waitUntil([&] { return snack() == u"Chưa có tin nhắn nào để gợi ý."_s; }, 2s));
    tools->aiRewriteMessage();
    EXPECT_TRUE(test::waitUntil([&] { return snack() == u"Vui lòng nhập nội dung tin nhắn trước khi viết lại."_s; }, 2s));
    composer = u"   "_s;
    tools->aiTranslateInput();
    EXPECT_TRUE(test::waitUntil([&] { return snack() == u"Vui lòng nhập tin nhắn cần dịch."_s; }, 2s));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(client->calls.empty());
}

TEST_F(RoomAiToolsTest, AnEncryptedRoomAsksConsentFirstAndSendsToTheConsentedProviderAlone)
{
    conversation(3);
    encrypted = true;
    consent = false;
    tools->aiGenerateSmartReplies();
    ASSERT_TRUE(test::waitUntil([&] { return !events.isEmpty(); }, 2s));
    QCoreApplication::processEvents();
    EXPECT_EQ(events, QStringList{u"consent"_s});
    EXPECT_TRUE(client->calls.empty()) << "refused consent sends nothing";

    consent = true;
    events.clear();
    tools->aiGenerateSmartReplies();
    ASSERT_TRUE(waitForRequest());
    EXPECT_EQ(events, (QStringList{u"consent"_s, u"request"_s}));
    EXPECT_FALSE(client->calls.back().config.enableAutoFallback);
    EXPECT_TRUE(client->calls.back().config.backups.empty());
    EXPECT_TRUE(client->calls.back().config.primaryOnly);
    EXPECT_TRUE(client->lastPrompt().endsWith(u"không đánh số thứ tự:\n\nLan: tin 1\nLan: tin 2\nLan: tin 3"_s));
    client->answer(u"1. Dạ vâng\n2) \"Em gửi ngay\""_s);
    ASSERT_TRUE(test::waitUntil([&] { return find<AiSuggestionsSheet>(u"ai_suggestions_content"_s) != nullptr; }, 5s));
    click(u"ai_suggestion_row_2"_s);
    EXPECT_EQ(composer, u"Em gửi ngay"_s);

    // A plain-http endpoint elsewhere never receives the room's messages.
    config = AIConfig::fromJson(nlohmann::json{{"provider", "custom"}, {"baseUrl", "http://ai.example.org/v1"}, {"model", "m"}});
    const std::size_t before = client->calls.size();
    tools->aiSummarizeChat();
    ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith(u"Lỗi tóm tắt AI: "_s); }, 2s));
    EXPECT_EQ(client->calls.size(), before);

    // Text the user typed is not room content: it goes as configured, fallback included.
    composer = u"  chào anh  "_s;
    events.clear();
    tools->aiRewriteMessage();
    ASSERT_TRUE(waitForRequest(before + 1));
    EXPECT_EQ(events, QStringList{u"request"_s});
    EXPECT_TRUE(client->lastPrompt().endsWith(u"không giải thích thêm:\n\nchào anh"_s));
}

TEST_F(RoomAiToolsTest, AnUnencryptedRoomNeedsNoConsentAndAnswersGoToTheirViews)
{
    TimelineMessage message;
    message.body = u"Họp lúc 9h"_s;
    tools->aiExplainMessage(message);
    ASSERT_TRUE(waitForRequest());
    EXPECT_EQ(events, (QStringList{u"no consent needed"_s, u"request"_s}));
    EXPECT_EQ(client->lastPrompt(), u"Hãy giải thích và tóm tắt ngắn gọn, dễ hiểu nội dung tin nhắn sau đây bằng tiếng "
                                    u"Việt:\n\nHọp lúc 9h"_s);
    client->answer(u"Cuộc họp bắt đầu 9 giờ."_s);
    ASSERT_TRUE(test::waitUntil([&] { return find<QDialog>(u"ai_result_dialog"_s) != nullptr; }, 5s));
    EXPECT_EQ(find<QAbstractButton>(u"ai_result_insert"_s), nullptr) << "an explanation has no insert action";
    click(u"ai_result_close"_s);

    // Translation: the language is chosen first, then the consent.
    events.clear();
    tools->aiTranslateMessage(message);
    ASSERT_TRUE(test::waitUntil([&] { return find<QDialog>(u"ai_language_picker"_s) != nullptr; }, 2s));
    EXPECT_TRUE(events.isEmpty());
    click(u"ai_language_en"_s);
    ASSERT_TRUE(waitForRequest(2));
    EXPECT_EQ(client->lastPrompt(), u"Dịch đoạn văn sau sang English, giữ nguyên phong cách ngữ cảnh tự nhiên, chỉ trả về "
                                    u"nội dung đã dịch:\n\nHọp lúc 9h"_s);
    EXPECT_EQ(find<QLabel>(u"ai_loading_text"_s)->text(), u"AI đang dịch sang English..."_s);
    client->answer(u"Meeting at 9."_s);
    ASSERT_TRUE(test::waitUntil([&] { return find<QDialog>(u"ai_translation_dialog"_s) != nullptr; }, 5s));
    EXPECT_EQ(find<QLabel>(u"ai_translation_title"_s)->text(), u"Bản dịch (English)"_s);
    click(u"ai_translation_copy"_s);
    EXPECT_EQ(QApplication::clipboard()->text(), u"Meeting at 9."_s);
    EXPECT_EQ(snack(), u"Đã sao chép bản dịch!"_s);
}

TEST_F(RoomAiToolsTest, CancelClosesAtOnceAndTheLateAnswerOrErrorShowsNothing)
{
    composer = u"chào"_s;
    for (bool failLate : {false, true}) {
        const std::size_t before = client->calls.size();
        tools->aiRewriteMessage();
        ASSERT_TRUE(waitForRequest(before + 1));
        const int generation = tools->aiTaskGeneration();
        QPointer<QDialog> waiting = find<QDialog>(u"ai_loading_dialog"_s);
        ASSERT_TRUE(waiting);
        click(u"ai_loading_cancel_button"_s);
        EXPECT_TRUE(test::waitUntilDeleted(waiting, 2s));
        EXPECT_EQ(tools->aiTaskGeneration(), generation + 1);
        if (failLate)
            client->fail(u"boom"_s);
        else
            client->answer(u"Xin chào anh"_s);
        QTest::qWait(50);
        EXPECT_EQ(composer, u"chào"_s);
        EXPECT_EQ(snack(), QString());
    }
}

TEST_F(RoomAiToolsTest, AScreenClosedDuringARequestTakesItsWaitingDialogAndDropsTheAnswer)
{
    // The screen is a pane of the window the dialogs belong to.
    QPointer<QWidget> pane = new QWidget(&page);
    RoomAiTools::Context context;
    context.screen = pane;
    context.roomId = [] { return kRoom; };
    context.composerText = [] { return u"chào"_s; };
    context.setComposerText = [this](const QString& text) { composer = text; };
    context.config = [this] { return config; };
    RoomAiTools paneTools(std::move(context));
    paneTools.aiRewriteMessage();
    ASSERT_TRUE(waitForRequest());
    QPointer<QDialog> waiting = find<QDialog>(u"ai_loading_dialog"_s);
    ASSERT_TRUE(waiting);
    delete pane;
    EXPECT_TRUE(test::waitUntilDeleted(waiting, 2s));
    client->answer(u"Kính chào anh."_s);
    QTest::qWait(30);
    EXPECT_EQ(composer, QString());
    EXPECT_EQ(snack(), QString());
}

TEST_F(RoomAiToolsTest, FailuresAndFallbacksAreToldInSnackBars)
{
    composer = u"  chào anh  "_s;
    tools->aiRewriteMessage();
    ASSERT_TRUE(waitForRequest());
    client->fail(u"Exception: hết hạn mức"_s);
    ASSERT_TRUE(test::waitUntil([&] { return snack() == u"Lỗi viết lại: hết hạn mức"_s; }, 2s));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(find<QDialog>(u"ai_loading_dialog"_s), nullptr);
    EXPECT_EQ(composer, u"  chào anh  "_s);

    tools->aiRewriteMessage();
    ASSERT_TRUE(waitForRequest(2));
    AIConfig answered;
    answered = AIConfig::fromJson(nlohmann::json{{"provider", "system"}});
    client->calls.back().onFallback(config, answered);
    client->answer(u"  Kính chào anh.  "_s);
    ASSERT_TRUE(test::waitUntil([&] { return composer == u"Kính chào anh."_s; }, 2s));
    // The success note replaces the fallback note, which showed first.
    EXPECT_EQ(snack(), u"✨ Đã trau chuốt tin nhắn thành công!"_s);
}

TEST_F(RoomAiToolsTest, TheAnswersViewShowsHtmlAsWrittenAndOnlyOurMarkdownFormatted)
{
    TimelineMessage message;
    message.body = u"Họp lúc 9h"_s;
    tools->aiExplainMessage(message);
    ASSERT_TRUE(waitForRequest());
    client->answer(u"<b>x</b> và **đậm** <a href=\"https://example.org\">liên kết</a>"_s);
    ASSERT_TRUE(test::waitUntil([&] { return find<QDialog>(u"ai_result_dialog"_s) != nullptr; }, 5s));
    auto* answer = find<AIMarkdownMessage>(u"ai_result_answer"_s);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->displayedText(), u"<b>x</b> và đậm <a href=\"https://example.org\">liên kết</a>"_s);
    ASSERT_EQ(answer->view().paragraphRuns(0).size(), 1u);
    EXPECT_EQ(answer->view().paragraphRuns(0).front().kind, AIMarkdownPieceKind::bold);
    click(u"ai_result_close"_s);
}

TEST_F(RoomAiToolsTest, TheFallbackNoteShowsBeforeTheAnswersView)
{
    tools->aiAskInline();
    ASSERT_TRUE(test::waitUntil([&] { return find<QDialog>(u"ai_question_dialog"_s) != nullptr; }, 2s));
    find<QPlainTextEdit>(u"ai_question_field"_s)->setPlainText(u"   "_s);
    click(u"ai_question_ask"_s);
    EXPECT_NE(find<QDialog>(u"ai_question_dialog"_s), nullptr) << "a blank question keeps the dialog";
    find<QPlainTextEdit>(u"ai_question_field"_s)->setPlainText(u"  Thủ đô của Pháp?  "_s);
    click(u"ai_question_ask"_s);
    ASSERT_TRUE(waitForRequest());
    EXPECT_EQ(client->lastPrompt(), u"Thủ đô của Pháp?"_s);
    AIConfig answered;
    answered = AIConfig::fromJson(nlohmann::json{{"provider", "system"}});
    client->calls.back().onFallback(config, answered);
    client->answer(u"Paris."_s);
    ASSERT_TRUE(test::waitUntil([&] { return find<QDialog>(u"ai_result_dialog"_s) != nullptr; }, 2s));
    EXPECT_EQ(snack(), u"↪ Google Gemini không phản hồi — đã trả lời bằng i-Zentrivo AI (Mặc định hệ thống)."_s);
    click(u"ai_result_insert"_s);
    EXPECT_EQ(composer, u"Paris."_s);
}

TEST_F(RoomAiToolsTest, WithoutASetUpProviderTheSetUpDialogLeadsToTheConfiguration)
{
    config = AIConfig::fromJson(nlohmann::json{{"provider", "openai"}, {"model", "gpt-4o-mini"}, {"apiKey", ""}});
    composer = u"chào"_s;
    tools->aiRewriteMessage();
    ASSERT_TRUE(test::waitUntil([&] { return find<QDialog>(u"ai_setup_dialog"_s) != nullptr; }, 2s));
    click(u"ai_setup_configure"_s);
    ASSERT_TRUE(test::waitUntil([&] { return routes == QStringList{u"/ai/config"_s}; }, 2s));
    EXPECT_TRUE(client->calls.empty());

    // A custom endpoint passes as it is.
    config = AIConfig::fromJson(nlohmann::json{{"provider", "custom"}, {"model", ""}, {"apiKey", ""}, {"baseUrl", ""}});
    tools->aiRewriteMessage();
    EXPECT_TRUE(waitForRequest());
}

TEST_F(RoomAiToolsTest, TheToolsSheetRunsItsRowsAndOpensTheAssistant)
{
    tools->showAiToolsBottomSheet();
    QCoreApplication::processEvents();
    ASSERT_NE(find<AiToolsSheet>(u"ai_tools_content"_s), nullptr);
    EXPECT_EQ(find<QLabel>(u"ai_tools_title"_s)->text(), u"Bộ công cụ Vanu AI trong phòng chat"_s);
    // Sized to its rows, it still shows the grab handle to pull it away.
    QWidget* openSheet = page.findChild<DraggableSheet*>(u"ai_tools_sheet"_s);
    ASSERT_NE(openSheet, nullptr);
    EXPECT_TRUE(openSheet->findChild<QWidget*>(u"draggable_sheet_handle"_s)->isVisibleTo(openSheet));
    EXPECT_EQ(find<QAbstractButton>(u"ai_tool_row_4"_s)->text(), u"Gợi ý câu trả lời thông minh"_s);
    click(u"ai_tool_row_6"_s);
    EXPECT_EQ(routes, QStringList{u"/ai"_s});
    QPointer<DraggableSheet> sheet = page.findChild<DraggableSheet*>(u"ai_tools_sheet"_s);
    EXPECT_TRUE(!sheet || sheet->isDismissed());
}

TEST_F(RoomAiToolsTest, ReadingAloudSpeaksOnTheDeviceAndSaysWhatHappened)
{
    TimelineMessage message;
    message.body = u"   "_s;
    tools->speakMessage(message);
    QCoreApplication::processEvents();
    EXPECT_TRUE(speech->spoken.isEmpty());

    message.body = u" Dòng một\nDòng hai "_s;
    tools->speakMessage(message);
    ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }, 2s));
    EXPECT_EQ(speech->spoken, QStringList{u"Dòng một\nDòng hai"_s});
    EXPECT_EQ(snack(), u"Thiết bị chưa có dịch vụ đọc văn bản. Hãy cài \"Dịch vụ chuyển văn bản thành giọng nói\" trong "
                       u"Cài đặt hệ thống."_s);

    speech->result = MessageSpeechResult::speakingDefaultVoice;
    tools->speakMessage(message);
    ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith(u"🔊"_s); }, 2s));
    EXPECT_EQ(snack(), u"🔊 Đang đọc (thiết bị chưa có giọng tiếng Việt): \"Dòng một Dòng hai\""_s);
    SnackBarOverlay* bar = SnackBarOverlay::current(&page);
    EXPECT_TRUE(bar->leadingIcon()->isVisibleTo(bar)) << "the speaker icon leads the text";
    EXPECT_EQ(bar->displayedText(), snack());
    bar->actionButton()->click();
    EXPECT_EQ(speech->stops, 1);

    // A long message shows on two lines at most, cut with an ellipsis; the whole text stays the bar's text.
    message.body = QStringList(40, u"Một câu rất dài để đọc to"_s).join(u' ');
    tools->speakMessage(message);
    ASSERT_TRUE(test::waitUntil([&] { return snack().size() > 500; }, 2s));
    bar = SnackBarOverlay::current(&page);
    const QString shown = bar->displayedText();
    EXPECT_TRUE(shown.endsWith(u"…"_s)) << shown.toStdString();
    EXPECT_LT(shown.size(), snack().size());
    EXPECT_LE(bar->height(), 2 * bar->fontMetrics().lineSpacing() + 60) << "two lines and the bar's margins";
    EXPECT_TRUE(client->calls.empty());
    EXPECT_TRUE(events.isEmpty()) << "reading aloud needs no consent";
}

TEST_F(RoomAiToolsTest, TheLightBulbHandsTheNewestTextsToTheRoomsSuggestions)
{
    SmartReplyNotifier::setMaker([](const QString&, QObject* parent) {
        return std::make_unique<RecordingSmartReplies>(parent);
    });
    build();
    TimelineMessage picture;
    picture.type = MessageType::image;
    picture.body = u"ảnh.jpg"_s;
    messages = {picture};
    tools->smartReplyAction();
    ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }, 2s));
    EXPECT_EQ(snack(), u"Chưa có tin nhắn văn bản nào để Vanu AI phân tích và gợi ý."_s);
    EXPECT_EQ(SnackBarOverlay::current(&page)->duration(), 2000);

    conversation(7);
    messages.front().isMe = true;
    encrypted = true;
    events.clear();
    auto* replies = static_cast<RecordingSmartReplies*>(tools->smartReplies());
    tools->smartReplyAction();
    ASSERT_TRUE(test::waitUntil([&] { return !replies->asked.empty(); }, 2s));
    ASSERT_EQ(replies->asked.size(), 5u);
    EXPECT_EQ(replies->asked.front(), (AiMessage{u"assistant"_s, u"tin 3"_s}));
    EXPECT_EQ(replies->asked.back(), (AiMessage{u"user"_s, u"tin 7"_s}));
    EXPECT_TRUE(replies->askedEncrypted);
    EXPECT_EQ(events.first(), u"consent"_s);

    // The strip shows them; a chip replaces the composer text and clears the strip.
    composer = u"đang gõ dở"_s;
    QString focused;
    SmartReplyStrip strip([&](const QString& text) { composer = text; focused = text; }, &page);
    strip.setNotifier(replies);
    ASSERT_EQ(strip.look(), SmartReplyStrip::Look::chips);
    ASSERT_EQ(strip.chips().size(), 2);
    strip.chips().at(1)->click();
    EXPECT_EQ(composer, u"Để em xem"_s);
    EXPECT_EQ(focused, u"Để em xem"_s);
    EXPECT_EQ(strip.look(), SmartReplyStrip::Look::hidden);
    EXPECT_FALSE(strip.isVisibleTo(&page));

    // Another room: the old suggestions go with the old holder.
    QSignalSpy replaced(tools.get(), &RoomAiTools::smartRepliesReplaced);
    tools->roomChanged();
    EXPECT_EQ(replaced.size(), 1);
    EXPECT_NE(tools->smartReplies(), nullptr);
}

TEST(SmartReplyStandIn, ShowsLoadingThenThatNoSuggestionCameAndCloses)
{
    test::WorkspaceEnvironment env;
    QWidget page;
    std::unique_ptr<SmartReplyNotifier> replies = SmartReplyNotifier::create(kRoom);
    SmartReplyStrip strip([](const QString&) {}, &page);
    strip.setNotifier(replies.get());
    page.show();
    EXPECT_EQ(strip.look(), SmartReplyStrip::Look::hidden);
    replies->generateSuggestions({}, false);
    EXPECT_EQ(strip.look(), SmartReplyStrip::Look::hidden) << "nothing to work on";
    replies->generateSuggestions({AiMessage{u"assistant"_s, u"Mai họp nhé"_s}}, false);
    EXPECT_EQ(strip.look(), SmartReplyStrip::Look::loading);
    ASSERT_TRUE(test::waitUntil([&] { return strip.look() == SmartReplyStrip::Look::error; }, 2s));
    EXPECT_EQ(strip.errorText(), u"AI chưa đưa ra được gợi ý nào."_s);
    strip.closeButton()->click();
    EXPECT_EQ(strip.look(), SmartReplyStrip::Look::hidden);
    EXPECT_EQ(replies->state(), SmartReplyState{});
}

} // namespace
} // namespace zv
