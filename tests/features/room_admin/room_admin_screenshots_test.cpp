// Renders the room settings dialog (every tab) and the add-member dialog in the light and the dark theme into
// PNG files (ZV_SCREENSHOT_DIR, else the build's test-state/screenshots) for a person to look at.
#include "core/theme/app_style_sheet.h"
#include "core/theme/app_theme.h"
#include "features/room_admin/room_settings_dialog.h"
#include "features/room_admin/smart_add_member_dialog.h"
#include "shared/widgets/widget_theme.h"
#include "tests/features/room_admin/room_admin_fakes.h"
#include "tests/support/type_text.h"

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

QString screenshotDir()
{
    QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("ZV_TEST_STATE") + u"/screenshots"_s;
    QDir().mkpath(dir);
    return dir;
}

class RoomAdminScreenshots : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        const bool dark = QString::fromUtf8(GetParam()) == u"dark"_s;
        const AppThemeData theme = dark ? AppTheme::dark() : AppTheme::light();
        qApp->setPalette(theme.palette());
        qApp->setStyleSheet(AppStyleSheet::build(theme, WidgetTheme::textScaler()));
        page.setPalette(theme.palette());
        page.resize(1100, 820);
        page.show();
    }

    void TearDown() override
    {
        qApp->setStyleSheet({});
        qApp->setPalette(QPalette());
    }

    void save(QWidget& widget, const QString& name)
    {
        QTest::qWait(50);
        const QImage image = widget.grab().toImage();
        const QString path = screenshotDir() + u"/%1-%2.png"_s.arg(name, QString::fromUtf8(GetParam()));
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        // A blank grab would mean nothing was drawn: the title row holds more than one colour.
        QSet<QRgb> colours;
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, 30));
        EXPECT_GT(colours.size(), 2) << name.toStdString();
    }

    QWidget page;
};

TEST_P(RoomAdminScreenshots, SettingsDialogEveryTab)
{
    FakeRoomAdministration administration;
    RoomAdminState state;
    state.roomId = u"!ketoan:qvr.vn"_s;
    state.topic = u"Sổ sách, hóa đơn và báo cáo quý của phòng kế toán"_s;
    state.roomVersion = u"12"_s;
    administration.states.insert(state.roomId, state);
    MemorySettingsServices services;
    services.consent = RoomSettingsServices::AiConsent::alwaysForRoom;
    services.preset = NotificationSoundPreset::waterDrop;
    RoomInfo info;
    info.roomId = state.roomId;
    info.name = u"Phòng Kế toán"_s;
    info.isEncrypted = true;
    info.ownPowerLevel = 50;
    RoomSettingsDialog dialog({&administration, &services, L10n::Language::vi}, true, info, &page);
    dialog.show();
    const QStringList names{u"general"_s, u"notifications"_s, u"security"_s, u"permissions"_s};
    for (int tab = 0; tab < dialog.tabs()->count(); ++tab) {
        dialog.tabs()->setCurrentIndex(tab);
        save(dialog, u"room-settings-"_s + names[tab]);
    }
    // A member without edit rights, in a room that is not encrypted and muted.
    info.ownPowerLevel = 0;
    info.isEncrypted = false;
    services.level = RoomSettingsServices::Level::dontNotify;
    services.consent = RoomSettingsServices::AiConsent::none;
    RoomSettingsDialog member({&administration, &services, L10n::Language::vi}, false, info, &page);
    member.show();
    for (int tab = 0; tab < member.tabs()->count(); ++tab) {
        member.tabs()->setCurrentIndex(tab);
        save(member, u"room-settings-member-"_s + names[tab]);
    }
}

TEST_P(RoomAdminScreenshots, AddMemberDialogWithSelectionAndTypedId)
{
    FakeRoomAdministration administration;
    const QString roomId = u"!duan:qvr.vn"_s;
    RoomAdminState state;
    state.roomId = roomId;
    state.ownUserId = u"@me:qvr.vn"_s;
    administration.states.insert(roomId, state);
    administration.roomMembers[roomId] = {{u"@binh:qvr.vn"_s, u"Trần Bình"_s, {}, matrix::Membership::Join, 0}};
    administration.people = {{u"@binh:qvr.vn"_s, u"Trần Bình"_s, {}}, {u"@lan:qvr.vn"_s, u"Lan Phạm"_s, {}},
        {u"@an:qvr.vn"_s, u"An Nguyễn"_s, {}}, {u"@nv1024:qvr.vn"_s, u"Đức Lê (NV1024)"_s, {}},
        {u"@hoa:qvr.vn"_s, u"Hoa Võ"_s, {}}, {u"@minh:qvr.vn"_s, u"<b>Minh</b> Trần"_s, {}}};
    SmartAddMemberDialog dialog(&administration, roomId, u"qvr.vn"_s, &page);
    dialog.show();
    dialog.toggleCandidate(dialog.visibleCandidates()[0]);
    dialog.toggleCandidate(dialog.visibleCandidates()[2]);
    save(dialog, u"add-member"_s);
    typeText(dialog.searchField(), u"thuy.ng"_s);
    save(dialog, u"add-member-typed"_s);
}

INSTANTIATE_TEST_SUITE_P(Themes, RoomAdminScreenshots, ::testing::Values("light", "dark"));

} // namespace
} // namespace zv::test
