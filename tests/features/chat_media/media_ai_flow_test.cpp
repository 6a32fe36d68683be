// The whole AI question about a file on the offscreen platform, as a user goes through it: the consent asked
// once per encrypted room in a session, the action sheet, the question dialog, the decrypted file fetched and
// its copy removed, the answer streaming into the result sheet, errors and copying, and closing the sheet
// stopping the request. Each dialog and sheet is also saved as a picture in the light and the dark theme.
#include "features/chat_media/media_ai_action_sheet.h"
#include "features/chat_media/media_ai_consent_modal.h"
#include "features/chat_media/media_ai_flow.h"
#include "features/chat_media/media_ai_question_dialog.h"
#include "features/chat_media/media_ai_result_sheet.h"
#include "features/chat_media/media_ai_service.h"
#include "features/chat_media/media_ai_sheet_parts.h"

#include "core/matrix/room_media_access.h"
#include "core/media_saver/media_saver.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/features/chat_media/chat_media_test_support.h"
#include "tests/support/run_task.h"
#include "tests/support/build_paths.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::clickButton;
using test::waitForWidget;
using test::waitUntil;

const QString kSecretRoom = u"!secret:hs.example"_s;
const QString kOtherSecretRoom = u"!other:hs.example"_s;
const QString kPlainRoom = u"!plain:hs.example"_s;

// The room service's side of an attachment: the decrypted bytes of every event, or none.
class DecryptedRoom final : public RoomMediaAccess
{
public:
    QCoro::Task<AttachmentDownload> downloadAttachmentBytes(const QString&, const QString& eventId) override
    {
        fetched << eventId;
        AttachmentDownload download;
        download.bytes = bytes;
        download.encrypted = true;
        co_return download;
    }
    std::optional<QByteArray> bytes;
    QStringList fetched;
};

QByteArray pngBytes()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(0x3B82F6));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class MediaAiFlowTest : public ::testing::Test
{
protected:
    MediaAiFlowTest()
    {
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        MediaSaver::Environment environment;
        environment.downloadsFolder = [this] { return home.filePath(u"Downloads"_s); };
        environment.documentsFolder = [this] { return home.filePath(u"Documents"_s); };
        environment.cacheFolder = [this] { return home.filePath(u"cache"_s); };
        saver = std::make_unique<MediaSaver>(environment);
        saver->setRoomMediaAccess(room);
        saver->setMatrixSession(nullptr, [] { return std::optional<QString>(u"@me:hs.example"_s); });
        room->bytes = pngBytes();
        window.resize(900, 720);
        window.show();
    }

    ~MediaAiFlowTest() override
    {
        window.hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QCoro::Task<void> start(const QString& roomId, bool encrypted, const QString& name = u"so_do.png"_s,
                            const QString& eventId = u"$file"_s)
    {
        return MediaAiFlow::startFlow(&window, eventId, name, encrypted, roomId, std::nullopt, std::nullopt,
                                      {consent.get(), saver.get(), &service});
    }

    DraggableSheet* resultSheet() { return waitForWidget<DraggableSheet>(u"media_ai_result_sheet"_s); }

    MediaAiResultView* resultView()
    {
        DraggableSheet* sheet = resultSheet();
        return sheet ? sheet->findChild<MediaAiResultView*>() : nullptr;
    }

    bool consentDialogShown() const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<MediaAiConsentModal*>(top) && top->isVisible())
                return true;
        return false;
    }

    QTemporaryDir home;
    std::shared_ptr<DecryptedRoom> room = std::make_shared<DecryptedRoom>();
    std::unique_ptr<MediaSaver> saver;
    test::ConsentFixture consentFiles;
    std::unique_ptr<MediaAiConsentStore> consent = consentFiles.makeStore();
    std::shared_ptr<test::ScriptedAiClient> client = std::make_shared<test::ScriptedAiClient>();
    MediaAiService service{*consent, client, std::make_shared<test::FixedAiConfigs>()};
    QWidget window;
};

TEST_F(MediaAiFlowTest, ConsentIsAskedOncePerEncryptedRoomInASessionAndNeverInAPlainRoom)
{
    auto first = start(kSecretRoom, true);
    ASSERT_TRUE(clickButton(u"media_ai_consent_one_time_button"_s));
    ASSERT_TRUE(clickButton(u"media_ai_action_describeImage"_s));
    ASSERT_TRUE(waitUntil([&] { return client->last() != nullptr; }));
    ASSERT_TRUE(clickButton(u"media_ai_close_button"_s));
    test::runTask(std::move(first));

    // The same room again: straight to the actions.
    auto second = start(kSecretRoom, true);
    auto* sheet = waitForWidget<DraggableSheet>(u"media_ai_action_sheet_overlay"_s);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(consentDialogShown());
    sheet->dismiss();
    test::runTask(std::move(second));

    // Another encrypted room asks again; "Huỷ" ends the flow before anything is fetched.
    auto other = start(kOtherSecretRoom, true);
    ASSERT_TRUE(clickButton(u"media_ai_consent_cancel_button"_s));
    test::runTask(std::move(other));
    EXPECT_EQ(room->fetched.size(), 1);

    auto plain = start(kPlainRoom, false);
    ASSERT_NE(waitForWidget<DraggableSheet>(u"media_ai_action_sheet_overlay"_s), nullptr);
    EXPECT_FALSE(consentDialogShown());
    waitForWidget<DraggableSheet>(u"media_ai_action_sheet_overlay"_s)->dismiss();
    test::runTask(std::move(plain));

    // After the session's consents are withdrawn the first room asks again.
    consent->clearSessionConsents();
    auto again = start(kSecretRoom, true);
    ASSERT_TRUE(clickButton(u"media_ai_consent_cancel_button"_s));
    test::runTask(std::move(again));
}

TEST_F(MediaAiFlowTest, TheAnswerStreamsInAndClosingTheSheetStopsTheRequest)
{
    auto flow = start(kPlainRoom, false);
    ASSERT_TRUE(clickButton(u"media_ai_action_summarizeContent"_s));
    MediaAiResultView* view = resultView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return client->last() != nullptr; }));
    // The picture went out as its decrypted bytes; its decrypted copy did not stay on disk.
    ASSERT_EQ(client->requests.size(), 1u);
    EXPECT_EQ(client->requests.front().front().images->front(),
              u"data:image/png;base64,"_s + QString::fromLatin1(pngBytes().toBase64()));
    EXPECT_TRUE(QDir(saver->shareFolderFor(u"@me:hs.example"_s)).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(view->findChild<QLabel*>(u"media_ai_sheet_title"_s)->text(), u"Tóm tắt nội dung"_s);
    EXPECT_TRUE(view->isLoading());
    EXPECT_FALSE(view->findChild<QWidget*>(u"media_ai_copy_button"_s)->isEnabled());

    AiTextStreamPtr request = client->last();
    request->push(u"• Màu xanh"_s);
    request->push(u" chủ đạo"_s);
    EXPECT_EQ(view->findChild<QLabel*>(u"media_ai_answer"_s)->text(), u"• Màu xanh chủ đạo"_s);
    // Copying works while the answer still streams.
    EXPECT_TRUE(view->findChild<QWidget*>(u"media_ai_copy_button"_s)->isEnabled());

    ASSERT_TRUE(clickButton(u"media_ai_close_icon_button"_s));
    EXPECT_TRUE(request->isCanceled());
    request->push(u" và trắng"_s);
    test::runTask(std::move(flow));

    // Asking again is a new flow with a new request.
    auto next = start(kPlainRoom, false);
    ASSERT_TRUE(clickButton(u"media_ai_action_ocrDocument"_s));
    ASSERT_TRUE(waitUntil([&] { return client->requests.size() == 2; }));
    EXPECT_NE(client->last(), request);
    client->last()->finish();
    ASSERT_TRUE(waitUntil([&] { return resultView() && !resultView()->isLoading(); }));
    resultSheet()->dismiss();
    test::runTask(std::move(next));
}

TEST_F(MediaAiFlowTest, AnErrorKeepsThePartialAnswerWhichCanBeCopied)
{
    auto flow = start(kPlainRoom, false);
    ASSERT_TRUE(clickButton(u"media_ai_action_describeImage"_s));
    ASSERT_TRUE(waitUntil([&] { return client->last() != nullptr; }));
    client->last()->push(u"  Một sơ đồ màu xanh  "_s);
    client->last()->fail(std::make_exception_ptr(std::runtime_error("HTTP 429: rate limit")));
    MediaAiResultView* view = resultView();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(view->findChild<QLabel*>(u"media_ai_error_text"_s)->text(),
              u"Hạn ngạch AI tạm thời hết hoặc máy chủ bận. Vui lòng thử lại sau."_s);
    EXPECT_TRUE(view->findChild<QWidget*>(u"media_ai_error_box"_s)->isVisible());
    EXPECT_TRUE(view->findChild<QLabel*>(u"media_ai_answer"_s)->isVisible());

    ASSERT_TRUE(clickButton(u"media_ai_copy_button"_s));
    EXPECT_EQ(QApplication::clipboard()->text(), u"Một sơ đồ màu xanh"_s);
    SnackBarOverlay* bar = SnackBarOverlay::current(&window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), u"Đã sao chép nội dung vào bộ nhớ tạm"_s);
    ASSERT_TRUE(clickButton(u"media_ai_close_button"_s));
    test::runTask(std::move(flow));
}

TEST_F(MediaAiFlowTest, AFreeQuestionIsAskedAndABlankOneEndsTheFlow)
{
    auto blank = start(kPlainRoom, false, u"bien_ban.md"_s);
    ASSERT_TRUE(clickButton(u"media_ai_action_askQuestion"_s));
    auto* field = waitForWidget<QPlainTextEdit>(u"media_ai_question_input"_s);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); }, 2s));
    QTest::keyClicks(field, u"   "_s);
    ASSERT_TRUE(clickButton(u"media_ai_question_submit_button"_s));
    test::runTask(std::move(blank));
    EXPECT_TRUE(room->fetched.isEmpty());
    EXPECT_TRUE(client->requests.empty());
    // The closed dialog and its barrier go as the event loop comes round, as they would in the app.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A click on the page behind the dialog is no question either.
    auto outside = start(kPlainRoom, false, u"bien_ban.md"_s);
    ASSERT_TRUE(clickButton(u"media_ai_action_askQuestion"_s));
    auto* barrier = waitForWidget<QWidget>(u"media_ai_question_barrier"_s);
    ASSERT_NE(barrier, nullptr);
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(10, 10));
    test::runTask(std::move(outside));
    EXPECT_TRUE(client->requests.empty());

    room->bytes = u"# Biên bản\nChốt ngân sách"_s.toUtf8();
    auto asked = start(kPlainRoom, false, u"bien_ban.md"_s);
    ASSERT_TRUE(clickButton(u"media_ai_action_askQuestion"_s));
    field = waitForWidget<QPlainTextEdit>(u"media_ai_question_input"_s);
    ASSERT_NE(field, nullptr);
    field->setPlainText(u"  Ai chốt ngân sách?\n"_s);
    ASSERT_TRUE(clickButton(u"media_ai_question_submit_button"_s));
    ASSERT_TRUE(waitUntil([&] { return client->last() != nullptr; }));
    EXPECT_EQ(client->requests.front().front().content,
              u"Câu hỏi của người dùng: Ai chốt ngân sách?\n\nThông tin tệp: bien_ban.md (Định dạng: text/markdown)"
              u"\n\nNội dung tệp:\n# Biên bản\nChốt ngân sách"_s);
    ASSERT_TRUE(clickButton(u"media_ai_close_button"_s));
    test::runTask(std::move(asked));
}

TEST_F(MediaAiFlowTest, AFileThatCannotBeDecryptedOpensNoSheet)
{
    room->bytes.reset();
    auto flow = start(kPlainRoom, false);
    ASSERT_TRUE(clickButton(u"media_ai_action_describeImage"_s));
    test::runTask(std::move(flow));
    SnackBarOverlay* bar = SnackBarOverlay::current(&window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), u"Không thể giải mã nội dung tệp để gửi tới AI."_s);
    EXPECT_EQ(bar->duration(), 4000);
    EXPECT_EQ(window.findChild<DraggableSheet*>(u"media_ai_result_sheet"_s), nullptr);
    EXPECT_TRUE(client->requests.empty());
}

TEST_F(MediaAiFlowTest, AViewThatIsGoneEndsTheFlowQuietly)
{
    auto flow = start(kSecretRoom, true);
    ASSERT_TRUE(clickButton(u"media_ai_consent_one_time_button"_s));
    auto* sheet = waitForWidget<DraggableSheet>(u"media_ai_action_sheet_overlay"_s);
    ASSERT_NE(sheet, nullptr);
    auto* tile = sheet->findChild<QAbstractButton*>(u"media_ai_action_describeImage"_s);
    window.hide();
    tile->click();
    test::runTask(std::move(flow));
    EXPECT_TRUE(room->fetched.isEmpty());
    EXPECT_TRUE(client->requests.empty());
}

// -- pictures of every dialog and sheet, in both themes --

QString screenshotPath(const QString& name)
{
    QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    QDir().mkpath(dir);
    return dir + u"/chat_media_"_s + name + u".png"_s;
}

TEST_F(MediaAiFlowTest, EveryDialogAndSheetIsDrawnInBothThemes)
{
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        const QString theme = dark ? u"dark"_s : u"light"_s;
        QApplication::setPalette(dark ? AppTheme::dark().palette() : AppTheme::light().palette());
        QWidget page;
        page.setAutoFillBackground(true);
        page.resize(820, 680);
        page.show();

        {
            MediaAiConsentModal consentDialog(std::nullopt, &page);
            consentDialog.setVisible(true);
            QCoreApplication::processEvents();
            EXPECT_TRUE(consentDialog.grab().save(screenshotPath(u"consent_dialog_"_s + theme)));
            consentDialog.hide();
        }
        {
            MediaAiQuestionDialog question(&page);
            question.show();
            question.field()->setPlainText(u"Trong biên bản ai chịu trách nhiệm phần ngân sách?"_s);
            QCoreApplication::processEvents();
            EXPECT_TRUE(question.grab().save(screenshotPath(u"question_dialog_"_s + theme)));
            question.hide();
        }
        std::optional<MediaAiAction> chosen;
        DraggableSheet* actions =
            MediaAiActionSheet::open(&page, u"Báo cáo tài chính quý 3 năm 2026 - bản cuối cùng đã duyệt.pdf"_s, &chosen);
        QCoreApplication::processEvents();
        EXPECT_TRUE(page.grab().save(screenshotPath(u"action_sheet_"_s + theme)));
        actions->dismiss();

        MediaAiResultSheet request;
        request.action = MediaAiAction::summarizeContent;
        request.bytes = "report";
        request.fileName = u"Báo cáo tài chính quý 3.pdf"_s;
        request.mimeType = u"application/pdf"_s;
        request.roomId = kPlainRoom;
        DraggableSheet* waiting = request.open(&page, service);
        ASSERT_TRUE(waitUntil([&] { return client->last() && !client->last()->isOver(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(page.grab().save(screenshotPath(u"result_sheet_waiting_"_s + theme)));
        client->last()->push(u"• Doanh thu quý 3 tăng 12% so với cùng kỳ.\n• Chi phí vận hành giảm nhờ tự động hoá.\n"
                             u"• Đề xuất: tăng ngân sách marketing cho quý 4."_s);
        QCoreApplication::processEvents();
        EXPECT_TRUE(page.grab().save(screenshotPath(u"result_sheet_streaming_"_s + theme)));
        client->last()->fail(std::make_exception_ptr(std::runtime_error("Mất kết nối giữa chừng với Máy chủ nội bộ: timeout")));
        QCoreApplication::processEvents();
        EXPECT_TRUE(page.grab().save(screenshotPath(u"result_sheet_error_"_s + theme)));
        waiting->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QApplication::setPalette(original);
}

} // namespace
} // namespace zv
