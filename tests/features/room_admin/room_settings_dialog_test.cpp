// The room settings dialog on real widgets over the room administration and its services in memory: what each
// role sees, what a save writes, the notification level and sound, and the withdrawal of the AI consent.
#include "features/room_admin/room_settings_dialog.h"

#include "shared/widgets/snack_bar_overlay.h"
#include "tests/features/room_admin/room_admin_fakes.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

const QString kSettingsRoom = u"!room:qvr.vn"_s;
using Level = RoomSettingsServices::Level;
using AiConsent = RoomSettingsServices::AiConsent;

class RoomSettingsDialogTest : public ::testing::Test
{
protected:
    RoomSettingsDialogTest()
    {
        RoomAdminState state;
        state.roomId = kSettingsRoom;
        state.name = u"Kế toán"_s;
        state.topic = u"Sổ sách"_s;
        state.roomVersion = u"12"_s;
        administration.states.insert(kSettingsRoom, state);
    }

    RoomSettingsDialog& open(bool canEdit, int power, bool direct = false, L10n::Language language = L10n::Language::vi)
    {
        RoomInfo info;
        info.roomId = kSettingsRoom;
        info.name = u"Kế toán"_s;
        info.isDirect = direct;
        info.ownPowerLevel = power;
        dialog = std::make_unique<RoomSettingsDialog>(
            RoomSettingsDialog::Dependencies{&administration, &services, language}, canEdit, info, &page);
        dialog->show();
        return *dialog;
    }

    QString snack() const
    {
        const SnackBarOverlay* overlay = SnackBarOverlay::current(dialog.get());
        return overlay ? overlay->text() : QString();
    }

    QWidget page;
    FakeRoomAdministration administration;
    MemorySettingsServices services;
    std::unique_ptr<RoomSettingsDialog> dialog;
};

struct RoleCase
{
    const char* name;
    bool direct;
    bool canEdit;
    int power;
    const char* title;
    const char* badge; // empty: none
    const char* notePrefix;
    // Chip of each permission row, in order.
    std::vector<const char*> chips;
};

class RoomSettingsRoles : public RoomSettingsDialogTest, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(RoomSettingsRoles, ShowTheRoleTheFieldsAndThePermissionRows)
{
    const RoleCase& c = GetParam();
    RoomSettingsDialog& shown = open(c.canEdit, c.power, c.direct);
    EXPECT_EQ(shown.windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(shown.roleBadge() ? shown.roleBadge()->text() : QString(), QString::fromUtf8(c.badge));
    EXPECT_TRUE(shown.generalNote()->text().startsWith(QString::fromUtf8(c.notePrefix))) << shown.generalNote()->text().toStdString();
    EXPECT_EQ(shown.nameField()->isEnabled(), c.canEdit);
    EXPECT_EQ(shown.topicField()->isEnabled(), c.canEdit);
    EXPECT_EQ(shown.saveButton() != nullptr, c.canEdit);
    QStringList chips;
    for (const auto& row : shown.permissionRows())
        chips.append(row.chip);
    QStringList expected;
    for (const char* chip : c.chips)
        expected.append(QString::fromUtf8(chip));
    EXPECT_EQ(chips, expected);
    EXPECT_EQ(shown.tabs()->count(), 4);
}

INSTANTIATE_TEST_SUITE_P(Table, RoomSettingsRoles, ::testing::Values(
    RoleCase{"member", false, false, 0, "Cài đặt nhóm trò chuyện", "👤 Bạn là Thành viên", "👤 Bạn là Thành viên:",
        {"Cho phép", "Cho phép", "Trưởng/Phó nhóm", "Trưởng/Phó nhóm", "Trưởng/Phó nhóm", "Trưởng/Phó nhóm",
            "Chỉ Trưởng nhóm"}},
    RoleCase{"moderator", false, true, 50, "Cài đặt nhóm trò chuyện", "🛡️ Bạn là Phó nhóm (Quản trị viên)",
        "🛡️ Bạn là Phó nhóm:", {"Cho phép", "Cho phép", "Cho phép", "Cho phép", "Cho phép", "Cho phép", "Chỉ Trưởng nhóm"}},
    RoleCase{"admin", false, true, 100, "Cài đặt nhóm trò chuyện", "👑 Bạn là Trưởng nhóm (Toàn quyền)",
        "👑 Bạn là Trưởng nhóm:", {"Cho phép", "Cho phép", "Cho phép", "Cho phép", "Cho phép", "Cho phép", "Cho phép"}},
    // Room levels that let members rename: the moderator's note while the badge says member.
    RoleCase{"member allowed to rename", false, true, 0, "Cài đặt nhóm trò chuyện", "👤 Bạn là Thành viên",
        "🛡️ Bạn là Phó nhóm:", {"Cho phép", "Cho phép", "Cho phép", "Trưởng/Phó nhóm", "Trưởng/Phó nhóm",
            "Trưởng/Phó nhóm", "Chỉ Trưởng nhóm"}},
    RoleCase{"direct", true, false, 100, "Cài đặt cuộc trò chuyện", "", "Tên và ảnh đại diện cuộc trò chuyện 1-1",
        {"Cho phép", "Cho phép"}}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(RoomSettingsDialogTest, LabelsFollowTheCatalogueLanguage)
{
    struct Case
    {
        L10n::Language language;
        const char* title;
        const char* firstTab;
        const char* allowed;
    };
    for (const Case& c : {Case{L10n::Language::en, "Group Chat Settings", "General", "Allowed"},
             Case{L10n::Language::zh, "群聊会话设置", "常规", "已允许"},
             Case{L10n::Language::km, "ការកំណត់ក្រុមជជែក", "ទូទៅ", "បានអនុញ្ញាត"}}) {
        RoomSettingsDialog& shown = open(true, 100, false, c.language);
        EXPECT_EQ(shown.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(shown.tabs()->tabText(0), QString::fromUtf8(c.firstTab));
        EXPECT_EQ(shown.permissionRows().first().chip, QString::fromUtf8(c.allowed));
        // Texts without a set of four stay Vietnamese.
        EXPECT_EQ(shown.saveButton()->text(), u"Lưu thay đổi"_s);
    }
}

struct SaveCase
{
    const char* name;
    const char* nameField;
    const char* topicField;
    std::optional<const char*> refusal;
    // The writes in order, "op:value".
    QStringList writes;
    const char* snack;
};

class RoomSettingsSave : public RoomSettingsDialogTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(RoomSettingsSave, WritesWhatChangedAndReportsTheOutcome)
{
    const SaveCase& c = GetParam();
    RoomSettingsDialog& shown = open(true, 100);
    shown.nameField()->setText(QString::fromUtf8(c.nameField));
    shown.topicField()->setPlainText(QString::fromUtf8(c.topicField));
    if (c.refusal)
        administration.failNext = QString::fromUtf8(*c.refusal);
    QTest::mouseClick(shown.saveButton(), Qt::LeftButton);

    QStringList writes;
    for (const auto& call : administration.calls)
        writes.append(call.op + u":"_s + call.target);
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(snack(), QString::fromUtf8(c.snack));
    EXPECT_FALSE(shown.isSaving());
    EXPECT_TRUE(shown.saveButton()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Table, RoomSettingsSave, ::testing::Values(
    SaveCase{"nothing changed", "Kế toán", "Sổ sách", std::nullopt, {}, "Đã lưu thông tin phòng"},
    SaveCase{"both", " Kế toán 2026 ", "Sổ sách năm ", std::nullopt,
        {u"name:Kế toán 2026"_s, u"topic:Sổ sách năm"_s}, "Đã lưu thông tin phòng"},
    SaveCase{"emptied name writes only the topic", "  ", "", std::nullopt, {u"topic:"_s}, "Đã lưu thông tin phòng"},
    SaveCase{"refused rename stops the save", "Tên mới", "Chủ đề mới", "M_FORBIDDEN: needs 100",
        {u"name:Tên mới"_s}, "Không thể lưu thông tin phòng: M_FORBIDDEN: needs 100"}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(RoomSettingsDialogTest, MutedRoomDisablesTheSoundUntilALevelChangeSucceeds)
{
    services.level = Level::dontNotify;
    RoomSettingsDialog& shown = open(false, 0);
    EXPECT_FALSE(shown.soundPicker()->isEnabled());
    EXPECT_FALSE(shown.sampleButton()->isEnabled());

    services.levelAccepted = false;
    QTest::mouseClick(shown.notificationRows().at(0), Qt::LeftButton);
    EXPECT_EQ(shown.notificationLevel(), Level::dontNotify);
    EXPECT_EQ(snack(), u"Không thể cập nhật thông báo. Vui lòng thử lại."_s);
    EXPECT_FALSE(shown.soundPicker()->isEnabled());

    services.levelAccepted = true;
    QTest::mouseClick(shown.notificationRows().at(0), Qt::LeftButton);
    EXPECT_EQ(shown.notificationLevel(), Level::notify);
    EXPECT_EQ(snack(), u"Đã cập nhật thông báo cho phòng này"_s);
    EXPECT_TRUE(shown.soundPicker()->isEnabled());
    EXPECT_TRUE(shown.sampleButton()->isEnabled());
    EXPECT_EQ(services.levelRequests, (std::vector<Level>{Level::notify, Level::notify}));

    // The picker offers every preset but the user's own file; the sample plays the room's choice.
    EXPECT_EQ(shown.soundPicker()->count(), 5);
    shown.soundPicker()->setCurrentIndex(3);
    emit shown.soundPicker()->activated(3);
    EXPECT_EQ(services.preset, NotificationSoundPreset::waterDrop);
    QTest::mouseClick(shown.sampleButton(), Qt::LeftButton);
    EXPECT_EQ(services.samples, (std::vector<NotificationSoundPreset>{NotificationSoundPreset::waterDrop}));
}

TEST_F(RoomSettingsDialogTest, RevokingTheConsentShowsWhatTheStoreHoldsAfterwards)
{
    struct Case
    {
        const char* name;
        AiConsent consent;
        bool storeFails;
        bool buttonBefore;
        const char* subtitleAfter;
        const char* snackAfter;
    };
    const std::vector<Case> cases{
        {"none has no button", AiConsent::none, false, false, "Chưa cấp quyền:", ""},
        {"one-time", AiConsent::oneTime, false, true, "Chưa cấp quyền:", "Đã thu hồi quyền phân tích AI cho phòng này"},
        {"always", AiConsent::alwaysForRoom, false, true, "Chưa cấp quyền:", "Đã thu hồi quyền phân tích AI cho phòng này"},
        {"the store failed", AiConsent::alwaysForRoom, true, true, "Đã cho phép:",
            "Lỗi: the preferences could not be written"},
    };
    for (const Case& c : cases) {
        services.consent = c.consent;
        services.storeFails = c.storeFails;
        RoomSettingsDialog& shown = open(false, 0);
        shown.tabs()->setCurrentIndex(2);
        EXPECT_EQ(shown.revokeButton()->isVisible(), c.buttonBefore) << c.name;
        if (c.buttonBefore)
            QTest::mouseClick(shown.revokeButton(), Qt::LeftButton);
        EXPECT_TRUE(shown.aiConsentSubtitle()->text().startsWith(QString::fromUtf8(c.subtitleAfter))) << c.name;
        EXPECT_EQ(snack(), QString::fromUtf8(c.snackAfter)) << c.name;
        EXPECT_EQ(shown.revokeButton()->isVisible(), c.storeFails) << c.name;
    }
}

TEST_F(RoomSettingsDialogTest, MatrixFactsShowTheRoomIdAndVersion)
{
    EXPECT_EQ(open(false, 0).versionText(), u"v12"_s);
    administration.states.remove(kSettingsRoom);
    EXPECT_EQ(open(false, 0).versionText(), u"Không rõ"_s);
}

} // namespace
} // namespace zv::test
