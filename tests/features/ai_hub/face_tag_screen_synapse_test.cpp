// Face tagging switched on from its screen by a real account of the local homeserver, as a user does it: "Đọc thoả
// thuận và bật", both confirmations, a photo from the file chooser, "Tính mẫu và bật". The directory room is then
// joined, silent and absent from the room list; the account data says "granted"; the screen shows the status card.
// "Rút lại" then leaves the room and revokes the consent.
// Faces come from the fake engine.
#include "core/matrix/face/face_tag_providers.h"
#include "core/storage/encrypted_json_vault.h"
#include "features/ai_hub/ai_tag_suggestions_screen.h"
#include "features/ai_hub/face_tag_pages.h"
#include "platform/matrix/model/room.h"
#include "platform/services/file_picker_service.h"
#include "tests/app/shell_over_account.h"
#include "tests/core/matrix/face/face_directory_synapse_fixture.h"
#include "tests/support/fake_face_engine.h"
#include "tests/support/wait_until.h"

#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::FakeFaceEngine;

class OnePhotoPicker final : public platform::FilePickerService
{
public:
    QByteArray photo;
    void pickFiles(const platform::FilePickRequest&, std::function<void(QList<platform::PickedFile>)> done) override
    {
        done({platform::PickedFile{u"/photos/me.png"_s, u"me.png"_s, photo.size(), photo}});
    }
};

class FaceTagScreenOverAccount : public test::ShellOverAccountFixture
{
protected:
    void TearDown() override
    {
        if (!userId_.isEmpty())
            test::runTask(FaceTagService::sharedVault().remove(userId_));
        test::ShellOverAccountFixture::TearDown();
    }

    template <class T>
    T* inWindow(const QString& name = {}) const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (T* found : top->findChildren<T*>(name))
                if (found->isVisible())
                    return found;
        return nullptr;
    }

    FakeFaceEngine engine_;
    QString userId_;
};

TEST_F(FaceTagScreenOverAccount, EnablingFromTheScreenJoinsTheSilentHiddenDirectoryRoom)
{
    test::freeFaceDirectoryAlias();
    const test::TestUser ann = test::runTask(test::registerUser(u"fts-ann"_s), 60s);
    MatrixService& service = signIn(ann);
    userId_ = ann.userId;
    providers_.overrideWith(faceEngineProvider, [this](platform::state::Ref&) -> FaceEngine* { return &engine_; });
    auto picker = std::make_shared<OnePhotoPicker>();
    QBuffer buffer(&picker->photo);
    buffer.open(QIODevice::WriteOnly);
    engine_.picture({{FakeFaceEngine::faceAt(100, 100, 140, 140), FakeFaceEngine::unitVector(5)}}).save(&buffer, "PNG");
    registry_.registrarFor(platform::names::filePicker).provide(picker);

    show(u"/ai/tag-suggestions"_s, QSize(900, 900));
    AiTagSuggestionsScreen* screen = shown<AiTagSuggestionsScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return screen->findChild<QPushButton*>(u"face-enable"_s) != nullptr; }, 30s));
    QTest::mouseClick(screen->findChild<QPushButton*>(u"face-enable"_s), Qt::LeftButton);

    ASSERT_TRUE(test::waitUntil([&] { return inWindow<FaceConsentPage>() != nullptr; }, 10s));
    FaceConsentPage* consent = inWindow<FaceConsentPage>();
    consent->findChild<QCheckBox*>(u"face-consent-sensitive"_s)->setChecked(true);
    consent->findChild<QCheckBox*>(u"face-consent-agree"_s)->setChecked(true);
    QTest::mouseClick(consent->findChild<QPushButton*>(u"face-consent-accept"_s), Qt::LeftButton);

    ASSERT_TRUE(test::waitUntil([&] { return inWindow<FaceEnrolmentPage>() != nullptr; }, 10s));
    QPointer<FaceEnrolmentPage> enrolment = inWindow<FaceEnrolmentPage>();
    QTest::mouseClick(enrolment->findChild<QPushButton*>(u"face-enrol-library"_s), Qt::LeftButton);
    ASSERT_EQ(enrolment->photos().size(), 1);
    QTest::mouseClick(enrolment->findChild<QPushButton*>(u"face-enrol-compute"_s), Qt::LeftButton);

    ASSERT_TRUE(test::waitUntil([&] {
        return screen->findChild<QLabel*>(u"face-status-title"_s) || screen->findChild<QLabel*>(u"face-error"_s)
            || (enrolment && enrolment->findChild<QLabel*>(u"face-enrol-error"_s)->isVisible());
    }, 90s)) << "the status card after enabling";
    ASSERT_EQ(screen->findChild<QLabel*>(u"face-error"_s), nullptr)
        << screen->findChild<QLabel*>(u"face-error"_s)->text().toStdString();
    ASSERT_NE(screen->findChild<QLabel*>(u"face-status-title"_s), nullptr)
        << enrolment->findChild<QLabel*>(u"face-enrol-error"_s)->text().toStdString();
    EXPECT_EQ(screen->findChild<QLabel*>(u"face-status-counts"_s)->text(), u"Mẫu của bạn: 1 · Đồng nghiệp đã bật: 0"_s);
    EXPECT_EQ(screen->findChild<QLabel*>(u"face-error"_s), nullptr);

    // The room: joined, encrypted, silent, and neither a row of the room list nor a source of notifications.
    MatrixFaceDirectoryBackend backend(service.client());
    const std::optional<QString> roomId = backend.joinedRoomId();
    ASSERT_TRUE(roomId.has_value());
    const auto room = service.client().room(*roomId);
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->isEncrypted());
    EXPECT_TRUE(test::waitUntil([&] { return room->pushRuleState() == matrix::PushRuleState::DontNotify; }, 30s));
    for (const RoomInfo& info : roomService().getRooms())
        EXPECT_NE(info.roomId, *roomId) << "the directory room is listed";
    EXPECT_TRUE(test::waitUntil([&] {
        return backend.getAccountConsentMeta().value_or(nlohmann::json::object()).value("status", "") == "granted";
    }, 30s)) << "the other devices learn of the consent";

    // A photo of Ann finds Ann, named as the rooms know her (her display name, which Synapse sets to the localpart).
    QByteArray selfie;
    QBuffer selfieBuffer(&selfie);
    selfieBuffer.open(QIODevice::WriteOnly);
    engine_.picture({{FakeFaceEngine::faceAt(200, 120, 150, 150), FakeFaceEngine::near(FakeFaceEngine::unitVector(5), 9)}})
        .save(&selfieBuffer, "PNG");
    picker->photo = selfie;
    QTest::mouseClick(screen->findChild<QPushButton*>(u"face-pick-photo"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return screen->findChild<QLabel*>(u"face-count-line"_s) != nullptr; }, 30s));
    EXPECT_EQ(screen->findChild<QLabel*>(u"face-count-line"_s)->text(), u"1 khuôn mặt · 1 gợi ý"_s);
    auto* row = screen->findChild<QCheckBox*>(u"face-match-"_s + ann.userId);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->text().startsWith(ann.localpart + u"\nĐộ giống "_s)) << row->text().toStdString();
    EXPECT_TRUE(screen->selected().contains(ann.userId));

    // "Rút lại": asked first, then the room is left, the consent revoked and the screen back to off.
    QTest::mouseClick(screen->findChild<QPushButton*>(u"face-withdraw"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return inWindow<QPushButton>(u"face-withdraw-confirm"_s) != nullptr; }, 10s));
    QTest::mouseClick(inWindow<QPushButton>(u"face-withdraw-confirm"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return screen->findChild<QLabel*>(u"face-off-heading"_s) != nullptr; }, 60s));
    EXPECT_EQ(screen->findChild<QLabel*>(u"face-error"_s), nullptr);
    EXPECT_FALSE(backend.joinedRoomId().has_value());
    EXPECT_TRUE(test::waitUntil([&] {
        return backend.getAccountConsentMeta().value_or(nlohmann::json::object()).value("status", "") == "revoked";
    }, 30s));
}

} // namespace
} // namespace zv
