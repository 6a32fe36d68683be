// The face tag suggestions screen and its consent and enrolment pages as real widgets on the offscreen platform:
// the statuses with their cards and buttons, the demo boxes, the matches with their rows and the post button, the
// consent ticks and the five-photo limit of the enrolment. The user's record sits in the real encrypted vault
// (preferences file and Secret Service of the keyring fixture); faces come from the fake engine; no server.
#include "core/matrix/face/face_tag_providers.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/storage/encrypted_json_vault.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "features/ai_hub/ai_tag_suggestions_screen.h"
#include "features/ai_hub/face_tag_pages.h"
#include "host/services/registrations.h"
#include "platform/services/file_picker_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "tests/support/build_paths.h"
#include "tests/support/fake_face_engine.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

inline void PrintTo(ThemeMode mode, std::ostream* os)
{
    *os << (mode == ThemeMode::dark ? "dark" : "light");
}

namespace {

using nlohmann::json;
using test::FakeFaceEngine;

const QDateTime kNow = QDateTime::currentDateTime();

// The system file chooser as the test's user answers it: the files given, or a cancel.
class AnsweringFilePicker final : public platform::FilePickerService
{
public:
    QList<platform::PickedFile> answer;
    int calls = 0;
    void pickFiles(const platform::FilePickRequest&, std::function<void(QList<platform::PickedFile>)> done) override
    {
        ++calls;
        done(answer);
    }
};

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class FaceTagScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppAssets::setBaseDir(test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        host::registerPreferences(registry_.registrarFor(platform::names::preferences));
        host::registerSecureStorage(registry_.registrarFor(platform::names::secureStorage));
        picker_ = std::make_shared<AnsweringFilePicker>();
        registry_.registrarFor(platform::names::filePicker).provide(picker_);
        platform::setRegistry(&registry_);
        userId_ = u"@face-"_s + QUuid::createUuid().toString(QUuid::Id128) + u":hs.test"_s;
        vault_ = std::make_unique<EncryptedJsonVault>(u"face_tag"_s);
        container_ = std::make_unique<platform::state::ProviderContainer>();
        theme_ = std::make_unique<ThemeController>(*container_);
        container_->overrideWith(faceTagServiceProvider, [this](platform::state::Ref&) {
            return std::make_shared<FaceTagService>(userId_, *vault_, engine_, [] { return nullptr; },
                [] { return kNow; });
        });
    }

    void TearDown() override
    {
        screen_.reset();
        test::runTask(vault_->remove(userId_));
        theme_.reset();
        container_.reset();
        platform::setRegistry(nullptr);
    }

    // The record of a user who consented (expiring `expiresIn` from now) with `mine` and the colleagues given.
    void storeRecord(qint64 expiresInSecs, std::vector<FaceVector> mine, std::map<QString, FaceVector> colleagues = {})
    {
        json list = json::array();
        for (const FaceVector& vector : mine)
            list.push_back(encodeFaceVector(vector).toStdString());
        json directory = json::object();
        for (const auto& [user, vector] : colleagues)
            directory[user.toStdString()] =
                FaceDirectoryEntry{user, {vector}, kNow.addDays(-1), kNow.addDays(200), u"$e"_s}.toJson();
        const QDateTime expires = kNow.addSecs(expiresInSecs);
        const json record = {{"consent", FaceConsentRecord{u"2026-11-01"_s, expires.addDays(-365), expires}.toJson()},
            {"mine", list}, {"directory", directory}, {"synced", kNow.toMSecsSinceEpoch()}};
        test::runTask(vault_->update(userId_, [record](std::optional<json>) { return record; }));
        // As after a change of user: a new service whose state holder loads the record.
        container_->invalidate(faceTagServiceProvider);
    }

    AiTagSuggestionsScreen& open(QSize size = {820, 1100})
    {
        AiTagSuggestionsDependencies dependencies;
        dependencies.createPost = [this](QWidget*, FaceTagPostPhoto photo, QStringList mentions) -> QCoro::Task<void> {
            posted_ = photo;
            mentions_ = mentions;
            co_return;
        };
        screen_ = std::make_unique<AiTagSuggestionsScreen>(*container_, nullptr, std::move(dependencies));
        screen_->resize(size);
        screen_->show();
        EXPECT_TRUE(test::waitUntil([&] { return screen_->findChild<QLabel*>(u"face-privacy"_s) != nullptr; }, 10s));
        return *screen_;
    }

    void showPhoto(const QImage& picture, const QString& name = u"anh.png"_s)
    {
        test::runTask(screen_->showPhoto(pngOf(picture), name));
        QCoreApplication::processEvents();
    }

    template <class T = QPushButton>
    T* find(const QString& name) const
    {
        return screen_->findChild<T*>(name);
    }

    QString text(const QString& name) const
    {
        const QLabel* label = find<QLabel>(name);
        return label ? label->text() : QString();
    }

    bool screenshot(const QString& name)
    {
        QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
        QDir().mkpath(dir);
        QCoreApplication::processEvents();
        return screen_->grab().save(dir + u'/' + name + u".png"_s);
    }

    void setTheme(ThemeMode mode)
    {
        container_->read(themeModeProvider).setThemeMode(mode);
        QCoreApplication::processEvents();
    }

    platform::PlatformRegistry registry_;
    std::shared_ptr<AnsweringFilePicker> picker_;
    QString userId_;
    std::unique_ptr<EncryptedJsonVault> vault_;
    std::unique_ptr<platform::state::ProviderContainer> container_;
    std::unique_ptr<ThemeController> theme_;
    FakeFaceEngine engine_;
    std::unique_ptr<AiTagSuggestionsScreen> screen_;
    std::optional<FaceTagPostPhoto> posted_;
    QStringList mentions_;
};

TEST_F(FaceTagScreens, OffShowsTheDemoWithWhiteBoxesAndNoPostButton)
{
    open();
    EXPECT_TRUE(text(u"face-off-heading"_s) == u"Chức năng đang tắt"_s);
    ASSERT_NE(find(u"face-enable"_s), nullptr);
    EXPECT_EQ(find(u"face-enable"_s)->text(), u"Đọc thoả thuận và bật"_s);
    EXPECT_EQ(find(u"face-pick-photo"_s)->text(), u"Chọn ảnh thử nghiệm"_s);
    EXPECT_EQ(text(u"face-suggestions-heading"_s), u"Thử nghiệm nhận diện khuôn mặt"_s);

    showPhoto(engine_.picture({{FakeFaceEngine::faceAt(80, 120, 140, 140), FakeFaceEngine::unitVector(1)},
        {FakeFaceEngine::faceAt(380, 110, 150, 150), FakeFaceEngine::unitVector(2)}}));
    EXPECT_EQ(screen_->suggestions().size(), 2u);
    EXPECT_EQ(text(u"face-count-line"_s), u"2 khuôn mặt · 0 gợi ý"_s);
    EXPECT_NE(find<QLabel>(u"face-demo-hint"_s), nullptr);
    EXPECT_EQ(find(u"face-create-post"_s), nullptr);
    EXPECT_EQ(find(u"face-pick-photo"_s)->text(), u"Chọn ảnh khác"_s);
    auto* boxes = find<FaceBoxView>(u"face-box-view"_s);
    ASSERT_NE(boxes, nullptr);
    const QList<QRectF> frames = boxes->frames();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_NEAR(frames[0].x(), 80.0 * boxes->width() / 640.0, 0.01) << "image pixels times width over image width";
}

TEST_F(FaceTagScreens, MatchedFacesAreTickedAndGoToThePost)
{
    const auto ann = FakeFaceEngine::unitVector(11);
    const auto binh = FakeFaceEngine::unitVector(12);
    storeRecord(200 * 86400, {FakeFaceEngine::unitVector(13)}, {{u"@ann:hs.test"_s, ann}, {u"@binh:hs.test"_s, binh}});
    open();
    EXPECT_EQ(text(u"face-status-title"_s), u"✔  Đã bật & Sẵn sàng"_s);
    EXPECT_EQ(text(u"face-status-counts"_s), u"Mẫu của bạn: 1 · Đồng nghiệp đã bật: 2"_s);
    EXPECT_TRUE(text(u"face-status-synced"_s).startsWith(u"Đồng bộ lần cuối: "_s));
    EXPECT_TRUE(find(u"face-sync"_s)->isEnabled());
    EXPECT_EQ(find(u"face-enrol"_s)->text(), u"Đăng ký lại mẫu"_s);

    showPhoto(engine_.picture({{FakeFaceEngine::faceAt(40, 100, 120, 120), FakeFaceEngine::near(ann, 1)},
        {FakeFaceEngine::faceAt(250, 100, 120, 120), FakeFaceEngine::near(binh, 2)},
        {FakeFaceEngine::faceAt(460, 100, 120, 120), FakeFaceEngine::unitVector(14)}}), u"ANH.PNG"_s);
    EXPECT_EQ(text(u"face-count-line"_s), u"3 khuôn mặt · 2 gợi ý"_s);
    auto* annRow = find<QCheckBox>(u"face-match-@ann:hs.test"_s);
    auto* binhRow = find<QCheckBox>(u"face-match-@binh:hs.test"_s);
    ASSERT_NE(annRow, nullptr);
    ASSERT_NE(binhRow, nullptr);
    EXPECT_TRUE(annRow->isChecked());
    EXPECT_TRUE(annRow->text().contains(u"Độ giống "_s));
    EXPECT_EQ(find(u"face-create-post"_s)->text(), u"Tạo bài đăng và gắn thẻ 2 người"_s);
    EXPECT_TRUE(screenshot(u"face-tags-matches"_s));

    find<QCheckBox>(u"face-match-@ann:hs.test"_s)->setChecked(false);
    find<QCheckBox>(u"face-match-@binh:hs.test"_s)->setChecked(false);
    EXPECT_EQ(find(u"face-create-post"_s)->text(), u"Tạo bài đăng với ảnh này"_s);
    find<QCheckBox>(u"face-match-@binh:hs.test"_s)->setChecked(true);
    QTest::mouseClick(find(u"face-create-post"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return posted_.has_value(); }, 5s));
    EXPECT_EQ(posted_->mediaType, u"image/png"_s) << "upper-case .PNG";
    EXPECT_EQ(posted_->fileName, u"ANH.PNG"_s);
    EXPECT_EQ(mentions_, QStringList{u"@binh:hs.test"_s});
}

TEST_F(FaceTagScreens, ExpiredOffersOnlyRenewalAndWithdrawal)
{
    storeRecord(-60, {FakeFaceEngine::unitVector(20)});
    open();
    ASSERT_NE(find(u"face-renew"_s), nullptr);
    EXPECT_TRUE(find(u"face-renew"_s)->isEnabled());
    EXPECT_TRUE(find(u"face-withdraw"_s)->isEnabled());
    EXPECT_FALSE(find(u"face-sync"_s)->isEnabled());
    EXPECT_FALSE(find(u"face-enrol"_s)->isEnabled());
    EXPECT_EQ(find(u"face-pick-photo"_s), nullptr) << "no suggestion section";
}

TEST_F(FaceTagScreens, AnUnusableEngineSaysWhyAndDisablesPhotos)
{
    engine_.setAvailability({false, u"không tìm thấy tệp mô hình dlib_face_recognition_resnet_model_v1.dat"_s});
    storeRecord(10 * 86400, {});
    open();
    EXPECT_EQ(text(u"face-engine-unavailable"_s), u"⚠  Nhận diện khuôn mặt chưa khả dụng trên máy này: không tìm thấy tệp "
                                                  u"mô hình dlib_face_recognition_resnet_model_v1.dat"_s);
    EXPECT_FALSE(find(u"face-pick-photo"_s)->isEnabled());
    EXPECT_FALSE(find(u"face-enrol"_s)->isEnabled());
    EXPECT_TRUE(find(u"face-withdraw"_s)->isEnabled());
    EXPECT_EQ(text(u"face-status-counts"_s), u"Mẫu trên thiết bị này: Chưa có · Đồng nghiệp đã bật: 0"_s);
    EXPECT_NE(find<QLabel>(u"face-status-hint"_s), nullptr);
    EXPECT_NE(find(u"face-renew"_s), nullptr) << "renewal due";
}

struct MediaTypeCase
{
    const char* name;
    QByteArray bytes;
    const char* fileName;
    const char* type;

    friend void PrintTo(const MediaTypeCase& c, std::ostream* os) { *os << c.name; }
};

class FaceTagPhotoType : public ::testing::TestWithParam<MediaTypeCase> {};

TEST_P(FaceTagPhotoType, ComesFromTheBytesThenTheName)
{
    EXPECT_EQ(faceTagPhotoMediaType(GetParam().bytes, QString::fromLatin1(GetParam().fileName)),
        QString::fromLatin1(GetParam().type));
}

INSTANTIATE_TEST_SUITE_P(Table, FaceTagPhotoType,
    ::testing::Values(MediaTypeCase{"pngBytes", QByteArray("\x89PNG\r\n\x1a\n....", 12), "a.jpg", "image/png"},
        MediaTypeCase{"heicBytes", QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0", 16), "a.heic", "image/heic"},
        MediaTypeCase{"heicNameJpegBytes", QByteArray("\xff\xd8\xff\xe0....", 8), "a.heic", "image/jpeg"},
        MediaTypeCase{"unknownUpperPng", QByteArray("????"), "B.PNG", "image/png"},
        MediaTypeCase{"unknownOther", QByteArray("????"), "b.bmpx", "image/jpeg"}),
    [](const auto& info) { return std::string(info.param.name); });

// -- the pages --

TEST_F(FaceTagScreens, ConsentNeedsBothTicks)
{
    for (const bool renewal : {false, true}) {
        FaceConsentPage page(FaceAgreementParties{u"QVR"_s, u"dpo@example.org"_s}, renewal);
        page.resize(800, 900);
        page.show();
        auto* sensitive = page.findChild<QCheckBox*>(u"face-consent-sensitive"_s);
        auto* agree = page.findChild<QCheckBox*>(u"face-consent-agree"_s);
        auto* accept = page.findChild<QPushButton*>(u"face-consent-accept"_s);
        ASSERT_TRUE(sensitive && agree && accept);
        EXPECT_EQ(accept->text(), renewal ? u"Xác nhận gia hạn"_s : u"Đồng ý và tiếp tục"_s);
        EXPECT_FALSE(accept->isEnabled());
        sensitive->setChecked(true);
        EXPECT_FALSE(accept->isEnabled()) << "one tick";
        agree->setChecked(true);
        EXPECT_TRUE(accept->isEnabled());
        sensitive->setChecked(false);
        EXPECT_FALSE(accept->isEnabled()) << "untick one";
        sensitive->setChecked(true);
        QTest::mouseClick(accept, Qt::LeftButton);
        EXPECT_EQ(page.result(), QDialog::Accepted);
    }
}

TEST_F(FaceTagScreens, EnrolmentKeepsFivePhotosAndNamesTheOneWithTwoFaces)
{
    open();
    FaceTagService* service = container_->read(faceTagProvider).service();
    ASSERT_NE(service, nullptr);
    FaceEnrolmentPage page(*service, nullptr);
    page.resize(800, 900);
    page.show();
    const auto me = FakeFaceEngine::unitVector(30);
    for (int i = 0; i < 8; ++i) {
        QList<FakeFaceEngine::Face> faces{{FakeFaceEngine::faceAt(100, 100, 140, 140), FakeFaceEngine::near(me, 40 + i)}};
        if (i == 1)
            faces.append({FakeFaceEngine::faceAt(400, 100, 140, 140), FakeFaceEngine::unitVector(50)});
        picker_->answer.append(platform::PickedFile{u"/photos/%1.png"_s.arg(i), u"%1.png"_s.arg(i), 0,
            pngOf(engine_.picture(faces))});
    }
    QTest::mouseClick(page.findChild<QPushButton*>(u"face-enrol-library"_s), Qt::LeftButton);
    EXPECT_EQ(page.photos().size(), 5);
    EXPECT_FALSE(page.findChild<QPushButton*>(u"face-enrol-library"_s)->isEnabled());
    EXPECT_FALSE(page.findChild<QPushButton*>(u"face-enrol-selfie"_s)->isEnabled());
    EXPECT_EQ(page.findChild<QLabel*>(u"face-enrol-count"_s)->text(), u"Đã chọn 5/5 ảnh:"_s);
    auto* compute = page.findChild<QPushButton*>(u"face-enrol-compute"_s);
    EXPECT_EQ(compute->text(), u"Tính mẫu và bật (5 ảnh)"_s);

    QTest::mouseClick(compute, Qt::LeftButton);
    auto* error = page.findChild<QLabel*>(u"face-enrol-error"_s);
    ASSERT_TRUE(test::waitUntil([&] { return error->isVisible(); }, 10s));
    EXPECT_TRUE(error->text().contains(u"Ảnh 2: có 2 khuôn mặt. Ảnh đăng ký chỉ được có mình bạn."_s))
        << error->text().toStdString();
    EXPECT_TRUE(page.isVisible()) << "the page stays open";
    EXPECT_EQ(page.photos().size(), 5) << "with the photos kept";

    QTest::mouseClick(page.findChild<QPushButton*>(u"face-enrol-remove-1"_s), Qt::LeftButton);
    EXPECT_EQ(page.photos().size(), 4);
    EXPECT_TRUE(page.findChild<QPushButton*>(u"face-enrol-library"_s)->isEnabled());
    QTest::mouseClick(page.findChild<QPushButton*>(u"face-enrol-compute"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return page.result() == QDialog::Accepted; }, 10s));
    EXPECT_EQ(page.templates().size(), 4u);
}

// Pictures of each status, the boxes, the pages and the unusable engine, in both themes.
class FaceTagPictures : public FaceTagScreens, public ::testing::WithParamInterface<ThemeMode> {};

TEST_P(FaceTagPictures, StatusesBoxesAndPages)
{
    setTheme(GetParam());
    const QString suffix = GetParam() == ThemeMode::dark ? u"-dark"_s : u"-light"_s;
    open();
    showPhoto(engine_.picture({{FakeFaceEngine::faceAt(80, 120, 140, 140), FakeFaceEngine::unitVector(1)},
        {FakeFaceEngine::faceAt(380, 110, 150, 150), FakeFaceEngine::unitVector(2)}}, QSize(640, 420), QColor(70, 110, 150)));
    EXPECT_TRUE(screenshot(u"face-tags-off"_s + suffix));

    const auto ann = FakeFaceEngine::unitVector(61);
    storeRecord(200 * 86400, {FakeFaceEngine::unitVector(62)}, {{u"@ann:hs.test"_s, ann}});
    open();
    showPhoto(engine_.picture({{FakeFaceEngine::faceAt(80, 120, 140, 140), FakeFaceEngine::near(ann, 3)},
        {FakeFaceEngine::faceAt(380, 110, 150, 150), FakeFaceEngine::unitVector(63)}}, QSize(640, 420), QColor(150, 120, 90)));
    EXPECT_TRUE(screenshot(u"face-tags-active"_s + suffix));

    storeRecord(10 * 86400, {});
    open();
    EXPECT_TRUE(screenshot(u"face-tags-renewal"_s + suffix));
    storeRecord(-60, {FakeFaceEngine::unitVector(64)});
    open();
    EXPECT_TRUE(screenshot(u"face-tags-expired"_s + suffix));
    engine_.setAvailability({false, u"không tìm thấy tệp mô hình shape_predictor_5_face_landmarks.dat"_s});
    open();
    EXPECT_TRUE(screenshot(u"face-tags-unavailable"_s + suffix));

    FaceConsentPage consent(FaceAgreementParties{u"QVR"_s, u"dpo@qvr.example"_s}, false);
    consent.resize(820, 1000);
    consent.show();
    QCoreApplication::processEvents();
    QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    EXPECT_TRUE(consent.grab().save(dir + u"/face-consent"_s + suffix + u".png"_s));
    engine_.setAvailability({true, {}});
    FaceEnrolmentPage enrolment(*container_->read(faceTagProvider).service(), nullptr);
    enrolment.resize(820, 700);
    enrolment.show();
    enrolment.addPhotos({pngOf(engine_.picture({}, QSize(300, 300), QColor(200, 150, 120))),
        pngOf(engine_.picture({}, QSize(300, 400), QColor(90, 140, 200)))});
    QCoreApplication::processEvents();
    EXPECT_TRUE(enrolment.grab().save(dir + u"/face-enrolment"_s + suffix + u".png"_s));
}

INSTANTIATE_TEST_SUITE_P(Themes, FaceTagPictures, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace zv
