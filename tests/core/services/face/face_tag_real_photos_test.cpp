// Enrolment and matching of the face tagging on real photos through the real engine (the build's plugin and
// models): two photos of one person enrol, a photo of each of two people does not, a scene without a face is
// named, and a third photo of the first person is matched to them, not to the second.
#include "core/services/face/face_directory_model.h"
#include "core/services/face/face_engine.h"
#include "core/services/face/face_tag_service.h"
#include "core/storage/encrypted_json_vault.h"
#include "platform/face/lazy_face_runtime_service.h"
#include "tests/support/build_paths.h"
#include "tests/support/run_task.h"

#include <QDateTime>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

class FaceTagRealPhotos : public ::testing::Test
{
protected:
    static QImage load(const char* name)
    {
        const QString path = QDir(QString::fromUtf8(ZV_FACE_TEST_IMAGES_DIR)).filePath(QString::fromUtf8(name));
        QImage image(path);
        EXPECT_FALSE(image.isNull()) << path.toStdString() << " is missing: run scripts/install-deps";
        return image;
    }

    static OnnxFaceEngine& engine()
    {
        static auto runtime = std::make_shared<platform::LazyFaceRuntimeService>();
        static OnnxFaceEngine real(OnnxFaceEngine::Options{.runtime = [] { return runtime; },
            .modelFolder = test::inBuildTree(u"bin/assets/models/face"_s)});
        return real;
    }

    // Enrolment touches neither the vault nor a server.
    QString failureOf(QList<QImage> images)
    {
        try {
            test::runTask(service_.computeEnrollment(std::move(images)));
        } catch (const FaceDirectoryException& error) {
            return error.message();
        }
        return {};
    }

    const QDateTime now_ = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::LocalTime);
    EncryptedJsonVault vault_{u"face_tag"_s};
    FaceTagService service_{u"@a:hs.test"_s, vault_, engine(), [] { return nullptr; }, [this] { return now_; }};
};

TEST_F(FaceTagRealPhotos, EnrolsOnePersonAndMatchesTheirThirdPhotoToThem)
{
    ASSERT_TRUE(engine().availability().available) << engine().availability().reason.toStdString();
    const std::vector<FaceVector> a = test::runTask(service_.computeEnrollment({load("obama.jpg"), load("obama2.jpg")}));
    const std::vector<FaceVector> b = test::runTask(service_.computeEnrollment({load("biden.jpg")}));
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(failureOf({load("obama.jpg"), load("biden.jpg")}),
        u"Các ảnh không giống cùng một người. Hãy dùng ảnh của chính bạn."_s);
    EXPECT_EQ(failureOf({load("obama.jpg"), load("camera.png")}),
        u"Ảnh 2: không thấy khuôn mặt. Hãy chụp chính diện, đủ sáng."_s);

    // The templates as they travel: encoded into an event's content and folded back.
    FaceDirectory directory;
    for (const auto& [user, templates] : {std::pair{u"@a:hs.test"_s, a}, std::pair{u"@b:hs.test"_s, b}}) {
        FaceDirectoryEvent event{u"$"_s + user, QString::fromLatin1(kFaceTemplateEventType), user, now_.addSecs(-60),
            buildFaceTemplateContent(u"2026-11-01"_s, now_, now_.addDays(365), templates), false, true};
        directory.merge(buildFaceDirectory({event}, {user}, now_));
    }
    ASSERT_EQ(directory.size(), 2u);

    const QList<FaceEmbedding> faces = test::runTask(engine().analyze(load("obama3.jpg")));
    ASSERT_EQ(faces.size(), 1);
    const std::optional<FaceMatch> match = bestFaceMatch(faces[0].vector, directory);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->userId, u"@a:hs.test"_s);
    EXPECT_GE(match->similarity, 0.45);

    const QList<FaceEmbedding> other = test::runTask(engine().analyze(load("biden.jpg")));
    ASSERT_EQ(other.size(), 1);
    const std::optional<FaceMatch> second = bestFaceMatch(other[0].vector, directory);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->userId, u"@b:hs.test"_s);
}

} // namespace
} // namespace zv
