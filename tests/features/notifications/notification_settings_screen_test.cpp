#include "core/notifications/banners/in_app_notification_service.h"
#include "core/notifications/settings/notification_settings_service.h"
#include "core/theme/app_theme.h"
#include "features/notifications/screens/notification_settings_screen.h"
#include "host/services/settings_preferences.h"
#include "shared/widgets/draggable_sheet.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;
using test::waitUntil;

class SettingsScreenTest : public ::testing::Test
{
protected:
    NotificationSettingsScreen& open()
    {
        NotificationSettingsScreenServices services;
        services.currentUserId = [this] { return user_; };
        services.settings = &settings_;
        services.banners = &bus_;
        services.showNotification = [this](QString title, QString body) -> QCoro::Task<void> {
            calls_.append(u"notify "_s + title + u" / "_s + body);
            co_return;
        };
        services.getToken = [this]() -> QCoro::Task<QString> { co_return token_; };
        services.registerMatrixPusher = [this]() -> QCoro::Task<void> {
            calls_.append(u"register pusher"_s);
            co_return;
        };
        services.pusherRegistered = [this] { return registered_; };
        services.gatewayNotifyUrl = [] { return u"http://127.0.0.1:18651/_matrix/push/v1/notify"_s; };
        services.updateBadgeCount = [this](int count) -> QCoro::Task<void> {
            calls_.append(u"badge "_s + QString::number(count));
            co_return;
        };
        services.roomIds = [this] { return rooms_; };
        services.serverName = [] { return u"corp.vn"_s; };
        services.saveSocialPreference = [this](const QString& key, bool value) {
            calls_.append(u"pref "_s + key + (value ? u"=true"_s : u"=false"_s));
        };
        services.ensureSocialPushRules = [this](const NotificationSettings&) { calls_.append(u"push rules"_s); };
        services.pickSoundFile = [this](QWidget*) { return picked_; };
        screen_ = std::make_unique<NotificationSettingsScreen>(services);
        screen_->resize(720, 900);
        screen_->show();
        EXPECT_TRUE(waitUntil([&] { return !screen_->isLoading(); }));
        return *screen_;
    }

    NotificationSettings stored() const
    {
        return NotificationSettingsService::readStoredSettings(user_, prefs_);
    }

    void toggle(const QString& title)
    {
        auto* button = screen_->switchFor(title);
        ASSERT_NE(button, nullptr) << title.toStdString();
        button->click();
        QTest::qWait(5);
    }

    void tap(QWidget* row)
    {
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 10));
        QTest::qWait(5);
    }

    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> prefs_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    NotificationSettingsService settings_{prefs_, nullptr};
    InAppNotificationService bus_;
    std::optional<QString> user_ = u"@an:corp.vn"_s;
    QString token_;
    bool registered_ = false;
    QStringList rooms_;
    std::optional<QString> picked_;
    QStringList calls_;
    std::unique_ptr<NotificationSettingsScreen> screen_;
};

TEST_F(SettingsScreenTest, SwitchesSaveForTheUserAndOnlySocialSwitchesTouchTheSocialService)
{
    auto& screen = open();
    toggle(u"Âm thanh thông báo"_s);
    EXPECT_FALSE(stored().enableSound);
    EXPECT_TRUE(calls_.isEmpty());
    // The sound style row goes with the sound switch.
    EXPECT_TRUE(waitUntil([&] { return screen.rowFor(u"Kiểu âm báo tin nhắn"_s) == nullptr; }));
    toggle(u"Âm thanh thông báo"_s);
    EXPECT_TRUE(waitUntil([&] { return screen.rowFor(u"Kiểu âm báo tin nhắn"_s) != nullptr; }));

    toggle(u"Bài viết mới từ bạn bè & người theo dõi"_s);
    EXPECT_EQ(calls_, (QStringList{u"pref notify_new_posts=false"_s, u"push rules"_s}));
    calls_.clear();
    toggle(u"Bình luận & Phản hồi"_s);
    EXPECT_EQ(calls_, QStringList{u"push rules"_s});

    const auto saved = stored();
    EXPECT_TRUE(saved.enableSound);
    EXPECT_FALSE(saved.enableSocialNewPosts);
    EXPECT_FALSE(saved.enableSocialComments);
    EXPECT_TRUE(prefs_->contains(u"vanu_user_notification_settings_v2__an_corp_vn"_s));
}

TEST_F(SettingsScreenTest, SoundPickerChoosesPresetsAndACustomFile)
{
    auto& screen = open();
    tap(screen.rowFor(u"Kiểu âm báo tin nhắn"_s));
    ASSERT_NE(screen.soundSheet(), nullptr);
    tap(screen.soundRowFor(u"Giọt nước (Water Drop)"_s));
    EXPECT_TRUE(waitUntil([&] { return stored().soundPreset == NotificationSoundPreset::waterDrop; }));

    // No file chosen yet: the custom row opens the picker; cancelling changes nothing.
    tap(screen.soundRowFor(u"Tệp âm thanh tùy chọn"_s));
    EXPECT_EQ(stored().soundPreset, NotificationSoundPreset::waterDrop);

    // A .flac file is taken although the hint names four formats.
    const QString path = folder_.filePath(u"chuông.flac"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    picked_ = path;
    tap(screen.soundRowFor(u"Tệp âm thanh tùy chọn"_s));
    EXPECT_TRUE(waitUntil([&] { return stored().soundPreset == NotificationSoundPreset::customFile; }));
    EXPECT_EQ(stored().customSoundPath, path);
    EXPECT_EQ(stored().customSoundName, u"chuông.flac"_s);
    EXPECT_TRUE(waitUntil([&] {
        auto* row = screen.rowFor(u"Kiểu âm báo tin nhắn"_s);
        auto* subtitle = row ? row->findChild<QLabel*>(u"RowSubtitle"_s) : nullptr;
        return subtitle && subtitle->text() == u"📁 chuông.flac"_s;
    }));
}

TEST_F(SettingsScreenTest, DiagnosticsUseTheirPlaceholdersWhenNothingIsThere)
{
    auto& screen = open();
    QList<InAppNotification> banners;
    QObject::connect(&bus_, &InAppNotificationService::notificationPosted,
                     [&](const InAppNotification& n) { banners.append(n); });
    toggle(u"Huy hiệu số tin mới trên icon app"_s);
    runTask(screen.testChatBubbleAndBadge());
    ASSERT_EQ(banners.size(), 1);
    EXPECT_EQ(banners.first().roomId, u"!sample_room:corp.vn"_s);
    EXPECT_EQ(banners.first().title, u"Trợ lý QVR"_s);
    EXPECT_FALSE(calls_.contains(u"badge 1"_s));

    toggle(u"Huy hiệu số tin mới trên icon app"_s);
    rooms_ = {u"!first:corp.vn"_s, u"!second:corp.vn"_s};
    runTask(screen.testChatBubbleAndBadge());
    EXPECT_EQ(banners.last().roomId, u"!first:corp.vn"_s);
    EXPECT_TRUE(calls_.contains(u"badge 1"_s));

    toggle(u"Xem trước nội dung tin nhắn"_s);
    runTask(screen.testSystemNotification());
    EXPECT_TRUE(calls_.contains(u"notify i-Zentrivo@QVR / 🔔 Bạn có 1 tin nhắn mới"_s));

    user_.reset();
    runTask(screen.testMatrixPusherConnection());
    auto* dialog = screen.findChild<QDialog*>(u"PusherCheckDialog"_s);
    ASSERT_NE(dialog, nullptr);
    QStringList lines;
    for (auto* label : dialog->findChildren<QLabel*>())
        lines.append(label->text());
    EXPECT_TRUE(lines.contains(u"• Tài khoản Matrix: Chưa đăng nhập"_s));
    EXPECT_TRUE(lines.contains(u"• FCM Token: Chưa khả dụng"_s));
    EXPECT_TRUE(lines.contains(u"⚠️ Chưa xác nhận Pusher. Hãy mở lại ứng dụng khi có mạng rồi thử lại."_s));
    EXPECT_TRUE(calls_.contains(u"register pusher"_s));
}

TEST_F(SettingsScreenTest, Screenshots)
{
    const QString folder = QStringLiteral(ZV_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        qApp->setPalette((dark ? AppTheme::dark() : AppTheme::light()).palette());
        auto& screen = open();
        QTest::qWait(30);
        ASSERT_TRUE(screen.grab().save(QDir(folder).filePath(dark ? u"settings_dark.png"_s : u"settings_light.png"_s)));
        screen.showSoundPicker();
        QTest::qWait(400);
        ASSERT_TRUE(screen.grab().save(QDir(folder).filePath(dark ? u"sound_sheet_dark.png"_s : u"sound_sheet_light.png"_s)));
        token_ = u"tok"_s;
        registered_ = true;
        screen.soundSheet()->dismiss();
        QTest::qWait(300);
        runTask(screen.testMatrixPusherConnection());
        auto* dialog = screen.findChild<QDialog*>(u"PusherCheckDialog"_s);
        ASSERT_NE(dialog, nullptr);
        QTest::qWait(30);
        ASSERT_TRUE(dialog->grab().save(QDir(folder).filePath(dark ? u"pusher_dark.png"_s : u"pusher_light.png"_s)));
        screen_.reset();
    }
    qApp->setPalette(QPalette());
}

} // namespace
} // namespace zv
