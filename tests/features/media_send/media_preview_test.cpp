// The pre-send preview and the measuring of picked pictures: the size texts, the header probe, the captions of
// several files, the caption keys (Enter, Shift+Enter, input-method composition), dropping files, the upload
// mode of one send, and one preview per window.
#include "features/media_send/media_preview_caption_modal.h"
#include "features/media_send/media_selection_measurer.h"

#include "tests/features/media_send/media_send_test_support.h"
#include "tests/support/run_task.h"
#include "tests/support/type_text.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

// -- sizes --

struct SizeCase
{
    qint64 bytes;
    const char* text;
};

class FormattedSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FormattedSize, ReadsInBytesKilobytesOrMegabytes)
{
    EXPECT_EQ(MediaPreviewItem::formattedSizeOf(GetParam().bytes), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, FormattedSize, ::testing::Values(
    SizeCase{0, "0 B"}, SizeCase{1023, "1023 B"}, SizeCase{1024, "1.0 KB"}, SizeCase{12800, "12.5 KB"},
    SizeCase{1048575, "1024.0 KB"}, SizeCase{1048576, "1.00 MB"}, SizeCase{5 * 1048576 + 524288, "5.50 MB"}));

// -- probing --

// A picture padded with zeros to exactly `total` bytes: decoders stop at the picture's end.
QByteArray paddedPicture(QSize size, qint64 total)
{
    QByteArray bytes = encodedPicture(size, QColor(0xF59E0B));
    bytes.append(QByteArray(total - bytes.size(), '\0'));
    return bytes;
}

struct ProbeCase
{
    const char* name;
    std::function<QByteArray()> bytes;
    std::optional<MediaPixelSize> size;
};

std::ostream& operator<<(std::ostream& out, const ProbeCase& c) { return out << c.name; }

class ProbeImage : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeImage, ReadsTheSizeOrNothing)
{
    EXPECT_EQ(runTask(MediaSelectionMeasurer::probeImage(GetParam().bytes())), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Table, ProbeImage, ::testing::Values(
    ProbeCase{"empty", [] { return QByteArray(); }, std::nullopt},
    ProbeCase{"one_pixel_png", [] { return encodedPicture(QSize(1, 1), Qt::red); }, MediaPixelSize{1, 1}},
    ProbeCase{"jpeg", [] { return encodedPicture(QSize(640, 480), Qt::blue, "JPG"); }, MediaPixelSize{640, 480}},
    ProbeCase{"not_a_picture", [] { return QByteArray("%PDF-1.4 not a picture"); }, std::nullopt},
    ProbeCase{"exactly_32_mib", [] { return paddedPicture(QSize(3, 2), MediaSelectionMeasurer::kMaxProbeBytes); },
        MediaPixelSize{3, 2}},
    ProbeCase{"one_byte_over_32_mib",
        [] { return paddedPicture(QSize(3, 2), MediaSelectionMeasurer::kMaxProbeBytes + 1); }, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeasureAll, SizesUnmeasuredPicturesAndPassesEverythingElseOn)
{
    auto picture = MediaPreviewItem::make(encodedPicture(QSize(30, 20), Qt::green), u"a.png"_s, u"image/png"_s,
        true, false);
    picture->caption = u"ảnh một"_s;
    auto measured = MediaPreviewItem::make(encodedPicture(QSize(30, 20), Qt::green), u"b.png"_s, u"image/png"_s,
        true, false);
    measured->width = 7;
    measured->height = 9;
    auto broken = MediaPreviewItem::make("garbage", u"c.jpg"_s, u"image/jpeg"_s, true, false);
    auto video = MediaPreviewItem::make("....", u"d.mp4"_s, u"video/mp4"_s, false, true);
    auto file = MediaPreviewItem::make("%PDF", u"e.pdf"_s, u"application/pdf"_s, false, false);

    const MediaPreviewItems out = runTask(MediaSelectionMeasurer::measureAll({picture, measured, broken, video, file}));
    ASSERT_EQ(out.size(), 5u);
    EXPECT_NE(out[0], picture);
    EXPECT_EQ(out[0]->width, 30);
    EXPECT_EQ(out[0]->height, 20);
    EXPECT_EQ(out[0]->caption, u"ảnh một"_s);
    EXPECT_EQ(out[0]->name, u"a.png"_s);
    EXPECT_FALSE(picture->width);
    EXPECT_EQ(out[1], measured);
    EXPECT_EQ(out[2], broken);
    EXPECT_EQ(out[3], video);
    EXPECT_EQ(out[4], file);
}

// -- the preview --

class Preview : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { loadTestFonts(); }

    Preview()
    {
        window.resize(900, 820);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    ~Preview() override
    {
        if (dialog())
            dialog()->reject();
        waitUntil([this] { return !running; }, std::chrono::seconds(2));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static MediaPreviewItems threeFiles()
    {
        return {MediaPreviewItem::make(encodedPicture(QSize(1200, 800), QColor(0x0EA5E9), "JPG"), u"bien.jpg"_s,
                    u"image/jpeg"_s, true, false),
            MediaPreviewItem::make(QByteArray(3 * 1048576 + 40000, 'v'), u"quay_phim.mp4"_s, u"video/mp4"_s, false,
                true),
            MediaPreviewItem::make(QByteArray(12800, 'p'), u"bao_cao_quy_4_2026.pdf"_s, u"application/pdf"_s, false,
                false)};
    }

    // Opens the preview; its answer lands in `outcome` when it closes.
    void open(MediaPreviewItems items, std::optional<QString> caption = std::nullopt,
        MediaUploadMode mode = MediaUploadMode::autoOptimize)
    {
        running = true;
        task_ = starter_(this, std::move(items), std::move(caption), mode);
        ASSERT_TRUE(waitUntil([this] { return dialog() && dialog()->isVisible(); }, std::chrono::seconds(3)));
        // The window under it may still be taking its own activation: the preview comes to the front after it.
        ASSERT_TRUE(waitUntil([this] {
            if (!dialog()->isActiveWindow())
                dialog()->activateWindow();
            QTest::qWait(20);
            return dialog()->isActiveWindow();
        }, std::chrono::seconds(3)));
    }

    MediaPreviewCaptionModal* dialog() const { return window.findChild<MediaPreviewCaptionModal*>(); }

    bool closed() { return waitUntil([this] { return !running; }, std::chrono::seconds(3)); }

    void clickThumb(int index)
    {
        auto* thumb = dialog()->findChild<QWidget*>(u"media_preview_thumb_%1"_s.arg(index));
        ASSERT_NE(thumb, nullptr);
        QTest::mouseClick(thumb, Qt::LeftButton);
    }

    QWidget window;
    bool running = false;
    std::optional<MediaPreviewResult> outcome;

private:
    static QCoro::Task<void> starter_(Preview* self, MediaPreviewItems items, std::optional<QString> caption,
        MediaUploadMode mode)
    {
        std::optional<MediaPreviewResult> result =
            co_await MediaPreviewCaptionModal::show(&self->window, caption, mode, std::move(items), u"Nhóm Dự án"_s);
        self->outcome = std::move(result);
        self->running = false;
    }
    std::optional<QCoro::Task<void>> task_;
};

// The preview lies over the whole of the window it opens from, inside it, so that the window shows dimmed
// through its backdrop (black at 87 %) on any desktop, with or without a compositing window manager.
TEST_F(Preview, DimsTheWindowItOpensOver)
{
    auto* ground = new QWidget(&window);
    ground->setAutoFillBackground(true);
    QPalette white = ground->palette();
    white.setColor(QPalette::Window, Qt::white);
    ground->setPalette(white);
    ground->setGeometry(window.rect());
    ground->show();
    open(threeFiles());
    MediaPreviewCaptionModal* preview = dialog();
    EXPECT_FALSE(preview->isWindow());
    EXPECT_EQ(preview->geometry(), window.rect());
    window.resize(1000, 760);
    QCoreApplication::processEvents();
    EXPECT_EQ(preview->geometry(), window.rect()) << "it follows the window";
    // A corner of the backdrop: white under black at 87 % reads as a dark grey, not black.
    const QColor corner = window.grab(QRect(4, 4, 1, 1)).toImage().pixelColor(0, 0);
    EXPECT_NEAR(corner.red(), 255 * (255 - 222) / 255, 4);
    EXPECT_EQ(corner.red(), corner.blue());
}

TEST_F(Preview, KeepsEachFilesCaptionAndSendsWhatTheFieldHolds)
{
    MediaPreviewItems items = threeFiles();
    open(items, u"Chú thích từ ô soạn"_s);
    MediaPreviewCaptionModal* preview = dialog();
    EXPECT_EQ(preview->titleLabel()->toolTip(), u"Gửi tới Nhóm Dự án"_s);
    EXPECT_EQ(preview->countLabel()->text(), u"3 tệp được chọn • "_s + items[0]->formattedSize());
    EXPECT_EQ(preview->positionBadge()->text(), u"1 / 3"_s);
    EXPECT_TRUE(preview->thumbnailStrip()->isVisible());
    EXPECT_EQ(preview->captionField()->toPlainText(), u"Chú thích từ ô soạn"_s);
    EXPECT_TRUE(preview->captionField()->hasFocus());
    // The composer's caption is not the first file's until the user leaves it or sends.
    EXPECT_TRUE(items[0]->caption.isEmpty());

    clickThumb(1);
    EXPECT_EQ(preview->currentIndex(), 1);
    EXPECT_EQ(preview->positionBadge()->text(), u"2 / 3"_s);
    EXPECT_EQ(preview->countLabel()->text(), u"3 tệp được chọn • 3.04 MB"_s);
    EXPECT_TRUE(preview->captionField()->toPlainText().isEmpty());
    typeText(preview->captionField(), u"  Đoạn phim hôm qua  "_s);
    clickThumb(2);
    EXPECT_EQ(preview->countLabel()->text(), u"3 tệp được chọn • 12.5 KB"_s);
    EXPECT_TRUE(preview->captionField()->hasFocus());
    QTest::keyClick(preview->captionField(), Qt::Key_Return);

    ASSERT_TRUE(closed());
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->items.size(), 3u);
    EXPECT_EQ(outcome->items[0]->caption, u"Chú thích từ ô soạn"_s);
    EXPECT_EQ(outcome->items[1]->caption, u"Đoạn phim hôm qua"_s);
    EXPECT_EQ(outcome->items[2]->caption, u""_s);
    EXPECT_EQ(outcome->caption, u""_s);
    EXPECT_EQ(outcome->uploadMode, MediaUploadMode::autoOptimize);
    // The items are the caller's own.
    EXPECT_EQ(outcome->items[1], items[1]);
    EXPECT_EQ(items[1]->caption, u"Đoạn phim hôm qua"_s);
}

struct KeyCase
{
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool composing;
    bool autoRepeat;
    bool sends;
    const char* text; // the field afterwards, while it stays open
};

std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.name; }

class PreviewKeys : public Preview, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PreviewKeys, SendBreakTheLineOrLeaveTheKeyToTheInputMethod)
{
    const KeyCase& c = GetParam();
    open({MediaPreviewItem::make(QByteArray(2000, 'x'), u"a.txt"_s, u"text/plain"_s, false, false)},
        u"xin chào bạn"_s);
    MediaCaptionField* field = dialog()->captionField();
    // "chào" selected: a line break replaces it.
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(4);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);
    if (c.composing) {
        QInputMethodEvent composing(u"vi"_s, {});
        QCoreApplication::sendEvent(field, &composing);
        ASSERT_TRUE(field->isComposing());
    }
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.key == Qt::Key_Enter ? u"\r"_s : u"\r"_s, c.autoRepeat);
    QCoreApplication::sendEvent(field, &press);

    if (c.sends) {
        ASSERT_TRUE(closed());
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->caption, u"xin chào bạn"_s);
        return;
    }
    QTest::qWait(50);
    EXPECT_TRUE(running);
    if (c.text) {
        EXPECT_EQ(field->toPlainText(), QString::fromUtf8(c.text));
        // After a line break the cursor stands right behind it.
        if (field->toPlainText().contains(u'\n'))
            EXPECT_EQ(field->textCursor().position(), 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PreviewKeys, ::testing::Values(
    KeyCase{"enter_sends", Qt::Key_Return, Qt::NoModifier, false, false, true, nullptr},
    KeyCase{"keypad_enter_sends", Qt::Key_Enter, Qt::KeypadModifier, false, false, true, nullptr},
    KeyCase{"shift_enter_breaks_the_line", Qt::Key_Return, Qt::ShiftModifier, false, false, false, "xin \n bạn"},
    KeyCase{"shift_enter_repeats", Qt::Key_Return, Qt::ShiftModifier, false, true, false, "xin \n bạn"},
    KeyCase{"held_enter_does_not_send", Qt::Key_Return, Qt::NoModifier, false, true, false, "xin chào bạn"},
    KeyCase{"enter_while_composing_does_not_send", Qt::Key_Return, Qt::NoModifier, true, false, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Preview, OneFileShowsNoPositionNorStripAndReturnsTheChosenMode)
{
    open({MediaPreviewItem::make(QByteArray(1024, 'x'), u"ghi_chu.txt"_s, u"text/plain"_s, false, false)}, {},
        MediaUploadMode::alwaysOptimize);
    MediaPreviewCaptionModal* preview = dialog();
    EXPECT_EQ(preview->countLabel()->text(), u"1 tệp được chọn • 1.0 KB"_s);
    EXPECT_FALSE(preview->positionBadge()->isVisible());
    EXPECT_FALSE(preview->thumbnailStrip()->isVisible());
    EXPECT_EQ(preview->uploadModeBox()->currentText(), u"Luôn tối ưu"_s);
    QStringList modes;
    for (int i = 0; i < preview->uploadModeBox()->count(); ++i)
        modes << preview->uploadModeBox()->itemText(i);
    EXPECT_EQ(modes, (QStringList{u"Tự động tối ưu"_s, u"Luôn tối ưu"_s, u"Giữ nguyên tệp gốc"_s}));
    preview->uploadModeBox()->setCurrentIndex(2);
    typeText(preview->captionField(), u"  ghi chú  "_s);
    QTest::mouseClick(preview->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->uploadMode, MediaUploadMode::original);
    EXPECT_EQ(outcome->caption, u"ghi chú"_s);
    EXPECT_EQ(outcome->items[0]->caption, u"ghi chú"_s);
}

TEST_F(Preview, RemovingFilesMovesToTheLastAndRemovingTheOnlyOneClosesWithNothing)
{
    open(threeFiles());
    MediaPreviewCaptionModal* preview = dialog();
    clickThumb(2);
    QTest::mouseClick(preview->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(preview->items().size(), 2u);
    EXPECT_EQ(preview->currentIndex(), 1);
    EXPECT_EQ(preview->positionBadge()->text(), u"2 / 2"_s);
    QTest::mouseClick(preview->deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(preview->positionBadge()->isVisible());
    EXPECT_FALSE(preview->thumbnailStrip()->isVisible());
    QTest::mouseClick(preview->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(outcome);
}

TEST_F(Preview, ClosesWithNothingOnEscapeTheCloseButtonAndTheBackdrop)
{
    const std::vector<std::function<void(MediaPreviewCaptionModal*)>> ways = {
        [](MediaPreviewCaptionModal* preview) { QTest::keyClick(preview->captionField(), Qt::Key_Escape); },
        [](MediaPreviewCaptionModal* preview) { QTest::mouseClick(preview->closeButton(), Qt::LeftButton); },
        [](MediaPreviewCaptionModal* preview) { QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(4, 4)); },
    };
    for (const auto& close : ways) {
        open(threeFiles(), u"không gửi"_s);
        close(dialog());
        ASSERT_TRUE(closed());
        EXPECT_FALSE(outcome);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Preview, ASecondPreviewOverTheSameWindowIsDroppedAndAnEmptyOneNeverShows)
{
    EXPECT_FALSE(runTask(MediaPreviewCaptionModal::show(&window, {}, MediaUploadMode::autoOptimize, {}, u"X"_s)));
    EXPECT_EQ(dialog(), nullptr);

    open(threeFiles());
    EXPECT_TRUE(MediaPreviewCaptionModal::isOpenOver(&window));
    EXPECT_FALSE(runTask(MediaPreviewCaptionModal::show(&window, {}, MediaUploadMode::autoOptimize, threeFiles(),
        u"X"_s)));
    EXPECT_EQ(window.findChildren<MediaPreviewCaptionModal*>().size(), 1);
    dialog()->reject();
    ASSERT_TRUE(closed());
    EXPECT_FALSE(MediaPreviewCaptionModal::isOpenOver(&window));
}

TEST_F(Preview, APreviewWhoseWindowGoesAwayAnswersNothing)
{
    auto other = std::make_unique<QWidget>();
    other->resize(600, 600);
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get()));
    bool ended = false;
    std::optional<MediaPreviewResult> answer{MediaPreviewResult{}};
    auto run = [&]() -> QCoro::Task<void> {
        answer = co_await MediaPreviewCaptionModal::show(other.get(), {}, MediaUploadMode::autoOptimize, threeFiles(),
            u"Phòng"_s);
        ended = true;
    };
    auto task = run();
    ASSERT_TRUE(waitUntil([&] { return other->findChild<MediaPreviewCaptionModal*>() != nullptr; }, std::chrono::seconds(3)));
    other.reset();
    ASSERT_TRUE(waitUntil([&] { return ended; }, std::chrono::seconds(3)));
    EXPECT_FALSE(answer);
}

TEST_F(Preview, APictureThatCannotBeDrawnIsStillSent)
{
    open({MediaPreviewItem::make("not a jpeg", u"hong.jpg"_s, u"image/jpeg"_s, true, false)});
    EXPECT_TRUE(dialog()->brokenImageLabel()->isVisible());
    EXPECT_EQ(dialog()->brokenImageLabel()->text(), u"Không xem trước được ảnh này, nhưng vẫn gửi được bình thường."_s);
    dialog()->submit();
    ASSERT_TRUE(closed());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->items.size(), 1u);
}

TEST_F(Preview, ThreeFilesInBothThemes)
{
    for (const bool dark : {false, true}) {
        setTheme(window, dark);
        open(threeFiles(), u"Ảnh chuyến đi Đà Lạt"_s);
        QTest::qWait(100);
        const QString shot = screenshotPath(dark ? u"media_preview_dark.png"_s : u"media_preview_light.png"_s);
        EXPECT_TRUE(dialog()->grab().toImage().save(shot)) << shot.toStdString();
        dialog()->reject();
        ASSERT_TRUE(closed());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace zv::test
