// The composer's footer as real widgets on the offscreen platform: the bar that replaces the composer (the
// inactive peer's wins over the invitation's), the compact form under 700 px and the wide form from 700 px with
// their buttons and hints, the trailing buttons by content, the banners, and that keystrokes rebuild nothing.
#include "features/chat_room/composer_surface/chat_composer_footer.h"

#include "core/matrix/rooms/room_service_clock.h"
#include "features/chat_room/composer/chat_composer.h"
#include "features/chat_room/composer_surface/composer_text_field.h"
#include "tests/features/chat_room/composer_surface/no_client_composer_access.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/type_text.h"

#include "core/media/cache/local_media_cache_service.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "features/media_send/reply_media_thumbnail.h"
#include "features/media_send/room_service_media_send.h"
#include "tests/support/run_task.h"
#include "tests/support/build_paths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>


using namespace Qt::StringLiterals;

namespace zv {
namespace {

TimelineMessage messageFrom(const QString& sender, const QString& body)
{
    TimelineMessage m;
    m.id = m.eventId = u"$m-"_s + QString::number(qHash(body));
    m.senderId = u"@lan:hs"_s;
    m.senderName = sender;
    m.body = body;
    m.timestamp = QDateTime::currentDateTime();
    return m;
}

class FooterTest : public ::testing::Test
{
protected:
    FooterTest()
        : composer(ChatComposer::Dependencies{.access = access, .clock = clock, .preferences = [] {
              return ChatPreferences{};
          }},
              u"!room:hs"_s)
    {
    }

    // The footer at the bottom of a window `width` wide.
    void open(int width)
    {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        ChatComposerFooter::Context context = extra;
        context.isPeerUnavailable = [this] { return peerUnavailable; };
        context.isInvite = [this] { return invite; };
        context.chatName = [] { return u"Nhóm Kế hoạch"_s; };
        footer = new ChatComposerFooter(composer, context, window.get());
        column->addWidget(footer);
        window->resize(width, 600);
        window->show();
        QCoreApplication::processEvents();
    }

    template <typename T = QWidget>
    T* child(const QString& name) const
    {
        return footer->findChild<T*>(name);
    }
    bool shows(const QString& name) const
    {
        auto* widget = child(name);
        return widget && widget->isVisibleTo(window.get());
    }
    // The tool buttons of a form that show, left to right, as "tooltip" or "tooltip (off)".
    QStringList buttonsOf(const QString& form) const
    {
        QList<QAbstractButton*> buttons = child(form)->findChildren<QAbstractButton*>();
        buttons.removeIf([this](QAbstractButton* b) { return !b->isVisibleTo(window.get()); });
        std::sort(buttons.begin(), buttons.end(), [this](QAbstractButton* a, QAbstractButton* b) {
            const QPoint pa = a->mapTo(window.get(), QPoint());
            const QPoint pb = b->mapTo(window.get(), QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        QStringList tips;
        for (QAbstractButton* b : buttons)
            tips.append(b->toolTip() + (b->isEnabled() ? QString() : u" (off)"_s));
        return tips;
    }

    test::WorkspaceEnvironment environment;
    ManualRoomServiceClock clock;
    test::NoClientComposerAccess access;
    ChatComposer composer;
    bool peerUnavailable = false;
    bool invite = false;
    // Pickers and thumbnail hooks the test lays into the footer's context.
    ChatComposerFooter::Context extra;
    std::unique_ptr<QWidget> window;
    ChatComposerFooter* footer = nullptr;
};

struct ChoiceCase
{
    const char* name;
    bool peerUnavailable;
    bool invite;
    ChatComposerFooter::Content content;
    const char* barText;
};

class FooterChoice : public FooterTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(FooterChoice, TheInactivePeerBarWinsOverTheInvitationBar)
{
    const ChoiceCase& c = GetParam();
    open(480);
    composer.controller().setText(u"nháp dở"_s);
    peerUnavailable = c.peerUnavailable;
    invite = c.invite;
    footer->refresh();
    EXPECT_EQ(footer->content(), c.content);
    EXPECT_EQ(shows(u"composer_stack"_s), c.content == ChatComposerFooter::Content::composer);
    EXPECT_EQ(shows(u"composer_inactive_peer_bar"_s), c.content == ChatComposerFooter::Content::inactivePeer);
    EXPECT_EQ(shows(u"composer_invitation_bar"_s), c.content == ChatComposerFooter::Content::invitation);
    if (c.content != ChatComposerFooter::Content::composer) {
        const QString bar = c.content == ChatComposerFooter::Content::inactivePeer ? u"composer_inactive_peer_bar"_s
                                                                                   : u"composer_invitation_bar"_s;
        EXPECT_EQ(child(bar)->findChild<QLabel*>(u"composer_notice_text"_s)->text(), QString::fromUtf8(c.barText));
        // The bar takes only its own height.
        EXPECT_LT(footer->height(), 80);
    }
    // What was typed stays, and shows again with the composer.
    EXPECT_EQ(composer.controller().text(), u"nháp dở"_s);
    peerUnavailable = invite = false;
    footer->refresh();
    EXPECT_TRUE(shows(u"composer_stack"_s));
    EXPECT_EQ(footer->textField()->toPlainText(), u"nháp dở"_s);
}

INSTANTIATE_TEST_SUITE_P(Table, FooterChoice, ::testing::Values(
    ChoiceCase{"composer", false, false, ChatComposerFooter::Content::composer, ""},
    ChoiceCase{"invitation", false, true, ChatComposerFooter::Content::invitation,
        "Vui lòng chọn \"Đồng ý\" hoặc \"Từ chối\" ở trên để bắt đầu trò chuyện."},
    ChoiceCase{"inactive_peer", true, false, ChatComposerFooter::Content::inactivePeer,
        "Tài khoản không hoạt động, không thể gửi tin nhắn."},
    ChoiceCase{"inactive_peer_and_invitation", true, true, ChatComposerFooter::Content::inactivePeer,
        "Tài khoản không hoạt động, không thể gửi tin nhắn."}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

struct FormCase
{
    int width;
    bool wide;
    int maxLines;
    const char* hint;
};

class FooterForm : public FooterTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(FooterForm, CompactUnderSevenHundredPixelsWideFromThere)
{
    const FormCase& c = GetParam();
    open(c.width);
    EXPECT_EQ(footer->isWide(), c.wide);
    EXPECT_EQ(shows(u"composer_wide"_s), c.wide);
    EXPECT_EQ(shows(u"composer_compact"_s), !c.wide);
    EXPECT_EQ(footer->textField()->maximumLines(), c.maxLines);
    EXPECT_EQ(footer->textField()->placeholderText(), QString::fromUtf8(c.hint));
    EXPECT_EQ(shows(u"composer_keys_hint"_s), c.wide);
}

INSTANTIATE_TEST_SUITE_P(Table, FooterForm, ::testing::Values(
    FormCase{699, false, 5, "Nhập @, tin nhắn..."},
    FormCase{700, true, 6, "Nhập @ để nhắc tên, tin nhắn tới Nhóm Kế hoạch..."}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::to_string(info.param.width); });

// A window resized across 700 px moves the one text field between the forms, its text, caret and focus kept.
TEST_F(FooterTest, ResizingAcrossTheWidthMovesTheFieldKeepingTextAndFocus)
{
    open(699);
    footer->focusComposer();
    test::typeText(footer->textField(), u"chào"_s);
    QSignalSpy rebuilt(footer, &ChatComposerFooter::rebuilt);
    window->resize(700, 600);
    QCoreApplication::processEvents();
    EXPECT_TRUE(footer->isWide());
    EXPECT_TRUE(child(u"composer_wide"_s)->isAncestorOf(footer->textField()));
    EXPECT_EQ(footer->textField()->toPlainText(), u"chào"_s);
    EXPECT_TRUE(footer->textField()->hasFocus());
    EXPECT_EQ(rebuilt.count(), 1);
    window->resize(699, 600);
    QCoreApplication::processEvents();
    EXPECT_TRUE(child(u"composer_compact"_s)->isAncestorOf(footer->textField()));
    EXPECT_EQ(composer.controller().value(), ComposerValue::collapsed(u"chào"_s, 4));
}

TEST_F(FooterTest, TheWideToolbarHasItsElevenButtonsLaterOnesDisabled)
{
    open(1000);
    EXPECT_EQ(buttonsOf(u"composer_wide"_s), (QStringList{
        u"Nhãn dán & Cảm xúc (Sticker / Emoji)"_s,
        u"Gửi hình ảnh (off)"_s,
        u"Đính kèm tài liệu / tệp (off)"_s,
        u"Gửi danh thiếp liên hệ (off)"_s,
        u"Chụp ảnh màn hình (off)"_s,
        u"Định dạng văn bản (Đậm, Nghiêng, Gạch, Mã, Trích dẫn...)"_s,
        u"Gợi ý trả lời thông minh (Vanu AI) (off)"_s,
        u"Tin nhắn mẫu nhanh"_s,
        u"Trợ lý Vanu AI (off)"_s,
        u"Tin nhắn thoại"_s,
        u"Thêm tiện ích (off)"_s,
        u"Biểu tượng cảm xúc"_s,
        u"Thả like nhanh (👍)"_s,
    }));
    EXPECT_EQ(child<QLabel>(u"composer_keys_hint"_s)->text(), u"Enter gửi • Shift+Enter xuống dòng"_s);

    // Text in the composer: the send button takes the quick like's place.
    test::typeText(footer->textField(), u"a"_s);
    EXPECT_EQ(buttonsOf(u"composer_wide"_s).mid(11), (QStringList{u"Biểu tượng cảm xúc"_s, u"Gửi tin nhắn (Enter)"_s}));
}

struct TrailingCase
{
    const char* name;
    const char* text;
    QStringList buttons;
};

class CompactTrailing : public FooterTest, public ::testing::WithParamInterface<TrailingCase> {};

TEST_P(CompactTrailing, FollowTheTrimmedContent)
{
    open(480);
    composer.controller().setText(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(buttonsOf(u"composer_compact"_s), GetParam().buttons);
}

INSTANTIATE_TEST_SUITE_P(Table, CompactTrailing, ::testing::Values(
    TrailingCase{"empty", "", {u"Biểu tượng cảm xúc (Emoji)"_s, u"Gửi nhiều hình ảnh (off)"_s,
        u"Tin nhắn thoại"_s, u"Thêm tài liệu, tệp & tiện ích (off)"_s}},
    TrailingCase{"blank", "  \n  ", {u"Biểu tượng cảm xúc (Emoji)"_s, u"Gửi nhiều hình ảnh (off)"_s,
        u"Tin nhắn thoại"_s, u"Thêm tài liệu, tệp & tiện ích (off)"_s}},
    TrailingCase{"text", " hi ", {u"Biểu tượng cảm xúc (Emoji)"_s, u"Trợ lý Vanu AI (off)"_s, u"Gửi tin nhắn"_s}}),
    [](const ::testing::TestParamInfo<TrailingCase>& info) { return std::string(info.param.name); });

struct HintCase
{
    L10n::Language language;
    const char* hint;
};

class WideHint : public ::testing::TestWithParam<HintCase> {};

TEST_P(WideHint, ComesFromTheTextCatalogue)
{
    EXPECT_EQ(ChatComposerFooter::hintFor(GetParam().language, u"Lan"_s), QString::fromUtf8(GetParam().hint));
}

INSTANTIATE_TEST_SUITE_P(Table, WideHint, ::testing::Values(
    HintCase{L10n::Language::vi, "Nhập @ để nhắc tên, tin nhắn tới Lan..."},
    HintCase{L10n::Language::zh, "输入 @ 提及他人，向 Lan 发送消息..."},
    HintCase{L10n::Language::km, "វាយ @ ដើម្បីដាក់ឈ្មោះ, ផ្ញើសារទៅកាន់ Lan..."},
    HintCase{L10n::Language::en, "Type @ to mention, message to Lan..."}));

// Keystrokes repaint the field alone: the footer is not put together again, the trailing buttons switch once.
TEST_F(FooterTest, KeystrokesRebuildNothingButTheField)
{
    open(1000);
    QSignalSpy rebuilt(footer, &ChatComposerFooter::rebuilt);
    QSignalSpy content(&composer, &ChatComposer::hasContentChanged);
    test::typeText(footer->textField(), u"Xin chào cả nhóm, hẹn gặp lúc 9 giờ"_s);
    EXPECT_EQ(rebuilt.count(), 0);
    EXPECT_EQ(content.count(), 1);
    footer->refresh();
    EXPECT_EQ(rebuilt.count(), 0);
}

// The reply banner names the sender over the quote; a media message shows the thumbnail's stand-in; the close
// button leaves reply mode.
TEST_F(FooterTest, TheReplyBannerShowsTheSenderTheQuoteAndMedia)
{
    open(480);
    EXPECT_FALSE(shows(u"composer_reply_banner"_s));
    composer.setReply(messageFrom(u"Lan"_s, u"Họp lúc 9 giờ nhé"_s));
    ASSERT_TRUE(shows(u"composer_reply_banner"_s));
    QWidget* banner = child(u"composer_reply_banner"_s);
    EXPECT_EQ(banner->findChild<QLabel*>(u"composer_banner_title"_s)->text(), u"Trả lời Lan"_s);
    EXPECT_EQ(banner->findChild<QLabel*>(u"composer_banner_quote"_s)->text(), u"Họp lúc 9 giờ nhé"_s);
    EXPECT_FALSE(banner->findChild<QWidget*>(u"composer_reply_media"_s)->isVisibleTo(banner));

    TimelineMessage photo = messageFrom(u"Minh"_s, u"anh.jpg"_s);
    photo.type = MessageType::image;
    photo.mediaUrl = u"mxc://hs/photo"_s;
    composer.setReply(photo);
    EXPECT_EQ(banner->findChild<QLabel*>(u"composer_banner_title"_s)->text(), u"Trả lời Minh"_s);
    EXPECT_TRUE(banner->findChild<QWidget*>(u"composer_reply_media"_s)->isVisibleTo(banner));

    QTest::mouseClick(banner->findChild<QAbstractButton*>(u"composer_banner_close"_s), Qt::LeftButton);
    EXPECT_FALSE(composer.replyTo().has_value());
    EXPECT_FALSE(shows(u"composer_reply_banner"_s));
}

// With the media send views, the picture and file buttons pick, and a replied picture shows its own thumbnail
// from the media cache's memory in place of the glyph.
TEST_F(FooterTest, WithTheMediaViewsTheBannerShowsTheRepliedPictureAndThePickersWork)
{
    AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
    AppFonts::loadBundledFonts();
    QTemporaryDir folder;
    LocalMediaCacheService::Environment place;
    place.documentsFolder = [&folder] { return folder.path(); };
    place.temporaryFolder = [&folder] { return folder.path(); };
    LocalMediaCacheService cache(place);
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(0xF97316));
    for (int y = 60; y < 140; ++y)
        for (int x = 0; x < 320; ++x)
            picture.setPixelColor(x, y, QColor(0x7C2D12));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    test::runTask(cache.saveMediaBytes(u"$photo"_s, bytes, u"@me:hs"_s));
    LocalMediaCacheService::UserIdResolver previous = LocalMediaCacheService::userIdResolver();
    LocalMediaCacheService::setUserIdResolver([] { return u"@me:hs"_s; });
    auto source = std::make_shared<RoomServiceReplyThumbnailSource>([] { return nullptr; }, cache);

    int images = 0;
    int files = 0;
    extra.pickImages = [&images] { ++images; };
    extra.pickFiles = [&files] { ++files; };
    extra.makeReplyThumbnail = [source](QWidget* parent, int side) -> QWidget* {
        return new ReplyMediaThumbnail(source, side, parent);
    };
    extra.showReplyThumbnail = [](QWidget* thumbnail, const QString& roomId, const TimelineMessage& message) {
        static_cast<ReplyMediaThumbnail*>(thumbnail)->setMessage(roomId, message);
    };
    const QPalette appPalette = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? AppTheme::dark().palette() : AppTheme::light().palette());
        open(1000);
        EXPECT_EQ(buttonsOf(u"composer_wide"_s).mid(1, 2), (QStringList{u"Gửi hình ảnh"_s, u"Đính kèm tài liệu / tệp"_s}));
        QTest::mouseClick(child<QAbstractButton>(u"toolbar_images"_s), Qt::LeftButton);
        QTest::mouseClick(child<QAbstractButton>(u"toolbar_file"_s), Qt::LeftButton);

        TimelineMessage photo = messageFrom(u"Minh"_s, u"anh.jpg"_s);
        photo.eventId = u"$photo"_s;
        photo.type = MessageType::image;
        photo.mediaUrl = u"mxc://hs/photo"_s;
        composer.setReply(photo);
        QWidget* banner = child(u"composer_reply_banner"_s);
        auto* thumbnail = banner->findChild<ReplyMediaThumbnail*>(u"composer_reply_thumbnail"_s);
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_TRUE(thumbnail->isVisibleTo(banner));
        EXPECT_TRUE(thumbnail->showsPicture());
        EXPECT_FALSE(banner->findChild<QWidget*>(u"composer_reply_media"_s)->isVisibleTo(banner));
        QTest::qWait(50);
        QDir().mkpath(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)));
        const QString shot = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR))
            + (dark ? u"/reply_banner_thumbnail_dark.png"_s : u"/reply_banner_thumbnail_light.png"_s);
        EXPECT_TRUE(footer->grab().toImage().save(shot)) << shot.toStdString();
        composer.clearReply();
    }
    QApplication::setPalette(appPalette);
    EXPECT_EQ(images, 2);
    EXPECT_EQ(files, 2);
    LocalMediaCacheService::setUserIdResolver(previous);
}

} // namespace
} // namespace zv
