// The attachment menu, the screen-capture sheet and the conversation's attachment entry points as real widgets:
// the twelve entries and what each runs (after the sheet closed), the entries of missing features faded, the
// capture sheet leading to the same picker as "Thư viện", and a contact card sent or inserted, in both themes
// (with screenshots).
#include "features/chat_room/attachments/attachment_menu.h"
#include "features/chat_room/attachments/chat_attachments.h"
#include "features/chat_room/attachments/location_share.h"
#include "platform/geolocation/lazy_geolocation_service.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"
#include "features/chat_room/attachments/screen_capture_sheet.h"
#include "features/chat_room/contact_card/send_contact_sheet.h"
#include "shared/widgets/draggable_sheet.h"
#include "tests/features/chat_room/themed_page_test.h"

#include <QLabel>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

class AttachmentsTest : public ThemedPageTest
{
};

TEST_P(AttachmentsTest, MenuShowsTwelveEntriesAndEachClosesTheSheetBeforeItsAction)
{
    const QStringList labels{u"Chụp ảnh"_s, u"Thư viện"_s, u"Tài liệu / File"_s, u"Video"_s, u"Trợ lý AI"_s,
        u"Tóm tắt AI"_s, u"Dịch AI"_s, u"Ghi âm"_s, u"Bình chọn"_s, u"Nhiệm vụ"_s, u"Ảnh & File"_s, u"Vị trí"_s};
    for (int i = 0; i < labels.size(); ++i) {
        QStringList ran;
        QPointer<DraggableSheet> panel;
        bool closedFirst = false;
        AttachmentActions actions;
        for (const AttachmentMenu::Entry& entry : AttachmentMenu::entries()) {
            const QString label = entry.label;
            actions.*(entry.action) = [&ran, &panel, &closedFirst, label] {
                closedFirst = panel && panel->isDismissed();
                ran.append(label);
            };
        }
        AttachmentMenu* menu = AttachmentMenu::show(page_, std::move(actions));
        panel = menu->sheet();
        QCoreApplication::processEvents();
        ASSERT_EQ(menu->options().size(), 12);
        QStringList shown;
        for (AttachOption* option : menu->options())
            shown.append(option->text());
        EXPECT_EQ(shown, labels);
        // Three rows of four.
        EXPECT_EQ(menu->options()[3]->y(), menu->options()[0]->y());
        EXPECT_GT(menu->options()[4]->y(), menu->options()[3]->y());
        EXPECT_GT(menu->options()[8]->y(), menu->options()[4]->y());
        if (i == 0)
            EXPECT_TRUE(screenshot(u"attachment_menu"_s));
        QTest::mouseClick(menu->options()[i], Qt::LeftButton);
        EXPECT_EQ(ran, QStringList{labels[i]});
        EXPECT_TRUE(closedFirst) << labels[i].toStdString();
        QCoreApplication::processEvents();
    }
}

TEST_P(AttachmentsTest, EntriesWithoutTheirFeatureAreFadedAndDoNothing)
{
    int library = 0;
    AttachmentActions actions;
    actions.library = [&library] { ++library; };
    AttachmentMenu* menu = AttachmentMenu::show(page_, std::move(actions));
    QCoreApplication::processEvents();
    EXPECT_TRUE(menu->option(u"Thư viện"_s)->isEnabled());
    EXPECT_FALSE(menu->option(u"Bình chọn"_s)->isEnabled());
    QTest::mouseClick(menu->option(u"Bình chọn"_s), Qt::LeftButton);
    EXPECT_FALSE(menu->sheet()->isDismissed());
    EXPECT_TRUE(screenshot(u"attachment_menu_partial"_s));
    QTest::mouseClick(menu->option(u"Thư viện"_s), Qt::LeftButton);
    EXPECT_EQ(library, 1);
}

TEST_P(AttachmentsTest, CaptureSheetAndLibraryLeadToTheSameImagePicker)
{
    std::vector<ChatMediaPick> picks;
    ChatAttachments::Context context;
    context.screen = page_;
    context.roomId = [] { return u"!room:vanu.example"_s; };
    context.pick = [&picks](ChatMediaPick kind) { picks.push_back(kind); };
    ChatAttachments attachments(context);

    ScreenCaptureSheet* sheet = attachments.captureScreenOrMedia();
    ASSERT_NE(sheet, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->tipLabel()->text(), ScreenCaptureSheet::tipText());
    EXPECT_EQ(sheet->tipLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(screenshot(u"screen_capture_sheet"_s));
    QPointer<DraggableSheet> panel = sheet->sheet();
    QTest::mouseClick(sheet->pickEntry(), Qt::LeftButton);
    EXPECT_TRUE(!panel || panel->isDismissed());

    AttachmentMenu* menu = attachments.showAttachmentMenu();
    QCoreApplication::processEvents();
    QTest::mouseClick(menu->option(u"Thư viện"_s), Qt::LeftButton);
    EXPECT_EQ(picks, (std::vector<ChatMediaPick>{ChatMediaPick::images, ChatMediaPick::images}));

    // The close button picks nothing.
    ScreenCaptureSheet* again = attachments.captureScreenOrMedia();
    QCoreApplication::processEvents();
    QTest::mouseClick(again->closeButton(), Qt::LeftButton);
    EXPECT_EQ(picks.size(), 2u);
}

class OneRoomContacts final : public ContactCardSource
{
public:
    QString ownUserId() const override { return u"@me:vanu.example"_s; }
    QStringList roomIds() const override { return {u"!room:vanu.example"_s}; }
    std::optional<std::vector<ContactMember>> participants(const QString&) const override
    {
        return std::vector<ContactMember>{{u"@me:vanu.example"_s, u"Tôi"_s, {}},
            {u"@lan:vanu.example"_s, u"Lan"_s, {}}};
    }
};

TEST_P(AttachmentsTest, AChosenCardIsSentAloneOrAddedToTheComposer)
{
    QString composer = u"Liên hệ anh ấy nhé\n\n"_s;
    QStringList sent;
    bool mounted = true;
    ChatAttachments::Context context;
    context.screen = page_;
    context.roomId = [] { return u"!room:vanu.example"_s; };
    context.isMounted = [&mounted] { return mounted; };
    context.contacts = std::make_shared<OneRoomContacts>();
    context.sendStandaloneText = [&sent](const QString& text) { sent.append(text); };
    context.composerText = [&composer] { return composer; };
    context.setComposerTextAndFocus = [&composer](const QString& text) { composer = text; };
    ChatAttachments attachments(context);

    SendContactSheet* sheet = attachments.showSendContactDialog();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->model()->rowCount(), 1);
    const QString card = u"📇 [Danh thiếp Liên hệ]\n👤 Họ tên: Lan\n🆔 Tài khoản: @lan:vanu.example"_s;
    sheet->choose(0, false);
    EXPECT_EQ(composer, u"Liên hệ anh ấy nhé\n\n"_s + card);
    EXPECT_TRUE(sent.isEmpty());

    sheet = attachments.showSendContactDialog();
    sheet->choose(0, true);
    EXPECT_EQ(sent, QStringList{card});
    EXPECT_EQ(composer, u"Liên hệ anh ấy nhé\n\n"_s + card); // untouched by a send

    // A screen that went away meanwhile takes nothing.
    sheet = attachments.showSendContactDialog();
    mounted = false;
    sheet->choose(0, true);
    EXPECT_EQ(sent.size(), 1);
}

// The location road over the real position engine (Qt Positioning's NMEA source replaying a log of Hà Nội).
class LocationShareTest : public AttachmentsTest
{
protected:
    void SetUp() override
    {
        AttachmentsTest::SetUp();
        qputenv("ZV_GEOLOCATION_SOURCE", "nmea");
        qputenv("ZV_GEOLOCATION_NMEA_SOURCE", ZV_TEST_NMEA_LOG);
    }

    LocationShare::Context context(platform::GeolocationService* geolocation)
    {
        LocationShare::Context made;
        made.screen = page_;
        made.roomId = [] { return u"!room:vanu.example"_s; };
        made.isMounted = [this] { return mounted; };
        made.geolocation = [geolocation] { return geolocation; };
        made.send = [this](QString roomId, QString body, QString geoUri) -> QCoro::Task<std::optional<QString>> {
            sent.append(roomId + u" | "_s + body + u" | "_s + geoUri);
            if (sendFailure)
                throw std::runtime_error(sendFailure->toStdString());
            co_return u"$location"_s;
        };
        made.showSnack = [this](const QString& text, bool) { snacks.append(text); };
        made.scrollToBottom = [this] { ++scrolls; };
        return made;
    }

    bool mounted = true;
    QStringList sent;
    QStringList snacks;
    int scrolls = 0;
    std::optional<QString> sendFailure;
};

TEST_P(LocationShareTest, TheCurrentPositionIsSentOnceWithItsGeoUri)
{
    platform::LazyGeolocationService geolocation;
    ASSERT_TRUE(geolocation.isAvailable()) << geolocation.unavailableReason().toStdString();
    LocationShare share(context(&geolocation));

    ShareLocationSheet* sheet = share.show();
    ASSERT_NE(sheet, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screenshot(u"share_location_sheet"_s));
    EXPECT_FALSE(geolocation.isEngineLoaded()) << "the position engine loads on the first request only";

    runTask(share.answer(ShareLocationSheet::Answer::currentLocation));
    EXPECT_EQ(sent, QStringList{u"!room:vanu.example | Vị trí hiện tại | geo:21.028512,105.804817"_s});
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u" | "_s).toStdString();
    EXPECT_EQ(scrolls, 1);

    // A failing send tells its error; nothing more is sent.
    sendFailure = u"M_FORBIDDEN"_s;
    runTask(share.answer(ShareLocationSheet::Answer::currentLocation));
    EXPECT_EQ(snacks, QStringList{u"Lỗi: M_FORBIDDEN"_s});
    EXPECT_EQ(scrolls, 1);
    sheet->sheet()->dismiss();
}

TEST_P(LocationShareTest, NoPositionOrALiveShareSendsNothing)
{
    platform::LazyGeolocationService missing(u"libzv_engine_missing.so"_s);
    LocationShare withoutEngine(context(&missing));
    runTask(withoutEngine.answer(ShareLocationSheet::Answer::currentLocation));
    LocationShare withoutService(context(nullptr));
    runTask(withoutService.answer(ShareLocationSheet::Answer::currentLocation));
    runTask(withoutService.answer(ShareLocationSheet::Answer::liveLocation));
    EXPECT_EQ(snacks, (QStringList{u"Không lấy được vị trí hiện tại"_s, u"Không lấy được vị trí hiện tại"_s,
                          u"Chưa hỗ trợ chia sẻ vị trí trực tiếp"_s}));
    EXPECT_TRUE(sent.isEmpty());

    // A screen that went away while the position came takes nothing.
    platform::LazyGeolocationService geolocation;
    LocationShare share(context(&geolocation));
    mounted = false;
    runTask(share.answer(ShareLocationSheet::Answer::currentLocation));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(snacks.size(), 3);
}

TEST(LocationShare, GeoUrisKeepSixDecimals)
{
    EXPECT_EQ(LocationShare::geoUriOf({10.7769, 106.7009, std::nullopt, {}}), u"geo:10.776900,106.700900"_s);
    EXPECT_EQ(LocationShare::geoUriOf({-33.8688, -151.2093, 5.0, {}}), u"geo:-33.868800,-151.209300"_s);
}

INSTANTIATE_TEST_SUITE_P(Themes, LocationShareTest, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    ThemedPageTest::paramName);

INSTANTIATE_TEST_SUITE_P(Themes, AttachmentsTest, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    ThemedPageTest::paramName);

} // namespace
} // namespace zv::test
