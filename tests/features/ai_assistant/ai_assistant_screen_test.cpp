// The assistant through its route, over the real client against the fault server as the configured endpoint and
// the sessions in a real preferences file: what the composer sends and refuses, the pending pairs, the image
// dialog, the drawer's rename, delete and clear-all (each asked first), the save-error notice, the reading mark,
// the frame's title, chip and banner, and screenshots of every state in both themes.
#include "tests/features/ai_assistant/ai_assistant_fixture.h"
#include "tests/core/ai/zip_fixture.h"
#include "core/ai/ai_file_attachment.h"
#include "core/l10n/l10n_catalogues.h"
#include "core/l10n/l10n_providers.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/ai_markdown_message.h"
#include "features/media_image/vanu_image_viewer_dialog.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QImageReader>
#include <QSignalSpy>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPromise>
#include <QFuture>
#include <QCoro/QCoroFuture>
#include <QStackedWidget>
#include <QTemporaryFile>

#include <ostream>
#include <sstream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;
using test::waitUntil;
using test::waitUntilDeleted;

// A tiny PNG of one colour, as base64.
QString pngBase64(QColor colour, QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// A Word document with one paragraph.
QByteArray docxWith(const QString& text)
{
    return test::zipOf({{"word/document.xml", test::documentXml("<w:p><w:r><w:t>" + text.toUtf8() + "</w:t></w:r></w:p>")}});
}

class AssistantScreen : public test::AssistantFixture
{
protected:
    AIConfig endpoint() const { return test::customEndpoint(server_, u"/p/v1"_s); }

    // Adds what a person picks through the attachment sheet's "Tệp tài liệu & Âm thanh".
    void pickFile(const QString& name, const QByteArray& bytes)
    {
        QTemporaryFile* file = new QTemporaryFile(folder_.filePath(u"XXXXXX-"_s + name), window_.get());
        ASSERT_TRUE(file->open());
        file->write(bytes);
        file->flush();
        picker_->answer = [path = file->fileName(), name, size = bytes.size()](const platform::FilePickRequest&) {
            return QList<platform::PickedFile>{{path, name, size, std::nullopt}};
        };
        runTask(composer().pickFile());
        settle();
    }

    // The confirmation on screen now (closed ones wait for their deletion).
    QDialog* shownConfirmation() const
    {
        for (QDialog* dialog : window_->findChildren<QDialog*>(u"ai_confirm_dialog"_s))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    void answerConfirmation(bool yes)
    {
        QDialog* dialog = shownConfirmation();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPushButton*>(yes ? u"ai_confirm_delete"_s : u"ai_confirm_cancel"_s)->click();
        settle();
    }

    const ChatMessage* lastUserMessage()
    {
        const auto& list = chat().value();
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (it->role == u"user"_s)
                return &*it;
        return nullptr;
    }
};

// What one send attempt starts from and how it is made.
enum class SendBy { enter, sendButton, quickTask, promptChip };

struct SendCase
{
    const char* name;
    const char* field;
    int images = 0;
    bool pdf = false;
    bool word = false;
    SendBy by = SendBy::enter;
    bool whileStreaming = false;
    // What is sent: none, or the user message's text.
    const char* sent = nullptr;
    const char* fieldAfter = nullptr;
    bool pendingAfter = false;
};

void PrintTo(const SendCase& c, std::ostream* os)
{
    *os << c.name;
}

class SendRules : public AssistantScreen, public ::testing::WithParamInterface<SendCase>
{
};

TEST_P(SendRules, SendOnlyWhatTheComposerAllows)
{
    const SendCase& c = GetParam();
    server_.on("/p/v1/chat/completions", test::streamedAnswer({"Đã ", "nhận"}, c.whileStreaming));
    open(endpoint());
    if (c.whileStreaming) {
        typeIntoField(u"Câu đầu"_s);
        pressEnter();
        ASSERT_TRUE(waitUntil([&] { return chat().isGenerating(); }, 5s));
        ASSERT_TRUE(composer().showsStopButton());
    }
    const size_t before = chat().value().size();
    for (int i = 0; i < c.images; ++i)
        composer().addPickedImage(QImage::fromData(QByteArray::fromBase64(pngBase64(Qt::red).toLatin1())),
                                  u"anh%1.png"_s.arg(i + 1));
    if (c.pdf)
        pickFile(u"bao-cao.pdf"_s, "%PDF-1.4 tiny");
    if (c.word)
        pickFile(u"ghi-chu.docx"_s, docxWith(u"Nội dung biên bản"_s));
    typeIntoField(QString::fromUtf8(c.field));

    switch (c.by) {
    case SendBy::enter:
        pressEnter();
        break;
    case SendBy::sendButton:
        composer().sendButton()->click();
        break;
    case SendBy::quickTask:
        click(u"ai_task_describe"_s);
        break;
    case SendBy::promptChip:
        ASSERT_TRUE(screen_->showsStartScreen());
        click(u"ai_prompt_chip_1"_s);
        break;
    }
    settle();

    if (!c.sent) {
        EXPECT_EQ(chat().value().size(), before) << "nothing is sent";
    } else {
        ASSERT_TRUE(waitUntil([&] { return chat().value().size() == before + 2; }, 5s));
        const ChatMessage* sent = lastUserMessage();
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->content, QString::fromUtf8(c.sent));
        EXPECT_EQ(sent->images.value_or(QStringList()).size(), c.images);
    }
    EXPECT_EQ(composer().field()->toPlainText(), QString::fromUtf8(c.fieldAfter));
    const bool pending = !composer().pendingImages().isEmpty() || !composer().pendingFiles().isEmpty()
                         || !composer().pendingTexts().isEmpty();
    EXPECT_EQ(pending, c.pendingAfter);
    // A reply under way ends before the fixture goes.
    if (c.sent || c.whileStreaming)
        awaitReplyEnd();
}

const char* const kDescribe = AIAssistantComposer::kDescribePrompt;

INSTANTIATE_TEST_SUITE_P(
    Table, SendRules,
    ::testing::Values(
        SendCase{.name = "empty_field", .field = "", .sent = nullptr, .fieldAfter = ""},
        SendCase{.name = "spaces_only", .field = "   ", .by = SendBy::sendButton, .sent = nullptr, .fieldAfter = "   "},
        SendCase{.name = "spaces_with_an_image", .field = "  ", .images = 1, .sent = "  ", .fieldAfter = ""},
        SendCase{.name = "a_pdf_alone", .field = "", .pdf = true, .by = SendBy::sendButton, .sent = "",
                 .fieldAfter = ""},
        SendCase{.name = "a_word_file_alone", .field = "", .word = true, .sent = "", .fieldAfter = ""},
        SendCase{.name = "enter_while_streaming", .field = "Chờ đã", .images = 1, .whileStreaming = true,
                 .sent = nullptr, .fieldAfter = "Chờ đã", .pendingAfter = true},
        SendCase{.name = "quick_task_keeps_the_typed_text", .field = "đang gõ", .images = 2, .by = SendBy::quickTask,
                 .sent = kDescribe, .fieldAfter = "đang gõ"},
        SendCase{.name = "prompt_chip_keeps_the_typed_text", .field = "đang gõ", .pdf = true,
                 .by = SendBy::promptChip,
                 .sent = "Hãy viết cho tôi một email xin nghỉ phép 2 ngày gửi cho Quản lý với lý do gia đình, lời văn "
                         "trang sự và lịch sự.",
                 .fieldAfter = "đang gõ"}),
    [](const ::testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

TEST_F(AssistantScreen, TwoImagesAndAWordFileGoOutAsTheirNamesPicturesAndText)
{
    server_.on("/p/v1/chat/completions", test::streamedAnswer({"Ok"}));
    open(endpoint());
    composer().addPickedImage(QImage::fromData(QByteArray::fromBase64(pngBase64(Qt::red).toLatin1())), u"a.png"_s);
    composer().addPickedImage(QImage::fromData(QByteArray::fromBase64(pngBase64(Qt::blue).toLatin1())), u"b.png"_s);
    pickFile(u"bien-ban.docx"_s, docxWith(u"Họp lúc 9 giờ"_s));
    ASSERT_EQ(composer().pendingTextNames(), QStringList{u"bien-ban.docx"_s});
    typeIntoField(u"Tóm tắt"_s);
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return lastUserMessage() != nullptr; }, 5s));
    const ChatMessage sent = *lastUserMessage();
    EXPECT_EQ(sent.attachmentNames, (QStringList{u"a.png"_s, u"b.png"_s, u"bien-ban.docx"_s}));
    ASSERT_TRUE(sent.images);
    EXPECT_EQ(sent.images->size(), 2);
    EXPECT_EQ(sent.files, std::nullopt);
    EXPECT_EQ(sent.fileNames, std::nullopt);
    ASSERT_TRUE(sent.fileContext);
    EXPECT_TRUE(sent.fileContext->contains(u"--- Nội dung tệp \"bien-ban.docx\" ---"_s)) << sent.fileContext->toStdString();
    EXPECT_TRUE(sent.fileContext->contains(u"Họp lúc 9 giờ"_s));
    EXPECT_TRUE(awaitReplyEnd());
}

TEST_F(AssistantScreen, RemovingAPendingEntryRemovesItsNameWithIt)
{
    open(endpoint());
    for (const char* name : {"1.png", "2.png", "3.png"})
        composer().addPickedImage(QImage::fromData(QByteArray::fromBase64(pngBase64(Qt::green).toLatin1())),
                                  QString::fromLatin1(name));
    const QStringList images = composer().pendingImages();
    const QList<QAbstractButton*> removes = composer().imagePanel()->findChildren<QAbstractButton*>(
        u"ai_pending_image_remove"_s);
    ASSERT_EQ(removes.size(), 3);
    removes[1]->click();
    settle();
    EXPECT_EQ(composer().pendingImageNames(), (QStringList{u"1.png"_s, u"3.png"_s}));
    EXPECT_EQ(composer().pendingImages(), (QStringList{images[0], images[2]}));

    pickFile(u"a.pdf"_s, "%PDF-1.4 a");
    pickFile(u"b.txt"_s, "văn bản");
    pickFile(u"c.pdf"_s, "%PDF-1.4 c");
    EXPECT_EQ(composer().pendingFileNames(), (QStringList{u"a.pdf"_s, u"c.pdf"_s}));
    EXPECT_EQ(composer().pendingTextNames(), QStringList{u"b.txt"_s});
    const QList<QAbstractButton*> chips = composer().fileChips()->findChildren<QAbstractButton*>(
        u"ai_file_chip_remove"_s);
    ASSERT_EQ(chips.size(), 3);
    chips[0]->click();
    settle();
    EXPECT_EQ(composer().pendingFileNames(), QStringList{u"c.pdf"_s});
    EXPECT_TRUE(composer().pendingFiles().value(0).startsWith(u"data:application/pdf"_s));
    EXPECT_EQ(composer().pendingTextNames(), QStringList{u"b.txt"_s});
}

TEST_F(AssistantScreen, AFileOverTheLimitIsRefusedUnreadAndAnUnreadableOneToo)
{
    open(endpoint());
    // A sparse file past 20 MiB: the picker reports its size; reading it is not asked for.
    QFile large(folder_.filePath(u"lon.pdf"_s));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(AiFileAttachment::kMaxFileBytes + 1));
    large.close();
    picker_->answer = [&](const platform::FilePickRequest&) {
        return QList<platform::PickedFile>{{large.fileName(), u"lon.pdf"_s, AiFileAttachment::kMaxFileBytes + 1,
                                            std::nullopt}};
    };
    runTask(composer().pickFile());
    settle();
    ASSERT_EQ(picker_->requests.size(), 1);
    EXPECT_FALSE(picker_->requests[0].withData) << "the picker must not load the file's bytes";
    EXPECT_EQ(picker_->requests[0].allowedExtensions, AiFileAttachment::pickerExtensions());
    EXPECT_EQ(snackText(), u"Không đọc được \"lon.pdf\". Hỗ trợ PDF, Word (.docx), Excel (.xlsx) và tệp văn bản; "
                           u"tối đa 20 MB."_s);
    EXPECT_TRUE(composer().pendingFiles().isEmpty());

    pickFile(u"hong.docx"_s, "not a zip");
    EXPECT_EQ(snackText(), u"Không đọc được \"hong.docx\". Hỗ trợ PDF, Word (.docx), Excel (.xlsx) và tệp văn bản; "
                           u"tối đa 20 MB."_s);
    EXPECT_TRUE(composer().pendingTexts().isEmpty());
}

TEST_F(AssistantScreen, APickedPhotoIsScaledIntoTheLimitAndWithoutACameraTheCameraEntryDoesNothing)
{
    open(endpoint());
    QImage wide(3000, 1200, QImage::Format_RGB32);
    wide.fill(QColor(0x3B82F6));
    const QString path = folder_.filePath(u"rong.png"_s);
    ASSERT_TRUE(wide.save(path));
    picker_->answer = [&](const platform::FilePickRequest&) {
        return QList<platform::PickedFile>{{path, u"rong.png"_s, QFileInfo(path).size(), std::nullopt}};
    };
    QPointer<DraggableSheet> sheet = composer().showAttachmentPicker();
    settle();
    sheet->findChild<QPushButton*>(u"ai_attach_gallery"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return composer().pendingImages().size() == 1; }, 5s));
    EXPECT_TRUE(waitUntilDeleted(sheet, 2s)) << "the entry closes the sheet";
    ASSERT_EQ(picker_->requests.size(), 1);
    EXPECT_EQ(picker_->requests[0].type, platform::PickedFileType::image);
    QByteArray bytes = QByteArray::fromBase64(composer().pendingImages()[0].toLatin1());
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(1920, 768));
    EXPECT_EQ(composer().pendingImageNames(), QStringList{u"rong.png"_s});
    EXPECT_FALSE(composer().imagePanel()->isHidden());
    EXPECT_EQ(composer().field()->placeholderText(), u"Yêu cầu AI xử lý ảnh này..."_s);

    // No camera service here: nothing is added and nothing is said.
    runTask(composer().pickImage(AIImageSource::camera));
    settle();
    EXPECT_EQ(composer().pendingImages().size(), 1);
    EXPECT_TRUE(snackText().isEmpty());
}

TEST_F(AssistantScreen, DrawImageSendsTheTrimmedDescriptionAndABlankOneNothing)
{
    open(endpoint());
    QPointer<QDialog> dialog = composer().showGenerateImageDialog();
    settle();
    auto* prompt = dialog->findChild<QPlainTextEdit*>(u"ai_generate_image_prompt"_s);
    ASSERT_NE(prompt, nullptr);
    prompt->setPlainText(u"   \n "_s);
    dialog->findChild<QPushButton*>(u"ai_generate_image_draw"_s)->click();
    settle();
    EXPECT_TRUE(dialog && dialog->isVisible()) << "a blank description keeps the dialog";
    EXPECT_TRUE(chat().value().empty());
    // Enter starts a new line; only the button sends.
    QTest::keyClick(prompt, Qt::Key_Return);
    settle();
    EXPECT_TRUE(dialog && dialog->isVisible());
    prompt->setPlainText(u"  một chú mèo phi hành gia \n"_s);
    dialog->findChild<QPushButton*>(u"ai_generate_image_draw"_s)->click();
    settle();
    EXPECT_TRUE(waitUntilDeleted(dialog, 2s));
    ASSERT_NE(lastUserMessage(), nullptr);
    EXPECT_EQ(lastUserMessage()->content, u"/image một chú mèo phi hành gia"_s);
    EXPECT_TRUE(composer().field()->toPlainText().isEmpty());
}

struct TimeCase
{
    int minutesAgo;
    const char* text;
};

void PrintTo(const TimeCase& c, std::ostream* os)
{
    *os << c.minutesAgo << " min";
}

class DrawerTime : public ::testing::TestWithParam<TimeCase>
{
};

TEST_P(DrawerTime, IsMinutesThenHoursThenTheDate)
{
    const QDateTime now(QDate(2026, 3, 6), QTime(9, 30));
    EXPECT_EQ(AIAssistantScreen::formatTime(now.addSecs(-60LL * GetParam().minutesAgo), now),
              QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, DrawerTime,
                         ::testing::Values(TimeCase{0, "0p trước"}, TimeCase{59, "59p trước"}, TimeCase{60, "1h trước"},
                                           TimeCase{23 * 60 + 59, "23h trước"}, TimeCase{24 * 60, "5/3"},
                                           TimeCase{31 * 24 * 60, "3/2"}));

TEST_F(AssistantScreen, ClearingAllAsksFirstAndLeavesOneEmptyConversation)
{
    open(endpoint());
    for (const char* title : {"Một", "Hai", "Ba"})
        runTask(sessions().createSession(QString::fromUtf8(title), u"custom"_s, u"m"_s));
    screen_->openDrawer();
    settle();
    EXPECT_EQ(screen_->drawer()->model()->rowCount(), 3);

    // Dismissing the question is no.
    screen_->drawer()->clearAllButton()->click();
    settle();
    EXPECT_FALSE(screen_->drawer()->isOpen());
    QPointer<QDialog> asked = shownConfirmation();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->findChild<QLabel*>(u"ai_confirm_title"_s)->text(), u"Xoá tất cả phiên chat?"_s);
    asked->reject();
    settle();
    EXPECT_EQ(sessions().value().size(), 3u);

    screen_->openDrawer();
    screen_->drawer()->clearAllButton()->click();
    settle();
    answerConfirmation(true);
    ASSERT_TRUE(waitUntil([&] { return sessions().value().size() == 1u && currentSession().has_value(); }, 5s));
    EXPECT_EQ(sessions().value()[0].id, *currentSession());
    EXPECT_TRUE(sessions().value()[0].messages.empty());
    EXPECT_EQ(runTask(AISessionService::instance().loadSessions(user_)).size(), 1u) << "the store holds it alone";
}

TEST_F(AssistantScreen, DeletingAsksAndOnlyTheCurrentConversationMakesWayForANewOne)
{
    server_.on("/p/v1/chat/completions", test::streamedAnswer({"Trả lời"}));
    open(endpoint());
    const AIChatSession other = runTask(sessions().createSession(u"Khác"_s, u"custom"_s, u"m"_s));
    typeIntoField(u"Câu hỏi của tôi"_s);
    pressEnter();
    ASSERT_TRUE(awaitReplyEnd());
    const QString shown = *currentSession();

    screen_->confirmDeleteSession(other.id);
    settle();
    answerConfirmation(false);
    EXPECT_EQ(sessions().value().size(), 2u);
    screen_->confirmDeleteSession(other.id);
    settle();
    answerConfirmation(true);
    ASSERT_TRUE(waitUntil([&] { return sessions().value().size() == 1u; }, 5s));
    EXPECT_EQ(*currentSession(), shown);
    EXPECT_EQ(chat().value().size(), 2u) << "the conversation on screen stays";

    screen_->confirmDeleteSession(shown);
    settle();
    answerConfirmation(true);
    ASSERT_TRUE(waitUntil([&] { return currentSession() && *currentSession() != shown; }, 5s));
    EXPECT_TRUE(chat().value().empty());
    EXPECT_TRUE(screen_->showsStartScreen());
}

TEST_F(AssistantScreen, RenamingSavesTheTrimmedTitleOnlyFromLuu)
{
    open(endpoint());
    const AIChatSession made = runTask(sessions().createSession(u"Cũ"_s, u"custom"_s, u"m"_s));
    const auto titleOf = [&] { return sessions().value().front().title; };

    QPointer<QDialog> dialog = screen_->showRenameDialog(made.id);
    settle();
    auto* field = dialog->findChild<QLineEdit*>(u"ai_rename_field"_s);
    EXPECT_EQ(field->text(), u"Cũ"_s);
    EXPECT_EQ(field->placeholderText(), u"Nhập tên mới..."_s);
    field->setText(u"  Mới  "_s);
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_TRUE(dialog && dialog->isVisible()) << "Enter saves nothing";
    EXPECT_EQ(titleOf(), u"Cũ"_s);
    dialog->findChild<QPushButton*>(u"ai_rename_save"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return titleOf() == u"Mới"_s; }, 5s));
    EXPECT_TRUE(waitUntilDeleted(dialog, 2s));

    dialog = screen_->showRenameDialog(made.id);
    settle();
    dialog->findChild<QLineEdit*>(u"ai_rename_field"_s)->setText(u"   "_s);
    dialog->findChild<QPushButton*>(u"ai_rename_save"_s)->click();
    EXPECT_TRUE(waitUntilDeleted(dialog, 2s)) << "a blank title closes the dialog";
    settle();
    EXPECT_EQ(titleOf(), u"Mới"_s);
}

// What leaves a streaming answer's conversation.
enum class LeaveBy { drawerRow, newChatButton, deletingIt };

void PrintTo(LeaveBy by, std::ostream* os)
{
    *os << (by == LeaveBy::drawerRow ? "drawer_row" : by == LeaveBy::newChatButton ? "new_chat" : "deleting_it");
}

class LeavingAStreamingAnswer : public AssistantScreen, public ::testing::WithParamInterface<LeaveBy>
{
};

TEST_P(LeavingAStreamingAnswer, StopsItFirstAndKeepsItInItsOwnConversation)
{
    server_.on("/p/v1/chat/completions", test::streamedAnswer({"Phần đầu"}, true));
    open(endpoint());
    const AIChatSession other = runTask(sessions().createSession(u"Khác"_s, u"custom"_s, u"m"_s));
    typeIntoField(u"Hỏi dài"_s);
    pressEnter();
    ASSERT_TRUE(waitUntil([&] {
        return !chat().value().empty() && chat().value().back().content == u"Phần đầu"_s;
    }, 5s));
    const QString asked = *currentSession();

    switch (GetParam()) {
    case LeaveBy::drawerRow: {
        screen_->openDrawer();
        settle();
        QListView* list = screen_->drawer()->list();
        int row = -1;
        for (int i = 0; i < screen_->drawer()->model()->rowCount(); ++i)
            if (screen_->drawer()->model()->sessionAt(i).id == other.id)
                row = i;
        ASSERT_GE(row, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(screen_->drawer()->model()->index(row)).center());
        settle();
        EXPECT_FALSE(screen_->drawer()->isOpen());
        EXPECT_EQ(*currentSession(), other.id);
        break;
    }
    case LeaveBy::newChatButton:
        screen_->newChatButton()->click();
        ASSERT_TRUE(waitUntil([&] { return currentSession() && *currentSession() != asked; }, 5s));
        break;
    case LeaveBy::deletingIt:
        screen_->confirmDeleteSession(asked);
        settle();
        answerConfirmation(true);
        ASSERT_TRUE(waitUntil([&] { return currentSession() && *currentSession() != asked; }, 5s));
        break;
    }
    settle();
    EXPECT_FALSE(chat().isGenerating()) << "the answer stopped first";
    EXPECT_TRUE(chat().value().empty());
    EXPECT_FALSE(composer().showsStopButton());
    if (GetParam() == LeaveBy::deletingIt) {
        EXPECT_TRUE(std::none_of(sessions().value().begin(), sessions().value().end(),
                                 [&](const AIChatSession& s) { return s.id == asked; }));
        return;
    }
    ASSERT_TRUE(waitUntil([&] {
        for (const AIChatSession& s : runTask(AISessionService::instance().loadSessions(user_)))
            if (s.id == asked)
                return s.messages.size() == 2u && s.messages[1].content == u"Phần đầu"_s;
        return false;
    }, 5s));
}

INSTANTIATE_TEST_SUITE_P(Table, LeavingAStreamingAnswer,
                         ::testing::Values(LeaveBy::drawerRow, LeaveBy::newChatButton, LeaveBy::deletingIt),
                         [](const ::testing::TestParamInfo<LeaveBy>& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

TEST_F(AssistantScreen, ARefusedSessionsWriteIsShownOnceForSixSeconds)
{
    QFile blocker(folder_.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    sessionPreferences_ = std::make_shared<host::SettingsPreferences>(folder_.filePath(u"blocker/preferences.ini"_s));
    server_.on("/p/v1/chat/completions", test::streamedAnswer({"Vẫn hiện"}));
    open(endpoint());
    typeIntoField(u"Lưu giúp tôi"_s);
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }, 5s));
    EXPECT_EQ(snackText(), QString::fromUtf8(AISessionsNotifier::kSaveFailedText));
    EXPECT_EQ(snackDuration(), 6000);
    EXPECT_EQ(providers_->read(aiHistorySaveErrorProvider).value(), std::nullopt) << "taken at once";
    SnackBarOverlay::current(screen_)->hideCurrent();
    settle();
    EXPECT_TRUE(awaitReplyEnd());
    EXPECT_EQ(chat().value().back().content, u"Vẫn hiện"_s);
}

// A voice that ends a reading when the test says so.
class HeldVoice : public MessageSpeechService
{
public:
    QCoro::Task<MessageSpeechResult> speak(QString text) override
    {
        spoken.append(text);
        co_return MessageSpeechResult::speakingVietnamese;
    }
    QCoro::Task<MessageSpeechResult> speakWithConfig(AIConfig, QString text) override
    {
        spoken.append(text);
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> ended = promise->future();
        readings.append(promise);
        co_await ended;
        co_return MessageSpeechResult::speakingVietnamese;
    }
    void stop() override { ++stops; }
    void end(int reading) { readings[reading]->finish(); }

    QStringList spoken;
    QList<std::shared_ptr<QPromise<void>>> readings;
    int stops = 0;
};

TEST_F(AssistantScreen, TheReadingMarkStaysUntilTheVoiceEndsAndMovesToTheNewerAnswer)
{
    auto voice = std::make_shared<HeldVoice>();
    MessageSpeechService::setInstance(voice);
    server_.on("/p/v1/chat/completions", test::streamedAnswer({"Trả lời A"}));
    open(endpoint());
    typeIntoField(u"A"_s);
    pressEnter();
    ASSERT_TRUE(awaitReplyEnd());
    server_.on("/p/v1/chat/completions", test::streamedAnswer({"Trả lời B"}));
    typeIntoField(u"B"_s);
    pressEnter();
    ASSERT_TRUE(awaitReplyEnd());
    ASSERT_EQ(chat().value().size(), 4u);
    const QDateTime a = chat().value()[1].timestamp;
    const QDateTime b = chat().value()[3].timestamp;

    clickRow(1, AIMessageAction::speak);
    EXPECT_EQ(screen_->speakingTimestamp(), a);
    EXPECT_EQ(voice->spoken, QStringList{u"Trả lời A"_s});
    clickRow(3, AIMessageAction::speak);
    EXPECT_EQ(screen_->speakingTimestamp(), b);
    voice->end(0);
    settle();
    EXPECT_EQ(screen_->speakingTimestamp(), b) << "A's end leaves B's mark";
    voice->end(1);
    settle();
    EXPECT_EQ(screen_->speakingTimestamp(), std::nullopt) << "the mark goes when the voice ends";

    // Tapping the marked answer again stops the voice.
    clickRow(3, AIMessageAction::speak);
    EXPECT_EQ(screen_->speakingTimestamp(), b);
    clickRow(3, AIMessageAction::speak);
    EXPECT_EQ(voice->stops, 1);
    EXPECT_EQ(screen_->speakingTimestamp(), std::nullopt);
}

TEST_F(AssistantScreen, CopyingAndRegeneratingWorkFromTheLastAnswersRow)
{
    server_.on("/p/v1/chat/completions", test::streamedAnswer({"Lần ", "một"}));
    open(endpoint());
    typeIntoField(u"Hỏi"_s);
    pressEnter();
    ASSERT_TRUE(awaitReplyEnd());
    clickRow(1, AIMessageAction::copyAll);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Lần một"_s);
    EXPECT_EQ(snackText(), u"Đã sao chép phản hồi!"_s);
    EXPECT_EQ(snackDuration(), 1000);

    server_.on("/p/v1/chat/completions", test::streamedAnswer({"Lần ", "hai"}));
    clickRow(1, AIMessageAction::regenerate);
    ASSERT_TRUE(waitUntil([&] { return chat().value().back().content == u"Lần hai"_s && !chat().isGenerating(); },
                          5s));
    EXPECT_EQ(chat().value().size(), 2u);
}

TEST_F(AssistantScreen, OnlyAFinishedAnswerHasActionsAndOnlyTheLastCanBeRegenerated)
{
    open(endpoint());
    const auto message = [](const char* role, const char* content) {
        ChatMessage m;
        m.role = QString::fromUtf8(role);
        m.content = QString::fromUtf8(content);
        m.timestamp = clock();
        return m;
    };
    ChatMessage failed = message("assistant", "❌ Lỗi kết nối AI");
    failed.isError = true;
    ChatMessage streaming = message("assistant", "đang");
    streaming.isStreaming = true;
    chat().set({message("user", "1"), message("assistant", "Xong"), message("user", "2"), failed,
                message("assistant", ""), message("user", "3"), streaming});
    settle();
    AIMessageDelegate* delegate = screen_->messageDelegate();
    const int width = screen_->messageList()->viewport()->width();
    EXPECT_FALSE(delegate->geometry(1, width).copyAll.isEmpty());
    EXPECT_TRUE(delegate->geometry(1, width).regenerate.isEmpty()) << "not the last";
    EXPECT_TRUE(delegate->geometry(3, width).copyAll.isEmpty()) << "an error";
    EXPECT_TRUE(delegate->geometry(4, width).copyAll.isEmpty()) << "empty";
    EXPECT_TRUE(delegate->geometry(6, width).copyAll.isEmpty()) << "streaming";
    streaming.isStreaming = false;
    streaming.content = u"đang xong"_s;
    std::vector<ChatMessage> list = chat().value();
    list.back() = streaming;
    chat().set(list);
    settle();
    EXPECT_FALSE(delegate->geometry(6, width).regenerate.isEmpty());
}

TEST_F(AssistantScreen, ACodeBlocksCopyActionInThePaintedAnswerCopiesTheCodeAlone)
{
    server_.on("/p/v1/chat/completions", test::streamedAnswer({"Ví dụ:\\n```json\\n{\\\"a\\\": 1}\\n```\\nXong."}));
    open(endpoint());
    typeIntoField(u"Cho ví dụ"_s);
    pressEnter();
    ASSERT_TRUE(awaitReplyEnd());
    settle();
    QListView* list = screen_->messageList();
    const QModelIndex index = screen_->messageModel()->index(1);
    const QRect row = list->visualRect(index);
    const AIMessageGeometry g = screen_->messageDelegate()->geometry(1, row.width());
    const AIMarkdownLayout* layout = screen_->messageDelegate()->answerLayout(1);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->codeBlockCount(), 1);
    const QPoint action = (layout->copyActionRect(0).center() + g.content.topLeft() + row.topLeft()).toPoint();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, action);
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"{\"a\": 1}\n"_s);
    EXPECT_EQ(snackText(), u"Đã sao chép đoạn mã!"_s);
}

TEST_F(AssistantScreen, APressOnAnAnswersTextMakesThatAnswerSelectable)
{
    server_.on("/p/v1/chat/completions", test::streamedAnswer({"Câu **trả lời** để chọn"}));
    open(endpoint());
    typeIntoField(u"Hỏi"_s);
    pressEnter();
    ASSERT_TRUE(awaitReplyEnd());
    settle();
    QListView* list = screen_->messageList();
    const QRect row = list->visualRect(screen_->messageModel()->index(1));
    const AIMessageGeometry g = screen_->messageDelegate()->geometry(1, row.width());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, g.content.translated(row.topLeft()).center());
    settle();
    EXPECT_EQ(screen_->messageDelegate()->liveRow(), 1);
    auto* live = list->viewport()->findChild<AIMarkdownMessage*>(u"ai_live_answer"_s);
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->isVisible());
    EXPECT_EQ(live->geometry(), g.content.translated(row.topLeft()));
    live->selectAll();
    EXPECT_EQ(live->selectedText(), u"Câu trả lời để chọn"_s);
    EXPECT_TRUE(shoot(u"ai-assistant-selected-answer-dark"_s));

    // Another conversation takes the live answer with it.
    screen_->newChatButton()->click();
    ASSERT_TRUE(waitUntil([&] { return chat().value().empty(); }, 5s));
    EXPECT_EQ(screen_->messageDelegate()->liveRow(), -1);
}

// How a new list reaches the painted rows: a grown reply changes its own row alone.
TEST(AssistantListModel, AGrownReplyChangesOnlyItsRowAndOtherChangesMoveRows)
{
    const auto message = [](const char* role, const char* content, int second) {
        ChatMessage m;
        m.role = QString::fromUtf8(role);
        m.content = QString::fromUtf8(content);
        m.timestamp = QDateTime(QDate(2026, 3, 5), QTime(10, 0, second));
        return m;
    };
    AIMessageListModel model;
    std::vector<ChatMessage> list{message("user", "a", 0), message("assistant", "b", 1), message("user", "c", 2),
                                  message("assistant", "", 3)};
    model.setMessages(list);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    list.back().content = u"đang"_s;
    list.back().timestamp = list.back().timestamp.addMSecs(5);
    model.setMessages(list);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 3);

    list.push_back(message("user", "d", 4));
    model.setMessages(list);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 4);

    list.resize(2);
    model.setMessages(list);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 2);
    model.setMessages(list);
    EXPECT_EQ(changed.size() + inserted.size() + removed.size(), 3) << "the same list changes nothing";

    model.setMessages({message("user", "khác", 9)});
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model.rowCount(), 1);
}

TEST_F(AssistantScreen, TappingAnAnswersPictureOpensTheViewerWithItsBytes)
{
    open(endpoint());
    ChatMessage drawn;
    drawn.role = u"assistant"_s;
    drawn.content = u"🎨 Ảnh được tạo bởi AI"_s;
    drawn.timestamp = clock();
    // A "data:" URL is read from the text after its last comma.
    drawn.images = QStringList{u"data:image/png;base64,"_s + pngBase64(QColor(0x10B981), QSize(64, 48))};
    ChatMessage asked;
    asked.content = u"/image lá xanh"_s;
    asked.timestamp = drawn.timestamp.addSecs(-1);
    chat().set({asked, drawn});
    settle();
    QListView* list = screen_->messageList();
    const QRect row = list->visualRect(screen_->messageModel()->index(1));
    const AIMessageGeometry g = screen_->messageDelegate()->geometry(1, row.width());
    ASSERT_EQ(g.images.size(), 1u);
    EXPECT_EQ(g.images[0].size(), QSize(AIMessageDelegate::kAnswerThumb, AIMessageDelegate::kAnswerThumb));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, g.images[0].translated(row.topLeft()).center());
    settle();
    auto* viewer = window_->findChild<VanuImageViewerDialog*>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !viewer->picture().isNull(); }, 5s));
    EXPECT_EQ(viewer->picture().size(), QSize(64, 48));
    viewer->dismiss();
}

TEST_F(AssistantScreen, AUserMessagesNamesBeyondItsPicturesShowAsChips)
{
    open(endpoint());
    ChatMessage restored;
    restored.content = u"Ảnh cũ"_s;
    restored.timestamp = clock().addSecs(-5);
    // Stored sessions keep the names, never the pictures.
    restored.attachmentNames = QStringList{u"a.png"_s, u"b.pdf"_s};
    ChatMessage fresh = restored;
    fresh.timestamp = restored.timestamp.addSecs(1);
    fresh.images = QStringList{pngBase64(Qt::red), pngBase64(Qt::blue)};
    fresh.attachmentNames = QStringList{u"x.png"_s, u"y.png"_s, u"bao-cao.pdf"_s};
    chat().set({restored, fresh});
    settle();
    const int width = screen_->messageList()->viewport()->width();
    const AIMessageGeometry old = screen_->messageDelegate()->geometry(0, width);
    EXPECT_TRUE(old.images.empty());
    EXPECT_EQ(old.chips.size(), 2u);
    const AIMessageGeometry now = screen_->messageDelegate()->geometry(1, width);
    ASSERT_EQ(now.images.size(), 2u);
    EXPECT_EQ(now.images[0].size(), QSize(AIMessageDelegate::kUserThumb, AIMessageDelegate::kUserThumb));
    EXPECT_EQ(now.chips.size(), 1u);
    EXPECT_LE(now.chips[0].width(), AIMessageDelegate::kChipMaxWidth);
    EXPECT_GT(now.bubble.left(), width / 3) << "the user's bubble stands at the right";
}

struct FrameCase
{
    const char* name;
    AIProvider provider;
    const char* key;
    const char* model;
    bool banner;
    const char* chip;
};

void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name;
}

class AssistantFrame : public AssistantScreen, public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P(AssistantFrame, ShowsTheConfiguredProviderModelAndBanner)
{
    const FrameCase& c = GetParam();
    AIConfig config = endpoint();
    config.provider = c.provider;
    config.apiKey = QString::fromUtf8(c.key);
    config.model = QString::fromUtf8(c.model);
    if (c.provider == AIProvider::custom)
        config.baseUrl.clear();
    open(endpoint());
    runTask(providers_->read(aiConfigProvider).updateConfig(config));
    settle();
    EXPECT_EQ(screen_->title(), u"Cuộc trò chuyện mới"_s);
    EXPECT_EQ(screen_->providerChipText(), QString::fromUtf8(c.chip));
    EXPECT_EQ(screen_->modelText(), QString::fromUtf8(c.model));
    EXPECT_EQ(screen_->showsSetupBanner(), c.banner);
    EXPECT_EQ(screen_->connectionLine(),
              u"Đang kết nối: "_s + AIProviderExtension::displayName(c.provider) + u" ("_s + QString::fromUtf8(c.model)
                  + u')');
    if (c.banner) {
        screen_->bannerButton()->click();
        settle();
        EXPECT_EQ(router_->router().location(), u"/ai/config"_s);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AssistantFrame,
    ::testing::Values(FrameCase{"gemini_without_key", AIProvider::gemini, "", "gemini-2.0-flash", true, "Google"},
                      FrameCase{"openai_with_key", AIProvider::openai, "sk-test", "gpt-4o", false, "OpenAI"},
                      FrameCase{"custom_without_url", AIProvider::custom, "", "", false, "Custom"},
                      FrameCase{"system", AIProvider::system, "", "qvrzentrivo", false, "i-Zentrivo"}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST_F(AssistantScreen, TheAppBarOpensTheHubAndSettingsAndTheTitleFollowsTheConversation)
{
    server_.on("/p/v1/chat/completions", test::streamedAnswer({"Chào"}));
    open(endpoint());
    EXPECT_EQ(screen_->historyButton()->toolTip(), u"Lịch sử & Các phiên chat"_s);
    screen_->hubButton()->click();
    settle();
    EXPECT_EQ(router_->router().location(), u"/ai/hub"_s);
    router_->router().go(u"/ai"_s);
    settle();
    screen_->settingsButton()->click();
    settle();
    EXPECT_EQ(router_->router().location(), u"/ai/config"_s);

    typeIntoField(u"Kế hoạch quý hai"_s);
    pressEnter();
    ASSERT_TRUE(awaitReplyEnd());
    EXPECT_EQ(screen_->title(), u"Kế hoạch quý hai"_s);
    screen_->newChatButton()->click();
    ASSERT_TRUE(waitUntil([&] { return chat().value().empty() && screen_->title() == u"Cuộc trò chuyện mới"_s; }, 5s));
    EXPECT_EQ(sessions().value().size(), 2u);
}

TEST_F(AssistantScreen, WithoutACurrentConversationTheTitleIsTheCataloguesNewChatText)
{
    static const L10nEn english;
    providers_->overrideWith(l10nProvider, [](platform::state::Ref&) -> const L10n* { return &english; });
    open(endpoint());
    EXPECT_EQ(screen_->title(), u"New Chat"_s);
}

// Screenshots of every state, in both themes, for a person to judge.
class AssistantLooks : public AssistantScreen, public ::testing::WithParamInterface<ThemeMode>
{
protected:
    QString themeName() const { return GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s; }
    void take(const QString& name) { EXPECT_TRUE(shoot(u"ai-assistant-"_s + name + u'-' + themeName())); }
};

TEST_P(AssistantLooks, EveryStateIsShot)
{
    setTheme(GetParam());
    AIConfig config = endpoint();
    config.provider = AIProvider::gemini;
    config.model = u"gemini-2.0-flash"_s;
    open(config, QSize(900, 820));
    take(u"start"_s);

    const auto message = [](const char* role, const QString& content) {
        ChatMessage m;
        m.role = QString::fromUtf8(role);
        m.content = content;
        m.timestamp = clock().addSecs(-30);
        return m;
    };
    ChatMessage asked = message("user", u"Mô tả hai ảnh này và tóm tắt tài liệu giúp tôi"_s);
    asked.images = QStringList{pngBase64(QColor(0x3B82F6), QSize(300, 200)), pngBase64(QColor(0x10B981), QSize(200, 300))};
    asked.attachmentNames = QStringList{u"anh-1.png"_s, u"anh-2.png"_s, u"bao-cao-quy-2-rat-dai-ten-tep.pdf"_s};
    ChatMessage answered = message("assistant", u"## Tóm tắt\nẢnh thứ nhất màu **xanh dương**, ảnh thứ hai màu xanh lá."
                                                u"\n\n```json\n{\"ok\": true}\n```\nDùng `jq` để đọc."_s);
    answered.notice = u"↪ Đã trả lời bằng i-Zentrivo vì Google Gemini không phản hồi."_s;
    ChatMessage failed = message("assistant", u"❌ Lỗi kết nối AI: Hết thời gian chờ\n\n👉 Vui lòng kiểm tra lại API Key."_s);
    failed.isError = true;
    ChatMessage streaming = message("assistant", u"Đang viết câu trả lời"_s);
    streaming.isStreaming = true;
    chat().set({asked, answered, message("user", u"Thử lại"_s), failed, message("user", u"Viết tiếp"_s), streaming});
    settle();
    take(u"conversation"_s);

    // Waiting for the first piece, and a reply that grows.
    ChatMessage thinking = message("assistant", QString());
    thinking.isStreaming = true;
    ChatMessage growing = message("assistant", u"### Ý chính\nĐang viết **câu trả lời**"_s);
    growing.isStreaming = true;
    const std::vector<ChatMessage> shown = chat().value();
    chat().set({message("user", u"Câu một"_s), growing, message("user", u"Câu hai"_s), thinking});
    take(u"streaming"_s);
    chat().set(shown);
    settle();

    std::vector<ChatMessage> finished = chat().value();
    finished.back().isStreaming = false;
    finished.back().content = u"Xong rồi."_s;
    chat().set(finished);
    composer().addPickedImage(QImage::fromData(QByteArray::fromBase64(pngBase64(Qt::red).toLatin1())), u"x.png"_s);
    pickFile(u"ghi-am.mp3"_s, QByteArray("ID3") + QByteArray(64, '\0'));
    pickFile(u"so-lieu.txt"_s, "số liệu");
    typeIntoField(u"Xử lý ảnh này"_s);
    take(u"pending"_s);

    runTask(sessions().createSession(u"Kế hoạch quý hai"_s, u"gemini"_s, u"m"_s));
    runTask(sessions().createSession(u"Email xin nghỉ phép gửi quản lý trực tiếp"_s, u"gemini"_s, u"m"_s));
    screen_->openDrawer();
    take(u"drawer"_s);
    screen_->drawer()->close();

    QPointer<DraggableSheet> sheet = composer().showAttachmentPicker();
    take(u"attach-sheet"_s);
    sheet->dismiss();
    settle();

    QPointer<QDialog> draw = composer().showGenerateImageDialog();
    take(u"draw-dialog"_s);
    draw->reject();
    settle();

    QPointer<QDialog> confirm = screen_->confirmClearAll();
    take(u"confirm"_s);
    confirm->reject();
    settle();

    // A narrow window: the bubbles and the bar keep to it.
    window_->resize(420, 760);
    screen_->setGeometry(window_->rect());
    settle();
    take(u"narrow"_s);
}

INSTANTIATE_TEST_SUITE_P(Themes, AssistantLooks, ::testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const ::testing::TestParamInfo<ThemeMode>& info) {
                             return std::string(info.param == ThemeMode::dark ? "dark" : "light");
                         });

} // namespace
} // namespace zv
