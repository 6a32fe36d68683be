// Face tagging of colleagues signed in through their own Matrix services on the local homeserver, their records
// in the real encrypted vault and their faces from the fake engine: enabling, the republish when a colleague
// joins, suggestions across accounts, the consent on a second device, withdrawal with its retraction, the purge
// past the grace period, a withdrawal the server refuses, a room that fails the checks, and the engine's
// enrolment errors.
#include "tests/core/matrix/face/face_directory_synapse_fixture.h"

#include "core/services/face/face_tag_service.h"
#include "core/storage/encrypted_json_vault.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/room_api.h"
#include "core/matrix/accounts/matrix_database_helper.h"
#include "tests/support/fake_face_engine.h"
#include "tests/support/plaintext_scan.h"

#include <QStandardPaths>
#include <QtEndian>
#include <cstring>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using nlohmann::json;
using test::FakeFaceEngine;
using test::runTask;
using test::waitUntil;

const QString kBanned = u"Đã xoá dữ liệu trên máy, nhưng chưa thu hồi xong trên máy chủ ("_s;

template <class Task>
QString failureOf(Task&& task)
{
    try {
        runTask(std::forward<Task>(task), 60s);
    } catch (const FaceDirectoryException& error) {
        return error.message();
    }
    return {};
}

// The room's events of one sender as the server holds them (no state, no redactions), oldest first.
std::vector<json> eventsOf(matrix::Client& client, const QString& roomId, const QString& sender)
{
    matrix::MessagesQuery query;
    query.limit = 200;
    std::vector<json> found;
    for (const json& event : runTask(matrix::getMessages(client.api(), roomId, query)).chunk)
        if (event.value("sender", "") == sender.toStdString() && !event.contains("state_key")
            && event.value("type", "") != "m.room.redaction")
            found.push_back(event);
    std::reverse(found.begin(), found.end());
    return found;
}

std::optional<json> accountData(matrix::Client& client, const QString& userId)
{
    try {
        return runTask(matrix::getAccountData(client.api(), userId, u"im.vanu.face_consent_meta"_s));
    } catch (const matrix::MatrixException& error) {
        if (error.is("M_NOT_FOUND"))
            return std::nullopt;
        throw;
    }
}

class FaceTagServiceSynapse : public test::FaceDirectorySynapse
{
protected:
    struct Colleague
    {
        test::TestUser user;
        MatrixService* matrix = nullptr;
        std::unique_ptr<EncryptedJsonVault> vault;
        std::unique_ptr<FaceTagService> service;
        std::vector<float> face; // the colleague's face as the engine sees it

        matrix::Client& client() const { return matrix->client(); }
        const QString& id() const { return user.userId; }
    };

    void TearDown() override
    {
        for (Colleague* colleague : {&ann_, &binh_})
            if (colleague->service)
                runTask(colleague->vault->remove(colleague->id()));
        ann_ = {};
        binh_ = {};
        FaceDirectorySynapse::TearDown();
    }

    void signIn(Colleague& colleague, const QString& prefix, unsigned faceSeed)
    {
        colleague.user = runTask(test::registerUser(prefix));
        colleague.matrix = &startSignedIn(colleague.user);
        colleague.vault = std::make_unique<EncryptedJsonVault>(u"face_tag"_s);
        colleague.face = FakeFaceEngine::unitVector(faceSeed);
        colleague.service = serviceFor(colleague, *colleague.vault);
    }

    std::unique_ptr<FaceTagService> serviceFor(Colleague& colleague, EncryptedJsonVault& vault,
        matrix::Client* client = nullptr)
    {
        MatrixService* matrix = colleague.matrix;
        FaceTagService::BackendFactory backends = [this, matrix, client]() -> std::shared_ptr<FaceDirectoryBackend> {
            if (client)
                return std::make_shared<MatrixFaceDirectoryBackend>(*client);
            return backendOf(*matrix);
        };
        return std::make_unique<FaceTagService>(colleague.id(), vault, engine_, std::move(backends),
            [this] { return now_; });
    }

    // Enrols two photos of the colleague's own face and enables with them.
    void enable(Colleague& colleague)
    {
        const QImage first = engine_.picture({{FakeFaceEngine::faceAt(100, 100, 120, 120),
            FakeFaceEngine::near(colleague.face, 11)}});
        const QImage second = engine_.picture({{FakeFaceEngine::faceAt(200, 90, 110, 110),
            FakeFaceEngine::near(colleague.face, 12)}});
        const std::vector<FaceVector> templates = runTask(colleague.service->computeEnrollment({first, second}));
        ASSERT_EQ(templates.size(), 2u);
        runTask(colleague.service->enable(templates), 90s);
    }

    QString roomOf(const Colleague& colleague)
    {
        return backendOf(*colleague.matrix)->joinedRoomId().value_or(QString());
    }

    FaceTagState state(Colleague& colleague) { return runTask(colleague.service->loadState()); }

    FakeFaceEngine engine_;
    QDateTime now_ = QDateTime::currentDateTime();
    Colleague ann_;
    Colleague binh_;
};

TEST_F(FaceTagServiceSynapse, ColleaguesWhoEnableFindEachOtherInPhotos)
{
    signIn(ann_, u"ft-ann"_s, 1);
    signIn(binh_, u"ft-binh"_s, 2);

    enable(ann_);
    FaceTagState annState = state(ann_);
    EXPECT_EQ(annState.status, FaceConsentStatus::active);
    EXPECT_EQ(annState.myTemplateCount, 2);
    EXPECT_EQ(annState.directorySize, 0);
    ASSERT_TRUE(annState.lastSyncedAt.has_value());
    const QString roomId = roomOf(ann_);
    ASSERT_FALSE(roomId.isEmpty());
    std::vector<json> annEvents = eventsOf(ann_.client(), roomId, ann_.id());
    ASSERT_EQ(annEvents.size(), 1u);
    EXPECT_EQ(annEvents[0].value("type", ""), "m.room.encrypted") << "the template reached the server in the clear";
    const std::optional<json> meta = accountData(ann_.client(), ann_.id());
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->value("status", ""), "granted");
    EXPECT_EQ(meta->value("version", ""), "2026-11-01");
    EXPECT_EQ(QDateTime::fromString(QString::fromStdString(meta->value("expires_at", "")), Qt::ISODateWithMs),
        annState.consent->expiresAt);

    // Binh enables after Ann and cannot read her template (the room shows joined members only what came after
    // their join): Ann's next maintenance sees Binh and publishes again, which Binh reads.
    enable(binh_);
    EXPECT_EQ(state(binh_).directorySize, 0);
    ASSERT_TRUE(waitUntil([&] { return runTask(ann_.service->maintain(), 60s).directorySize == 1; }, 30s));
    annEvents = eventsOf(ann_.client(), roomId, ann_.id());
    EXPECT_EQ(annEvents.size(), 2u) << "Ann republished once";
    runTask(ann_.service->maintain(), 60s);
    EXPECT_EQ(eventsOf(ann_.client(), roomId, ann_.id()).size(), 2u) << "and only once";
    ASSERT_TRUE(waitUntil([&] {
        runTask(binh_.service->sync(), 30s);
        return state(binh_).directorySize == 1;
    }, 30s));

    // Binh's photo of Ann and a stranger: Ann suggested, the stranger not.
    const QImage photo = engine_.picture({{FakeFaceEngine::faceAt(50, 60, 100, 100), FakeFaceEngine::near(ann_.face, 21)},
        {FakeFaceEngine::faceAt(300, 60, 100, 100), FakeFaceEngine::unitVector(99)}});
    const std::vector<FaceSuggestion> suggestions = runTask(binh_.service->suggest(photo));
    ASSERT_EQ(suggestions.size(), 2u);
    ASSERT_TRUE(suggestions[0].match.has_value());
    EXPECT_EQ(suggestions[0].match->userId, ann_.id());
    EXPECT_GT(suggestions[0].match->similarity, 0.45);
    EXPECT_FALSE(suggestions[1].match.has_value());

    // Binh is suggested in Binh's own photo from the own templates.
    const QImage selfie = engine_.picture({{FakeFaceEngine::faceAt(50, 60, 100, 100), FakeFaceEngine::near(binh_.face, 22)}});
    const std::vector<FaceSuggestion> own = runTask(binh_.service->suggest(selfie));
    ASSERT_EQ(own.size(), 1u);
    ASSERT_TRUE(own[0].match.has_value());
    EXPECT_EQ(own[0].match->userId, binh_.id());

    // Neither device keeps a template on disk in the clear: not the own, not a colleague's, as text or as floats.
    std::vector<test::Needle> needles;
    for (Colleague* colleague : {&ann_, &binh_}) {
        for (const FaceVector& vector : runTask(colleague->service->getMyTemplates())) {
            for (auto& needle : test::textNeedles(encodeFaceVector(vector)))
                needles.push_back(std::move(needle));
            QByteArray floats(static_cast<qsizetype>(vector.size() * 4), Qt::Uninitialized);
            for (std::size_t i = 0; i < vector.size(); ++i) {
                quint32 bits = 0;
                std::memcpy(&bits, &vector[i], 4);
                qToLittleEndian(bits, floats.data() + i * 4);
            }
            for (auto& needle : test::byteWindows(u"template floats"_s, floats))
                needles.push_back(std::move(needle));
        }
    }
    ASSERT_FALSE(needles.empty());
    QStringList scanned;
    const auto found = test::findPlaintext({MatrixDatabaseHelper::directory(),
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)}, needles, &scanned);
    EXPECT_FALSE(scanned.isEmpty());
    for (const auto& finding : found)
        ADD_FAILURE() << finding.file.toStdString() << " holds " << finding.label.toStdString();

    // Ann's second device learns of the consent, not of the templates.
    matrix::Client& second = openOtherDevice(ann_.user);
    runTask(second.oneShotSync(20s), 30s);
    EncryptedJsonVault secondVault(u"face_tag_second_device"_s);
    const auto onSecond = serviceFor(ann_, secondVault, &second);
    const FaceTagState imported = runTask(onSecond->loadState());
    EXPECT_EQ(imported.status, FaceConsentStatus::active);
    EXPECT_EQ(imported.myTemplateCount, 0);
    ASSERT_TRUE(imported.consent.has_value());
    EXPECT_EQ(imported.consent->expiresAt, annState.consent->expiresAt);
    runTask(secondVault.remove(ann_.id()));
}

TEST_F(FaceTagServiceSynapse, WithdrawalRetractsTheTemplatesAndColleaguesDropTheUser)
{
    signIn(ann_, u"fw-ann"_s, 3);
    signIn(binh_, u"fw-binh"_s, 4);
    enable(ann_);
    enable(binh_);
    const QString roomId = roomOf(ann_);
    ASSERT_TRUE(waitUntil([&] { return runTask(ann_.service->maintain(), 60s).directorySize == 1; }, 30s));
    ASSERT_TRUE(waitUntil([&] {
        runTask(binh_.service->sync(), 30s);
        return state(binh_).directorySize == 1;
    }, 30s));

    runTask(ann_.service->withdraw(), 60s);
    const FaceTagState after = state(ann_);
    EXPECT_EQ(after.status, FaceConsentStatus::off);
    EXPECT_EQ(after.myTemplateCount, 0);
    EXPECT_FALSE(after.withdrawalPending);
    EXPECT_TRUE(runTask(ann_.vault->read(ann_.id())) == std::nullopt) << "the record is erased";
    EXPECT_EQ(accountData(ann_.client(), ann_.id())->value("status", ""), "revoked");

    const std::vector<json> events = eventsOf(ann_.client(), roomId, ann_.id());
    ASSERT_EQ(events.size(), 3u) << "the template, its republication and the withdrawal";
    for (int i : {0, 1})
        EXPECT_EQ(events[i]["unsigned"]["redacted_because"]["content"].value("reason", ""),
            "Rút lại đồng ý nhận diện khuôn mặt");
    EXPECT_FALSE(events[2]["unsigned"].contains("redacted_because"));
    const auto members = runTask(matrix::getMembers(binh_.client().api(), roomId));
    const auto ann = std::find_if(members.begin(), members.end(),
        [&](const matrix::MemberEvent& member) { return member.userId == ann_.id(); });
    ASSERT_NE(ann, members.end());
    EXPECT_EQ(ann->membership, u"leave"_s);

    ASSERT_TRUE(waitUntil([&] {
        runTask(binh_.service->sync(), 30s);
        return state(binh_).directorySize == 0;
    }, 30s));
}

TEST_F(FaceTagServiceSynapse, MaintenancePurgesOnlyMoreThanThirtyDaysPastExpiry)
{
    signIn(ann_, u"fp-ann"_s, 5);
    enable(ann_);
    const QString roomId = roomOf(ann_);
    const QDateTime expiry = state(ann_).consent->expiresAt;
    const std::size_t sent = eventsOf(ann_.client(), roomId, ann_.id()).size();

    now_ = expiry.addDays(29);
    const FaceTagState expired = runTask(ann_.service->maintain(), 60s);
    EXPECT_EQ(expired.status, FaceConsentStatus::expired);
    EXPECT_EQ(eventsOf(ann_.client(), roomId, ann_.id()).size(), sent) << "nothing sent inside the grace";
    EXPECT_EQ(roomOf(ann_), roomId);

    now_ = expiry.addDays(31);
    const FaceTagState purged = runTask(ann_.service->maintain(), 60s);
    EXPECT_EQ(purged.status, FaceConsentStatus::off);
    EXPECT_EQ(purged.myTemplateCount, 0);
    EXPECT_TRUE(roomOf(ann_).isEmpty()) << "the room is left";
    EXPECT_EQ(accountData(ann_.client(), ann_.id())->value("status", ""), "revoked");
    const std::vector<json> events = eventsOf(ann_.client(), roomId, ann_.id());
    ASSERT_EQ(events.size(), sent + 1) << "the withdrawal";
    EXPECT_TRUE(events.front()["unsigned"].contains("redacted_because"));
}

TEST_F(FaceTagServiceSynapse, AWithdrawalTheServerRefusesStaysPendingUntilItGoesThrough)
{
    signIn(binh_, u"fb-binh"_s, 6);
    signIn(ann_, u"fb-ann"_s, 7);
    enable(binh_); // Binh makes the room and may ban
    enable(ann_);
    const QString roomId = roomOf(ann_);
    ASSERT_FALSE(roomId.isEmpty());
    runTask(matrix::banUser(binh_.client().api(), roomId, ann_.id()));
    ASSERT_TRUE(waitUntil([&] {
        const auto room = ann_.client().room(roomId);
        return room && room->membership() == matrix::Membership::Ban;
    }, 30s));

    const QString failure = failureOf(ann_.service->withdraw());
    EXPECT_TRUE(failure.startsWith(kBanned)) << failure.toStdString();
    EXPECT_TRUE(failure.endsWith(u"). Mẫu đã hết hiệu lực với bạn; hãy thử \"Rút lại\" lần nữa khi có mạng."_s));
    FaceTagState pending = state(ann_);
    EXPECT_EQ(pending.status, FaceConsentStatus::off);
    EXPECT_EQ(pending.myTemplateCount, 0);
    EXPECT_TRUE(pending.withdrawalPending);
    EXPECT_EQ(accountData(ann_.client(), ann_.id())->value("status", ""), "revoked")
        << "other devices hear of the withdrawal first";

    // Still pending while banned; finished after the unban.
    EXPECT_TRUE(runTask(ann_.service->maintain(), 60s).withdrawalPending);
    runTask(matrix::unbanUser(binh_.client().api(), roomId, ann_.id()));
    const FaceTagState done = runTask(ann_.service->maintain(), 60s);
    EXPECT_FALSE(done.withdrawalPending);
    EXPECT_EQ(done.status, FaceConsentStatus::off);
    const std::vector<json> events = eventsOf(binh_.client(), roomId, ann_.id());
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.front()["unsigned"].contains("redacted_because")) << "the template is redacted";
    EXPECT_EQ(events.back().value("type", ""), "m.room.encrypted") << "the withdrawal went out encrypted";
}

TEST_F(FaceTagServiceSynapse, EnablingIntoARoomThatFailsTheChecksStoresNothing)
{
    signIn(ann_, u"fu-ann"_s, 8);
    signIn(binh_, u"fu-binh"_s, 9);
    matrix::CreateRoomOptions options;
    options.preset = matrix::RoomPreset::PublicChat;
    options.roomAliasName = u"vanu_face_directory_v2"_s;
    options.creationContent = {{"type", "im.vanu.face_directory"}, {"m.federate", false}};
    runTask(matrix::createRoom(binh_.client().api(), std::move(options)));

    const QImage photo = engine_.picture({{FakeFaceEngine::faceAt(100, 100, 120, 120), ann_.face}});
    const std::vector<FaceVector> templates = runTask(ann_.service->computeEnrollment({photo}));
    EXPECT_TRUE(failureOf(ann_.service->enable(templates)).startsWith(u"Phòng Danh bạ khuôn mặt không đạt yêu cầu"_s));
    EXPECT_EQ(runTask(ann_.vault->read(ann_.id())), std::nullopt);
    EXPECT_EQ(accountData(ann_.client(), ann_.id()), std::nullopt);

    // Without a joined directory room a sync changes nothing, not even the sync time.
    runTask(ann_.service->sync());
    EXPECT_EQ(runTask(ann_.vault->read(ann_.id())), std::nullopt);
}

TEST_F(FaceTagServiceSynapse, AWithdrawalOnAnotherDeviceErasesTheRecordHere)
{
    signIn(ann_, u"fr-ann"_s, 10);
    enable(ann_);
    nlohmann::ordered_json revoked = {{"version", "2026-11-01"}, {"status", "revoked"}, {"revoked_at", "2026-12-01T10:00:00.000"}};
    runTask(matrix::setAccountData(ann_.client().api(), ann_.id(), u"im.vanu.face_consent_meta"_s, revoked));
    ASSERT_TRUE(waitUntil([&] { return state(ann_).status == FaceConsentStatus::off; }, 30s));
    EXPECT_EQ(runTask(ann_.vault->read(ann_.id())), std::nullopt);
    const QImage photo = engine_.picture({{FakeFaceEngine::faceAt(100, 100, 120, 120), ann_.face}});
    EXPECT_EQ(failureOf(ann_.service->suggest(photo)), u"Bạn chưa bật hoặc đồng ý đã hết hạn."_s);
}

// -- without a server: the engine's part and the record alone --

class FaceTagServiceOffline : public test::FaceDirectorySynapse
{
protected:
    void SetUp() override
    {
        FaceDirectorySynapse::SetUp();
        userId_ = u"@offline-"_s + QUuid::createUuid().toString(QUuid::Id128) + u":hs.test"_s;
        service_ = std::make_unique<FaceTagService>(userId_, vault_, engine_, [] { return nullptr; },
            [this] { return now_; });
    }

    void TearDown() override
    {
        runTask(vault_.remove(userId_));
        FaceDirectorySynapse::TearDown();
    }

    void storeConsent(const QDateTime& expiresAt, std::vector<FaceVector> mine)
    {
        json list = json::array();
        for (const FaceVector& vector : mine)
            list.push_back(encodeFaceVector(vector).toStdString());
        const json record = {{"consent", FaceConsentRecord{u"2026-11-01"_s, expiresAt.addDays(-365), expiresAt}.toJson()},
            {"mine", list}};
        runTask(vault_.update(userId_, [record](std::optional<json>) { return record; }));
    }

    QString userId_;
    EncryptedJsonVault vault_{u"face_tag"_s};
    FakeFaceEngine engine_;
    QDateTime now_ = QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::LocalTime);
    std::unique_ptr<FaceTagService> service_;
};

TEST_F(FaceTagServiceOffline, EnrolmentNamesThePhotoThatFailsAndStopsThere)
{
    const auto me = FakeFaceEngine::unitVector(30);
    const QImage one = engine_.picture({{FakeFaceEngine::faceAt(10, 10, 100, 100), FakeFaceEngine::near(me, 1)}});
    const QImage none = engine_.picture({});
    const QImage two = engine_.picture({{FakeFaceEngine::faceAt(10, 10, 100, 100), me},
        {FakeFaceEngine::faceAt(300, 10, 100, 100), FakeFaceEngine::unitVector(31)}});
    const QImage stranger = engine_.picture({{FakeFaceEngine::faceAt(10, 10, 100, 100), FakeFaceEngine::unitVector(32)}});

    EXPECT_EQ(failureOf(service_->computeEnrollment({one, none, two})),
        u"Ảnh 2: không thấy khuôn mặt. Hãy chụp chính diện, đủ sáng."_s);
    EXPECT_EQ(engine_.detectCalls(), 2) << "photo 3 is never looked at";
    EXPECT_EQ(failureOf(service_->computeEnrollment({two})), u"Ảnh 1: có 2 khuôn mặt. Ảnh đăng ký chỉ được có mình bạn."_s);
    EXPECT_EQ(failureOf(service_->computeEnrollment({one, stranger})),
        u"Các ảnh không giống cùng một người. Hãy dùng ảnh của chính bạn."_s);
    EXPECT_EQ(runTask(service_->computeEnrollment({one})).size(), 1u);
}

TEST_F(FaceTagServiceOffline, SuggestionsNeedARunningConsentAndFindTheUsersOwnFace)
{
    const auto me = FakeFaceEngine::unitVector(40);
    const QImage photo = engine_.picture({{FakeFaceEngine::faceAt(10, 10, 100, 100), FakeFaceEngine::near(me, 2)},
        {FakeFaceEngine::faceAt(300, 10, 100, 100), FakeFaceEngine::unitVector(41)}});
    EXPECT_EQ(failureOf(service_->suggest(photo)), u"Bạn chưa bật hoặc đồng ý đã hết hạn."_s);

    storeConsent(now_.addSecs(-1), {me});
    EXPECT_EQ(failureOf(service_->suggest(photo)), u"Bạn chưa bật hoặc đồng ý đã hết hạn."_s);
    EXPECT_EQ(runTask(service_->loadState()).status, FaceConsentStatus::expired);

    storeConsent(now_.addDays(10), {me}); // renewal due still suggests
    const std::vector<FaceSuggestion> suggestions = runTask(service_->suggest(photo));
    ASSERT_EQ(suggestions.size(), 2u);
    ASSERT_TRUE(suggestions[0].match.has_value());
    EXPECT_EQ(suggestions[0].match->userId, userId_);
    EXPECT_FALSE(suggestions[1].match.has_value());
    const FaceTagState state = runTask(service_->loadState());
    EXPECT_EQ(state.status, FaceConsentStatus::renewalDue);
    EXPECT_EQ(state.myTemplateCount, 1);

    // Without a server connection a withdrawal erases the record and raises nothing.
    runTask(service_->withdraw());
    EXPECT_EQ(runTask(vault_.read(userId_)), std::nullopt);
    EXPECT_EQ(failureOf(service_->renew()), u"Chưa có mẫu — hãy đăng ký lại."_s);

    // A withdrawal still owed to the server survives maintenance without a connection.
    const json tombstone = {{"room", "!directory:hs.test"}, {"withdrawal", {{"since", now_.toMSecsSinceEpoch()}}}};
    runTask(vault_.update(userId_, [tombstone](std::optional<json>) { return tombstone; }));
    const FaceTagState pending = runTask(service_->maintain());
    EXPECT_TRUE(pending.withdrawalPending);
    EXPECT_EQ(pending.status, FaceConsentStatus::off);
    EXPECT_EQ(failureOf(service_->enable({me})), u"Chưa kết nối máy chủ."_s);
}

} // namespace
} // namespace zv
