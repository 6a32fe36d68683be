// The thread composer as a real widget on the offscreen platform: its keys, its send with a slow host, Escape,
// its attachment pickers with files on disk, and the quote text it shares with the reply list.
#include "features/thread_widgets/thread_composer.h"

#include "core/matrix/rooms/message_send_exception.h"
#include "features/chat_room/composer_surface/composer_text_field.h"
#include "features/media_send/reply_media_thumbnail.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/support/run_task.h"
#include "tests/support/type_text.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFuture>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

TimelineMessage message(MessageType type, QString body, std::optional<QString> filename = std::nullopt)
{
    TimelineMessage m;
    m.eventId = u"$e"_s + QString::number(qHash(body));
    m.senderId = u"@lan:example.org"_s;
    m.senderName = u"Lan"_s;
    m.type = type;
    m.body = std::move(body);
    m.filename = std::move(filename);
    m.timestamp = QDateTime::currentDateTime();
    return m;
}

ThreadMediaAttachment fileAttachment(const QString& name = u"bao-cao.pdf"_s)
{
    return ThreadMediaAttachment{QByteArray("%PDF-1.4 test"), name, std::nullopt};
}

// A composer in a window over a host that records its sends and finishes each one when the test says so.
struct ComposerUnderTest
{
    ComposerUnderTest()
    {
        window = std::make_unique<QWidget>();
        window->resize(480, 320);
        composer = new ThreadComposer(&controller, [this](QString text, std::optional<ThreadMediaAttachment> file) {
            return send(std::move(text), std::move(file));
        }, window.get());
        composer->setGeometry(0, 120, 480, 200);
        composer->setCtrlEnterToSend([this] { return ctrlEnterToSend; });
        composer->setOnCancelReply([this] { composer->setReplyTo(std::nullopt); });
        QObject::connect(composer, &ThreadComposer::failureShown, composer,
            [this](const QString& text) { failures.append(text); });
        window->show();
        composer->textField()->setFocus();
    }

    QCoro::Task<void> send(QString text, std::optional<ThreadMediaAttachment> file)
    {
        sent.emplace_back(text, file);
        if (!holdSends)
            co_return;
        gate = std::make_shared<QPromise<bool>>();
        gate->start();
        QFuture<bool> outcome = gate->future();
        const bool ok = co_await outcome;
        if (!ok)
            throw MessageSendException(u"Mất kết nối tới máy chủ"_s, u"SEND_FAILED"_s);
    }

    void finishSend(bool ok)
    {
        ASSERT_TRUE(gate);
        gate->addResult(ok);
        gate->finish();
        gate.reset();
        ASSERT_TRUE(test::waitUntil([this] { return !composer->isSending(); }));
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // With the text given, the key needs no ASCII mapping (the keypad's Enter has none).
        const QString text = key == Qt::Key_Escape ? u"\x1b"_s : u"\r"_s;
        QTest::sendKeyEvent(QTest::Click, composer->textField(), Qt::Key(key), text, modifiers);
    }

    void type(const QString& text) { test::typeText(composer->textField(), text); }

    QAbstractButton* button(const QString& name) const { return composer->findChild<QAbstractButton*>(name); }

    ComposerTextController controller;
    std::unique_ptr<QWidget> window;
    ThreadComposer* composer = nullptr;
    bool ctrlEnterToSend = false;
    bool holdSends = false;
    std::shared_ptr<QPromise<bool>> gate;
    std::vector<std::pair<QString, std::optional<ThreadMediaAttachment>>> sent;
    QStringList failures;
};

// -- keys --

struct KeyCase
{
    std::string name;
    bool ctrlEnterToSend;
    Qt::KeyboardModifiers modifiers;
    int key;
    bool sends;
};

class ThreadComposerKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ThreadComposerKeys, EnterSendsOnlyWithTheModifiersThePreferenceNames)
{
    const KeyCase& c = GetParam();
    ComposerUnderTest t;
    t.ctrlEnterToSend = c.ctrlEnterToSend;
    t.type(u"chào"_s);
    t.press(c.key, c.modifiers);
    if (c.sends) {
        ASSERT_EQ(t.sent.size(), 1u);
        EXPECT_EQ(t.sent[0].first, u"chào"_s);
        EXPECT_EQ(t.controller.text(), QString());
    } else {
        EXPECT_TRUE(t.sent.empty());
        // The key went on to the field: a line break.
        EXPECT_EQ(t.controller.text(), u"chào\n"_s);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadComposerKeys, ::testing::Values(
    KeyCase{"off_enter", false, Qt::NoModifier, Qt::Key_Return, true},
    KeyCase{"off_keypad_enter", false, Qt::KeypadModifier, Qt::Key_Enter, true},
    KeyCase{"off_meta_enter", false, Qt::MetaModifier, Qt::Key_Return, true},
    KeyCase{"off_shift_enter", false, Qt::ShiftModifier, Qt::Key_Return, false},
    KeyCase{"off_ctrl_enter", false, Qt::ControlModifier, Qt::Key_Return, false},
    KeyCase{"off_alt_enter", false, Qt::AltModifier, Qt::Key_Return, false},
    KeyCase{"on_enter", true, Qt::NoModifier, Qt::Key_Return, false},
    KeyCase{"on_ctrl_enter", true, Qt::ControlModifier, Qt::Key_Return, true},
    KeyCase{"on_meta_enter", true, Qt::MetaModifier, Qt::Key_Return, true},
    KeyCase{"on_ctrl_shift_enter", true, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Return, false},
    KeyCase{"on_ctrl_alt_enter", true, Qt::ControlModifier | Qt::AltModifier, Qt::Key_Return, false}),
    [](const auto& info) { return info.param.name; });

TEST(ThreadComposer, EnterWhileAnInputMethodComposesNeitherSendsNorBreaksTheLine)
{
    for (const bool ctrlEnterToSend : {false, true}) {
        ComposerUnderTest t;
        t.ctrlEnterToSend = ctrlEnterToSend;
        t.type(u"xin "_s);
        QInputMethodEvent preedit(u"chà"_s, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 3, 1)});
        QApplication::sendEvent(t.composer->textField(), &preedit);
        ASSERT_TRUE(t.controller.value().isComposing());
        t.press(Qt::Key_Return, ctrlEnterToSend ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_TRUE(t.sent.empty());
        EXPECT_EQ(t.controller.text(), u"xin chà"_s);
        // The send button is no way around it either.
        t.composer->handleSend();
        EXPECT_TRUE(t.sent.empty());
    }
}

// -- sending --

TEST(ThreadComposer, SendsTrimmedTextAndNothingForBlankTextWithoutAttachment)
{
    ComposerUnderTest t;
    t.controller.setText(u"  \n chào cả nhà \n "_s);
    t.press(Qt::Key_Return);
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0].first, u"chào cả nhà"_s);
    EXPECT_FALSE(t.sent[0].second);

    t.controller.setText(u"   "_s);
    t.button(u"thread_send_button"_s)->click();
    t.press(Qt::Key_Return);
    EXPECT_EQ(t.sent.size(), 1u);
    EXPECT_TRUE(t.failures.isEmpty());
}

TEST(ThreadComposer, AnAttachmentAloneGoesWithEmptyTextAndIsDroppedAfterTheSend)
{
    ComposerUnderTest t;
    t.composer->setAttachment(fileAttachment());
    // Enter on a blank field sends the attachment too.
    t.press(Qt::Key_Return);
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0].first, QString());
    ASSERT_TRUE(t.sent[0].second);
    EXPECT_EQ(t.sent[0].second->fileName, u"bao-cao.pdf"_s);
    EXPECT_FALSE(t.composer->attachment());
    EXPECT_FALSE(t.composer->findChild<QWidget*>(u"thread_attachment_preview"_s)->isVisible());
}

struct TypingCase
{
    std::string name;
    QString typedDuringSend;
    QString textAfter;
};

class ThreadComposerSlowSend : public ::testing::TestWithParam<TypingCase> {};

TEST_P(ThreadComposerSlowSend, KeepsWhatWasTypedDuringTheSend)
{
    const TypingCase& c = GetParam();
    ComposerUnderTest t;
    t.holdSends = true;
    t.type(u"xin chào"_s);
    t.press(Qt::Key_Return);
    ASSERT_TRUE(t.composer->isSending());
    EXPECT_FALSE(t.button(u"thread_attach_button"_s)->isEnabled());
    EXPECT_FALSE(t.button(u"thread_emoji_button"_s)->isEnabled());
    EXPECT_FALSE(t.button(u"thread_send_button"_s)->isEnabled());
    // One send at a time: another Enter does nothing while it runs.
    t.press(Qt::Key_Return);
    EXPECT_EQ(t.sent.size(), 1u);
    // The field stays editable.
    t.type(c.typedDuringSend);
    t.finishSend(true);
    EXPECT_EQ(t.controller.text(), c.textAfter);
    EXPECT_TRUE(t.button(u"thread_send_button"_s)->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadComposerSlowSend, ::testing::Values(
    TypingCase{"typed_a_character", u"!"_s, u"xin chào!"_s},
    TypingCase{"typed_nothing", QString(), QString()}),
    [](const auto& info) { return info.param.name; });

TEST(ThreadComposer, ASendFinishedAfterTheHostSwappedTheControllerLeavesTheNewTextAlone)
{
    ComposerUnderTest t;
    t.holdSends = true;
    t.type(u"cũ"_s);
    t.press(Qt::Key_Return);
    const int generation = t.composer->editGeneration();
    ComposerTextController other;
    other.setText(u"cũ"_s);
    t.composer->setController(&other);
    EXPECT_GT(t.composer->editGeneration(), generation);
    t.finishSend(true);
    EXPECT_EQ(other.text(), u"cũ"_s);
    t.composer->setController(&t.controller);
}

TEST(ThreadComposer, AFailedSendKeepsTextAndAttachmentAndSaysWhy)
{
    ComposerUnderTest t;
    t.holdSends = true;
    t.composer->setAttachment(fileAttachment());
    t.type(u"gửi lại sau"_s);
    t.button(u"thread_send_button"_s)->click();
    ASSERT_TRUE(t.composer->isSending());
    t.finishSend(false);
    EXPECT_EQ(t.failures, QStringList{u"Lỗi gửi phản hồi: Mất kết nối tới máy chủ"_s});
    ASSERT_NE(SnackBarOverlay::current(t.window.get()), nullptr);
    EXPECT_EQ(SnackBarOverlay::current(t.window.get())->text(), u"Lỗi gửi phản hồi: Mất kết nối tới máy chủ"_s);
    EXPECT_EQ(t.controller.text(), u"gửi lại sau"_s);
    ASSERT_TRUE(t.composer->attachment());
    EXPECT_TRUE(t.button(u"thread_send_button"_s)->isEnabled());
    EXPECT_TRUE(t.button(u"thread_attach_button"_s)->isEnabled());

    // Another error than the send's own keeps its text.
    t.composer->setOnSend([](QString, std::optional<ThreadMediaAttachment>) -> QCoro::Task<void> {
        throw std::runtime_error("queue closed");
        co_return;
    });
    test::runTask(t.composer->handleSend());
    EXPECT_EQ(t.failures.last(), u"Lỗi gửi phản hồi: queue closed"_s);
}

TEST(ThreadComposer, EscapeClearsTheReplyThenTheAttachmentThenNothing)
{
    ComposerUnderTest t;
    t.composer->setReplyTo(message(MessageType::text, u"câu hỏi"_s));
    t.composer->setAttachment(fileAttachment());
    auto* banner = t.composer->findChild<QWidget*>(u"thread_reply_banner"_s);
    ASSERT_TRUE(banner->isVisible());

    t.press(Qt::Key_Escape);
    EXPECT_FALSE(t.composer->replyTo());
    EXPECT_FALSE(banner->isVisible());
    EXPECT_TRUE(t.composer->attachment());

    t.press(Qt::Key_Escape);
    EXPECT_FALSE(t.composer->attachment());

    t.type(u"còn đây"_s);
    t.press(Qt::Key_Escape);
    EXPECT_EQ(t.controller.text(), u"còn đây"_s);
}

TEST(ThreadComposer, TheBannerShowsTheTargetAndItsCloseButtonCancels)
{
    ComposerUnderTest t;
    TimelineMessage target = message(MessageType::text, u"một\n\n  hai   ba"_s);
    t.composer->setReplyTo(target);
    const auto labels = t.composer->findChildren<QLabel*>();
    QStringList shown;
    for (const QLabel* label : labels)
        shown << label->accessibleName();
    EXPECT_TRUE(shown.contains(u"Lan"_s));
    EXPECT_TRUE(shown.contains(u"một hai ba"_s));
    auto* close = t.button(u"thread_reply_banner_close"_s);
    EXPECT_EQ(close->toolTip(), u"Hủy trích dẫn (Esc)"_s);
    close->click();
    EXPECT_FALSE(t.composer->replyTo());
}

// The media cache holding every picture at once.
class PictureSource : public ReplyThumbnailSource
{
public:
    std::optional<QByteArray> memoryMedia(const QString&) const override
    {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    bool roomServiceExists() const override { return true; }
    QCoro::Task<std::optional<QByteArray>> getMediaBytes(QString, TimelineMessage) override { co_return std::nullopt; }
};

TEST(ThreadComposer, TheBannerShowsAThumbnailOnlyForMediaTargets)
{
    ComposerUnderTest t;
    t.composer->setRoomId(u"!room:example.org"_s);
    t.composer->setThumbnailSource(std::make_shared<PictureSource>());
    TimelineMessage picture = message(MessageType::image, u"Hoàng hôn"_s, u"IMG_2.jpg"_s);
    picture.mediaUrl = u"mxc://example.org/img"_s;
    t.composer->setReplyTo(picture);
    auto* thumbnail = t.composer->findChild<ReplyMediaThumbnail*>(u"thread_reply_banner_thumbnail"_s);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_TRUE(thumbnail->isVisible());
    EXPECT_TRUE(thumbnail->showsPicture());
    EXPECT_EQ(thumbnail->eventId(), picture.eventId);
    t.composer->setReplyTo(message(MessageType::text, u"chữ thôi"_s));
    EXPECT_FALSE(thumbnail->isVisible());
}

TEST(ThreadComposer, EmojiGoAtTheEndWhereverTheCaretIs)
{
    ComposerUnderTest t;
    t.controller.setValue(ComposerValue::collapsed(u"hay quá"_s, 0));
    t.composer->showEmojiPicker();
    QDialog* picker = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        picker = t.window->findChild<QDialog*>(u"thread_emoji_picker"_s);
        return picker && picker->isVisible();
    }));
    const auto buttons = picker->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 16);
    picker->findChild<QToolButton*>(u"thread_quick_emoji_1"_s)->click();
    EXPECT_EQ(t.controller.text(), u"hay quá❤️"_s);
    EXPECT_EQ(ThreadComposer::quickEmoji().size(), 16);
    EXPECT_EQ(ThreadComposer::quickEmoji().at(1), u"\u2764\uFE0F"_s);
}

// -- attachment pickers --

struct PickCase
{
    std::string name;
    // "big": a sparse file past the ceiling; "missing": a path that does not exist; "small": a real file;
    // "cancel": nothing picked; "fails": the picker throws.
    std::string file;
    QString failure;
    bool attaches;
};

class ThreadComposerFilePick : public ::testing::TestWithParam<PickCase> {};

TEST_P(ThreadComposerFilePick, ChecksTheSizeOnDiskBeforeReading)
{
    const PickCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = dir.filePath(u"tai-lieu.bin"_s);
    if (c.file == "big") {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sparse: its size is past the ceiling without the disk holding it.
        ASSERT_TRUE(file.resize(ThreadComposer::maxAttachmentBytes() + 1));
    } else if (c.file == "small") {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("nội dung");
    } else if (c.file == "missing") {
        path = dir.filePath(u"khong-con.bin"_s);
    }
    ComposerUnderTest t;
    t.composer->setAttachment(fileAttachment(u"truoc-do.pdf"_s));
    ThreadAttachmentPickers pickers;
    pickers.pickFile = [&](QWidget*) -> QCoro::Task<std::optional<ThreadAttachmentPickers::Picked>> {
        if (c.file == "fails")
            throw std::runtime_error("portal gone");
        if (c.file == "cancel")
            co_return std::nullopt;
        co_return ThreadAttachmentPickers::Picked{path, u"tai-lieu.bin"_s};
    };
    t.composer->setPickers(pickers);
    test::runTask(t.composer->pickFile());
    if (c.failure.isEmpty())
        EXPECT_TRUE(t.failures.isEmpty());
    else
        EXPECT_EQ(t.failures, QStringList{c.failure});
    ASSERT_TRUE(t.composer->attachment());
    if (c.attaches) {
        EXPECT_EQ(t.composer->attachment()->fileName, u"tai-lieu.bin"_s);
        EXPECT_EQ(t.composer->attachment()->bytes, QByteArray("nội dung"));
        EXPECT_FALSE(t.composer->attachment()->mimeType);
    } else {
        // The earlier attachment stays.
        EXPECT_EQ(t.composer->attachment()->fileName, u"truoc-do.pdf"_s);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadComposerFilePick, ::testing::Values(
    PickCase{"small_file", "small", QString(), true},
    PickCase{"over_the_queue_ceiling", "big", u"Tệp quá lớn so với giới hạn cho phép"_s, false},
    PickCase{"unreadable", "missing", u"Không đọc được nội dung tệp"_s, false},
    PickCase{"picker_fails", "fails", u"Không chọn được tệp"_s, false},
    PickCase{"cancelled", "cancel", QString(), false}),
    [](const auto& info) { return info.param.name; });

TEST(ThreadComposer, TheCeilingIsTheQueuesLessTheSealOverhead)
{
    EXPECT_EQ(ThreadComposer::maxAttachmentBytes(), 262144000 - 16);
}

TEST(ThreadComposer, APickedPictureIsReencodedAsJpegAndNamedWhenThePickerGivesNoName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"anh.png"_s);
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(QColor(0x2E7D32));
    ASSERT_TRUE(image.save(path, "PNG"));
    const QString junk = dir.filePath(u"khong-phai-anh.png"_s);
    {
        QFile file(junk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }

    ComposerUnderTest t;
    QString next = path;
    QString reported;
    ThreadAttachmentPickers pickers;
    pickers.pickImage = [&](QWidget*) -> QCoro::Task<std::optional<ThreadAttachmentPickers::Picked>> {
        co_return ThreadAttachmentPickers::Picked{next, reported};
    };
    t.composer->setPickers(pickers);

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    test::runTask(t.composer->pickImage());
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(t.composer->attachment());
    const ThreadMediaAttachment picked = *t.composer->attachment();
    EXPECT_EQ(picked.mimeType, std::optional<QString>(u"image/jpeg"_s));
    EXPECT_TRUE(picked.bytes.startsWith("\xFF\xD8"));
    EXPECT_EQ(QImage::fromData(picked.bytes).size(), QSize(64, 40));
    ASSERT_TRUE(picked.fileName.startsWith(u"thread_image_"_s) && picked.fileName.endsWith(u".jpg"_s));
    const qint64 stamp = picked.fileName.mid(13, picked.fileName.size() - 17).toLongLong();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_TRUE(t.composer->findChild<QWidget*>(u"thread_attachment_preview"_s)->isVisible());

    // A named pick keeps its name; bytes that are no picture fail and keep the earlier attachment.
    reported = u"bien.png"_s;
    test::runTask(t.composer->pickImage());
    EXPECT_EQ(t.composer->attachment()->fileName, u"bien.jpg"_s);
    next = junk;
    test::runTask(t.composer->pickImage());
    ASSERT_EQ(t.failures.size(), 1);
    EXPECT_TRUE(t.failures[0].startsWith(u"Lỗi chọn hình: "_s));
    EXPECT_EQ(t.composer->attachment()->fileName, u"bien.jpg"_s);
}

// -- quote text --

struct QuoteCase
{
    std::string name;
    TimelineMessage message;
    QString quote;
};

TimelineMessage redacted()
{
    TimelineMessage m = message(MessageType::text, u"bí mật"_s);
    m.isRedacted = true;
    return m;
}

class ThreadQuoteText : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(ThreadQuoteText, Reads)
{
    EXPECT_EQ(ThreadComposer::formatReplyQuoteText(GetParam().message), GetParam().quote);
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadQuoteText, ::testing::Values(
    QuoteCase{"redacted_flag", redacted(), u"Tin nhắn đã được thu hồi"_s},
    QuoteCase{"redacted_type", message(MessageType::redacted, QString()), u"Tin nhắn đã được thu hồi"_s},
    QuoteCase{"image_with_caption", message(MessageType::image, u"Hoàng hôn"_s, u"IMG_1.jpg"_s), u"📷 Hoàng hôn"_s},
    QuoteCase{"image_body_is_its_name", message(MessageType::image, u"IMG_1.jpg"_s, u"IMG_1.jpg"_s),
        u"📷 [Hình ảnh]"_s},
    QuoteCase{"video_without_caption", message(MessageType::video, u"clip.mp4"_s, u"clip.mp4"_s), u"🎬 [Video]"_s},
    QuoteCase{"video_with_caption", message(MessageType::video, u"Buổi họp"_s, u"clip.mp4"_s), u"🎬 Buổi họp"_s},
    QuoteCase{"audio", message(MessageType::audio, u"voice.ogg"_s), u"🎤 [Tin nhắn thoại]"_s},
    QuoteCase{"file_named", message(MessageType::file, u"x"_s, u"hop-dong.pdf"_s), u"📎 hop-dong.pdf"_s},
    QuoteCase{"file_empty_name", message(MessageType::file, u"x"_s, QString()), u"📎 "_s},
    QuoteCase{"file_without_name", message(MessageType::file, u"x"_s), u"📎 Tệp đính kèm"_s},
    QuoteCase{"location", message(MessageType::location, u"geo:1,2"_s), u"📍 [Vị trí]"_s},
    QuoteCase{"poll", message(MessageType::poll, u"📊 [POLL_DATA]: {}"_s), u"📊 [Bình chọn]"_s},
    QuoteCase{"text_spaced", message(MessageType::text, u"  một\n\nhai    ba\t bốn "_s), u"một hai ba bốn"_s},
    QuoteCase{"text_blank", message(MessageType::text, u" \n "_s), u"Tin nhắn"_s},
    QuoteCase{"notice_plain", message(MessageType::notice, u"<b>đậm</b>"_s), u"<b>đậm</b>"_s}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zv
