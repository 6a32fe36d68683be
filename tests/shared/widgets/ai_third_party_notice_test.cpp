// The notice before a description goes to the outside illustration service, over a real preferences file, shown
// over a real window on the offscreen platform and answered by clicks.
#include "shared/widgets/ai_third_party_notice.h"

#include "host/services/settings_preferences.h"
#include "tests/shared/widgets/widget_test_support.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

const QString kUser = u"@lan/phong.ke-toan:example.org"_s;

QDialog* openNotice()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog && dialog->objectName() == u"ai_third_party_notice"_s && dialog->isVisible())
            return dialog;
    return nullptr;
}

class NoticeFixture
{
public:
    NoticeFixture()
    {
        window.resize(720, 640);
        window.setPalette(test::lightPalette());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    platform::prefs::Preferences preferences() const
    {
        return platform::prefs::Preferences(std::make_shared<host::SettingsPreferences>(iniPath));
    }

    // Starts the gate; the answer lands in `answer`.
    void ask(std::optional<QString> userId, platform::prefs::Preferences prefs)
    {
        answer.reset();
        task = [](QWidget* context, std::optional<QString> user, platform::prefs::Preferences p,
                   std::optional<bool>* out) -> QCoro::Task<void> {
            *out = co_await AiThirdPartyNotice::confirmIllustrationFor(context, std::move(user), std::move(p));
        }(&window, std::move(userId), std::move(prefs), &answer);
    }
    void ask(std::optional<QString> userId) { ask(std::move(userId), preferences()); }

    bool answered() { return test::waitUntil([this] { return answer.has_value(); }, 3s); }

    QTemporaryDir dir;
    QString iniPath = dir.filePath(u"prefs.ini"_s);
    QWidget window;
    std::optional<bool> answer;
    QCoro::Task<void> task = []() -> QCoro::Task<void> { co_return; }();
};

TEST(AiThirdPartyNoticeKey, IsThePrefixAndTheUserIdUnchanged)
{
    EXPECT_EQ(AiThirdPartyNotice::ackKey(kUser), u"vanu_ai_illustration_notice_ack_v1_@lan/phong.ke-toan:example.org"_s);
    EXPECT_EQ(AiThirdPartyNotice::ackKey(u"anonymous"_s), u"vanu_ai_illustration_notice_ack_v1_anonymous"_s);
}

// What the user does in the notice, and what comes of it.
struct NoticeAnswer
{
    const char* name;
    bool tick;
    const char* button; // the object name of the button pressed; empty: a click on the dimmed window around it
    bool returns;
    bool stored;
};

class AiThirdPartyNoticeAnswer : public ::testing::TestWithParam<NoticeAnswer>
{
};

TEST_P(AiThirdPartyNoticeAnswer, ReturnsTheChoiceAndStoresOnlyAContinueWithTheBoxTicked)
{
    const NoticeAnswer& row = GetParam();
    NoticeFixture fixture;
    fixture.ask(kUser);
    ASSERT_TRUE(test::waitUntil([] { return openNotice() != nullptr; }, 3s));
    QDialog* dialog = openNotice();
    EXPECT_EQ(dialog->findChild<QLabel*>(u"ai_third_party_notice_title"_s)->text(),
        u"Gửi mô tả tới dịch vụ tạo ảnh bên ngoài"_s);
    EXPECT_TRUE(dialog->findChild<QLabel*>(u"ai_third_party_notice_text"_s)
                    ->text()
                    .contains(u"bên ngoài "_s + AiThirdPartyNotice::serviceDomain() + u" — dịch vụ miễn phí"_s));
    auto* box = dialog->findChild<QCheckBox*>(u"ai_third_party_notice_dont_ask"_s);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    if (row.tick)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_EQ(box->isChecked(), row.tick);
    if (*row.button) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(row.button)), Qt::LeftButton);
    } else {
        QWidget* barrier = dialog->parentWidget();
        ASSERT_NE(barrier, nullptr);
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(4, 4));
    }
    ASSERT_TRUE(fixture.answered());
    EXPECT_EQ(*fixture.answer, row.returns);
    // Read from the file again, as the next start would.
    EXPECT_EQ(fixture.preferences().getBool(AiThirdPartyNotice::ackKey(kUser), false,
                  platform::prefs::Preferences::Read::Fresh),
        row.stored);
    EXPECT_TRUE(test::waitUntil([] { return openNotice() == nullptr; }, 2s));
}

INSTANTIATE_TEST_SUITE_P(Table, AiThirdPartyNoticeAnswer,
    ::testing::Values(NoticeAnswer{"TickedContinue", true, "ai_third_party_notice_continue", true, true},
        NoticeAnswer{"UntickedContinue", false, "ai_third_party_notice_continue", true, false},
        NoticeAnswer{"TickedCancel", true, "ai_third_party_notice_cancel", false, false},
        NoticeAnswer{"UntickedCancel", false, "ai_third_party_notice_cancel", false, false},
        NoticeAnswer{"TickedThenDismissed", true, "", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AiThirdPartyNotice, AnAcknowledgedUserPassesWithoutTheNoticeWhileAnotherAccountStillSeesIt)
{
    NoticeFixture fixture;
    ASSERT_TRUE(fixture.preferences().setBool(AiThirdPartyNotice::ackKey(kUser), true));
    fixture.ask(kUser);
    // Answered at once, before any event loop turn could show a dialog.
    ASSERT_TRUE(fixture.answer.has_value());
    EXPECT_TRUE(*fixture.answer);
    EXPECT_EQ(openNotice(), nullptr);

    fixture.ask(u"@minh:example.org"_s);
    ASSERT_TRUE(test::waitUntil([] { return openNotice() != nullptr; }, 3s));
    QTest::mouseClick(openNotice()->findChild<QPushButton*>(u"ai_third_party_notice_cancel"_s), Qt::LeftButton);
    ASSERT_TRUE(fixture.answered());
    EXPECT_FALSE(*fixture.answer);
}

TEST(AiThirdPartyNotice, WithNoAccountTheChoiceIsStoredUnderAnonymous)
{
    NoticeFixture fixture;
    fixture.ask(std::nullopt);
    ASSERT_TRUE(test::waitUntil([] { return openNotice() != nullptr; }, 3s));
    QDialog* dialog = openNotice();
    auto* box = dialog->findChild<QCheckBox*>(u"ai_third_party_notice_dont_ask"_s);
    box->setChecked(true);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"ai_third_party_notice_continue"_s), Qt::LeftButton);
    ASSERT_TRUE(fixture.answered());
    EXPECT_TRUE(*fixture.answer);
    EXPECT_EQ(fixture.preferences().keys(u"vanu_ai_illustration_notice_ack_v1_"_s, platform::prefs::Preferences::Read::Fresh),
        QStringList{u"vanu_ai_illustration_notice_ack_v1_anonymous"_s});
}

TEST(AiThirdPartyNotice, AClosedCallerGetsNoWithoutANotice)
{
    NoticeFixture fixture;
    fixture.window.hide();
    fixture.ask(kUser);
    ASSERT_TRUE(fixture.answered());
    EXPECT_FALSE(*fixture.answer);
    EXPECT_EQ(openNotice(), nullptr);
}

TEST(AiThirdPartyNotice, AContinueWhoseAcknowledgementCannotBeStoredStillGoesOn)
{
    NoticeFixture fixture;
    // A folder where the file should be: the store cannot write.
    ASSERT_TRUE(QDir().mkpath(fixture.iniPath));
    fixture.ask(kUser);
    ASSERT_TRUE(test::waitUntil([] { return openNotice() != nullptr; }, 3s));
    QDialog* dialog = openNotice();
    dialog->findChild<QCheckBox*>(u"ai_third_party_notice_dont_ask"_s)->setChecked(true);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"ai_third_party_notice_continue"_s), Qt::LeftButton);
    ASSERT_TRUE(fixture.answered());
    EXPECT_TRUE(*fixture.answer);
}

class AiThirdPartyNoticeScreenshot : public ::testing::TestWithParam<const char*>
{
};

TEST_P(AiThirdPartyNoticeScreenshot, IsWrittenForAPersonToLookAt)
{
    const bool dark = QString::fromUtf8(GetParam()) == u"dark"_s;
    NoticeFixture fixture;
    fixture.window.setPalette(dark ? test::darkPalette() : test::lightPalette());
    fixture.window.setAutoFillBackground(true);
    fixture.ask(kUser);
    ASSERT_TRUE(test::waitUntil([] { return openNotice() != nullptr; }, 3s));
    openNotice()->findChild<QCheckBox*>(u"ai_third_party_notice_dont_ask"_s)->setChecked(true);
    QTest::qWait(100);
    const QString dir = qEnvironmentVariable("ZV_TEST_STATE") + u"/screenshots"_s;
    QDir().mkpath(dir);
    const QImage image = fixture.window.grab().toImage();
    ASSERT_TRUE(image.save(dir + u"/ai-third-party-notice-%1.png"_s.arg(QString::fromUtf8(GetParam()))));
    EXPECT_NE(image.pixelColor(4, 4), image.pixelColor(image.width() / 2, image.height() / 2));
    QTest::mouseClick(openNotice()->findChild<QPushButton*>(u"ai_third_party_notice_cancel"_s), Qt::LeftButton);
    ASSERT_TRUE(fixture.answered());
}

INSTANTIATE_TEST_SUITE_P(Themes, AiThirdPartyNoticeScreenshot, ::testing::Values("light", "dark"));

} // namespace
} // namespace zv
