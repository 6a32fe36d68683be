// Pictures of every sheet, dialog and strip state of the room's AI tools and calls, light and dark, for a person
// to look at (ZV_SCREENSHOT_DIR).

#include "core/ai/smart_reply_notifier.h"
#include "features/chat_room/ai_tools/ai_tools_glyphs.h"
#include "features/chat_room/ai_tools/room_ai_views.h"
#include "features/chat_room/ai_tools/smart_reply_strip.h"
#include "features/calls/room_call_history_sheet.h"
#include "features/chat_room/calls/room_calls.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/wait_until.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class ScriptedReplies final : public SmartReplyNotifier
{
public:
    using SmartReplyNotifier::SmartReplyNotifier;
    void generateSuggestions(std::vector<AiMessage>, bool) override {}
    void show(SmartReplyState state) { setState(std::move(state)); }
};

class NoCallServices final : public RoomCallServices
{
public:
    void startDirectCall(QWidget*, const DirectCallRequest&) override {}
    QString meetingHost() const override { return u"meet.zentrivo.vn"_s; }
    bool openInBrowser(const QUrl&) override { return true; }
    QString callerDisplayName(const QString&) const override { return u"Minh"_s; }
};

class RoomAiPictures : public ::testing::TestWithParam<ThemeMode>
{
protected:
    void SetUp() override
    {
        env.setThemeMode(GetParam());
        page.resize(900, 700);
        page.setAutoFillBackground(true);
        page.show();
        QCoreApplication::processEvents();
    }

    QString name(const QString& what) const
    {
        return u"ai24-"_s + what + (GetParam() == ThemeMode::dark ? u"-dark"_s : u"-light"_s);
    }

    bool shoot(QWidget& widget, const QString& what)
    {
        QCoreApplication::processEvents();
        QTest::qWait(60);
        return test::WorkspaceEnvironment::screenshot(widget, name(what));
    }

    template <typename T>
    T* find(const QString& objectName) const
    {
        return page.findChild<T*>(objectName);
    }

    void closeAll()
    {
        for (QWidget* child : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    test::WorkspaceEnvironment env;
    QWidget page;
};

TEST_P(RoomAiPictures, SheetsAndDialogsOfTheTools)
{
    AiToolsSheet::show(&page, [](int) {});
    EXPECT_TRUE(shoot(page, u"tools-sheet"_s));
    closeAll();

    // The bar of a message being read aloud: the speaker icon, two lines at most, and "Dừng".
    SnackBar reading;
    reading.text = u"🔊 Đang đọc tiếng Việt: \""_s + QStringList(12, u"Báo cáo tiến độ dự án quý này"_s).join(u' ')
        + u"\""_s;
    reading.actionLabel = u"Dừng"_s;
    SnackBarLook speaker;
    speaker.iconGlyph = aiglyph::volumeUp;
    speaker.maxLines = 2;
    SnackBarOverlay::show(&page, reading, speaker);
    EXPECT_TRUE(shoot(page, u"reading-aloud-bar"_s));
    closeAll();

    AiSuggestionsSheet::show(&page, {u"Dạ vâng, em gửi ngay ạ"_s, u"Để em kiểm tra lại"_s, u"Cảm ơn anh nhiều!"_s},
        [](const QString&) {});
    EXPECT_TRUE(shoot(page, u"suggestions-sheet"_s));
    closeAll();

    auto* waiting = new AiLoadingDialog(&page, u"Đang tóm tắt cuộc trò chuyện..."_s, [] {});
    waiting->open();
    EXPECT_TRUE(shoot(*waiting, u"loading-dialog"_s));
    waiting->done(0);

    QDialog* result = showAiResultDialog(&page,
        u"**Nội dung chính**\n\n1. Chốt lịch họp thứ Hai lúc 9h.\n2. Lan gửi báo cáo trước thứ Sáu.\n\n"
        u"<b>không phải HTML</b> `mã`"_s,
        u"📝 Tóm tắt cuộc trò chuyện"_s, [] {}, {});
    EXPECT_TRUE(shoot(*result, u"result-dialog"_s));
    result->close();

    QDialog* translation = showAiTranslationDialog(&page, u"Họp lúc 9h sáng mai nhé mọi người."_s,
        u"Meeting at 9 a.m. tomorrow, everyone."_s, u"English"_s, {});
    EXPECT_TRUE(shoot(*translation, u"translation-dialog"_s));
    translation->close();

    auto picked = pickAiLanguage(&page, u"Dịch tin đang soạn sang:"_s);
    ASSERT_TRUE(test::waitUntil([&] { return find<QDialog>(u"ai_language_picker"_s) != nullptr; }, 2s));
    EXPECT_TRUE(shoot(*find<QDialog>(u"ai_language_picker"_s), u"language-picker"_s));
    find<QDialog>(u"ai_language_picker"_s)->reject();

    auto setup = showAiSetupDialog(&page);
    ASSERT_TRUE(test::waitUntil([&] { return find<QDialog>(u"ai_setup_dialog"_s) != nullptr; }, 2s));
    EXPECT_TRUE(shoot(*find<QDialog>(u"ai_setup_dialog"_s), u"setup-dialog"_s));
    find<QDialog>(u"ai_setup_dialog"_s)->reject();

    auto question = askAiQuestion(&page);
    ASSERT_TRUE(test::waitUntil([&] { return find<QDialog>(u"ai_question_dialog"_s) != nullptr; }, 2s));
    EXPECT_TRUE(shoot(*find<QDialog>(u"ai_question_dialog"_s), u"question-dialog"_s));
    find<QPlainTextEdit>(u"ai_question_field"_s)->setPlainText(u"Tóm tắt giúp tôi quy trình nghỉ phép"_s);
    EXPECT_TRUE(shoot(*find<QDialog>(u"ai_question_dialog"_s), u"question-dialog-filled"_s));
    find<QDialog>(u"ai_question_dialog"_s)->reject();
    QTest::qWait(20);
}

TEST_P(RoomAiPictures, TheSuggestionStripsStates)
{
    ScriptedReplies replies;
    QWidget footer(&page);
    footer.setAutoFillBackground(true);
    footer.setGeometry(0, 0, 640, 80);
    auto* column = new QVBoxLayout(&footer);
    auto* strip = new SmartReplyStrip([](const QString&) {}, &footer);
    column->addWidget(strip);
    column->addStretch(1);
    strip->setNotifier(&replies);
    footer.show();
    SmartReplyState loading;
    loading.isLoading = true;
    replies.show(loading);
    EXPECT_TRUE(shoot(footer, u"strip-loading"_s));
    SmartReplyState failed;
    failed.error = u"Không tạo được gợi ý: Máy chủ AI phản hồi quá lâu nên yêu cầu đã bị hủy. Vui lòng thử lại sau."_s;
    replies.show(failed);
    EXPECT_TRUE(shoot(footer, u"strip-error"_s));
    SmartReplyState chips;
    chips.suggestions = {u"Dạ vâng ạ"_s, u"Em gửi ngay"_s, u"Để em xem lại rồi báo anh sau nhé"_s};
    replies.show(chips);
    EXPECT_TRUE(shoot(footer, u"strip-chips"_s));
}

TEST_P(RoomAiPictures, CallDialogsAndHistory)
{
    RoomCalls::Context context;
    context.screen = &page;
    context.roomId = [] { return u"!nhomduan:example.org"_s; };
    context.isGroup = [] { return true; };
    context.chatName = [] { return u"Nhóm dự án"_s; };
    RoomCalls calls(std::move(context), std::make_shared<NoCallServices>());
    calls.showGroupCallDialog(true);
    ASSERT_NE(find<QDialog>(u"group_call_dialog"_s), nullptr);
    EXPECT_TRUE(shoot(*find<QDialog>(u"group_call_dialog"_s), u"group-call-dialog"_s));
    find<QDialog>(u"group_call_dialog"_s)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    RoomCalls::Context direct;
    direct.screen = &page;
    direct.roomId = [] { return u"!lan:example.org"_s; };
    direct.chatName = [] { return u"Lan"_s; };
    RoomCalls directCalls(std::move(direct), std::make_shared<NoCallServices>());
    ProjectedCallHistory record;
    record.roomId = u"!lan:example.org"_s;
    record.callerUserId = u"@me:example.org"_s;
    record.isVideo = true;
    auto asked = directCalls.confirmCallAgain(record);
    ASSERT_TRUE(test::waitUntil([&] { return find<QDialog>(u"call_again_dialog"_s) != nullptr; }, 2s));
    EXPECT_TRUE(shoot(*find<QDialog>(u"call_again_dialog"_s), u"call-again-dialog"_s));
    find<QDialog>(u"call_again_dialog"_s)->reject();

    RoomCallHistorySheet* sheet = RoomCallHistorySheet::show(&page, {});
    sheet->setRecords({}, true);
    EXPECT_TRUE(shoot(page, u"call-history-empty"_s));
    std::vector<ProjectedCallHistory> records;
    for (int i = 0; i < 4; ++i) {
        ProjectedCallHistory made;
        made.roomId = u"!lan:example.org"_s;
        made.isVideo = i % 2 == 0;
        made.direction = i == 1 ? CallHistoryDirection::incoming : CallHistoryDirection::outgoing;
        made.outcome = i == 1 ? CallHistoryOutcome::missed : CallHistoryOutcome::ended;
        made.startedAt = QDateTime(QDate(2026, 12, 17 - i), QTime(9 + i, 15));
        records.push_back(made);
    }
    sheet->setRecords(records, false);
    EXPECT_TRUE(shoot(page, u"call-history-records"_s));
}

INSTANTIATE_TEST_SUITE_P(Themes, RoomAiPictures, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace zv
