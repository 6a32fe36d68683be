// The room archive as a user meets it without a room service: every tab empty and counted at zero, the tab it
// opens on, the ways it closes, and the create buttons handing the room over after the archive closed.
#include "features/media_gallery/media_gallery_dialog.h"

#include "tests/features/media_gallery/media_gallery_test_support.h"

#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/glyph_button.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using platform::state::ProviderContainer;
using platform::state::Ref;

class ArchiveWithoutRoomService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        providers_.overrideWith(matrixRoomServiceProvider, [](Ref&) { return static_cast<MatrixRoomService*>(nullptr); });
        providers_.overrideWith(currentUserIdProvider, [](Ref&) { return std::optional<QString>(); });
        window_.resize(900, 700);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    MediaGalleryDialog::Dependencies dependencies()
    {
        MediaGalleryDialog::Dependencies d{providers_};
        d.showCreatePollDialog = [this](QWidget*, const QString& roomId) { createdPollIn_ << roomId; };
        d.showCreateTaskDialog = [this](QWidget*, const QString& roomId) { createdTaskIn_ << roomId; };
        return d;
    }

    ProviderContainer providers_;
    QWidget window_;
    QStringList createdPollIn_;
    QStringList createdTaskIn_;
};

TEST_F(ArchiveWithoutRoomService, EveryTabIsEmptyAndCountedAtZeroInBothThemes)
{
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? AppTheme::dark().palette() : AppTheme::light().palette());
        auto* dialog = MediaGalleryDialog::open(&window_, dependencies(), u"!room:hs.example"_s);
        ASSERT_NE(dialog, nullptr);
        QTabBar* tabs = dialog->tabBar();
        ASSERT_EQ(tabs->count(), 5);
        const QStringList titles{u"Ảnh/Video (0)"_s, u"Tệp tin (0)"_s, u"Liên kết (0)"_s, u"Bình chọn (0)"_s,
            u"Nhiệm vụ (0)"_s};
        const QStringList empties{u"Chưa có hình ảnh hoặc video nào"_s, u"Chưa có tệp tin nào"_s,
            u"Chưa có liên kết nào"_s, u"Chưa có cuộc bình chọn nào trong phòng"_s,
            u"Chưa có nhiệm vụ hoặc lịch hẹn nào trong phòng"_s};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(tabs->tabText(i), titles[i]);
            tabs->setCurrentIndex(i);
            QWidget* empty = dialog->emptyState(MediaGalleryTab(i));
            EXPECT_TRUE(empty->isVisible()) << i;
            EXPECT_EQ(empty->findChild<QLabel*>(u"media_gallery_empty_text"_s)->text(), empties[i]);
            if (i == 0 || i == 3 || i == 4) {
                QTest::qWait(30);
                EXPECT_TRUE(window_.grab().save(test::mediaGalleryScreenshotPath(u"empty_%1_%2"_s.arg(i).arg(dark ? u"dark"_s : u"light"_s))));
            }
        }
        dialog->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QApplication::setPalette(original);
}

TEST_F(ArchiveWithoutRoomService, OpensOnTheRequestedTabClamped)
{
    struct Case { int index; MediaGalleryTab tab; };
    for (const Case c : {Case{-1, MediaGalleryTab::photos}, Case{2, MediaGalleryTab::links}, Case{7, MediaGalleryTab::tasks}}) {
        QPointer<MediaGalleryDialog> dialog = MediaGalleryDialog::open(&window_, dependencies(), u"!r:hs"_s, c.index);
        EXPECT_EQ(dialog->currentTab(), c.tab) << c.index;
        dialog->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
    }
}

TEST_F(ArchiveWithoutRoomService, ClosesOnThePressOutsideEscapeAndTheCloseButton)
{
    struct Case
    {
        const char* name;
        std::function<void(MediaGalleryDialog&)> act;
        bool closes;
    };
    const std::vector<Case> cases{
        {"press outside the card", [](MediaGalleryDialog& d) { QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(5, 5)); }, true},
        {"press inside the card", [](MediaGalleryDialog& d) {
             QTest::mouseClick(&d, Qt::LeftButton, {}, d.card()->geometry().center() + QPoint(0, 150));
         }, false},
        {"Escape", [](MediaGalleryDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, true},
        {"close button", [](MediaGalleryDialog& d) {
             auto* close = d.findChild<GlyphButton*>(u"media_gallery_close"_s);
             EXPECT_EQ(close->toolTip(), u"Đóng"_s);
             QTest::mouseClick(close, Qt::LeftButton);
         }, true},
    };
    for (const Case& c : cases) {
        QPointer<MediaGalleryDialog> dialog = MediaGalleryDialog::open(&window_, dependencies(), u"!r:hs"_s);
        QSignalSpy closed(dialog.data(), &MediaGalleryDialog::closed);
        c.act(*dialog);
        EXPECT_EQ(closed.count(), c.closes ? 1 : 0) << c.name;
        if (dialog)
            dialog->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ArchiveWithoutRoomService, CreateButtonsCloseTheArchiveThenOpenTheDialogForTheRoom)
{
    for (const bool polls : {true, false}) {
        QPointer<MediaGalleryDialog> dialog =
            MediaGalleryDialog::open(&window_, dependencies(), u"!team:hs"_s, polls ? 3 : 4);
        QSignalSpy closed(dialog.data(), &MediaGalleryDialog::closed);
        auto* create = dialog->findChild<QPushButton*>(polls ? u"media_gallery_create_poll"_s : u"media_gallery_create_task"_s);
        ASSERT_NE(create, nullptr);
        EXPECT_EQ(create->text(), polls ? u"Tạo bình chọn mới"_s : u"Tạo nhiệm vụ mới"_s);
        QTest::mouseClick(create, Qt::LeftButton);
        EXPECT_EQ(closed.count(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
    }
    EXPECT_EQ(createdPollIn_, QStringList{u"!team:hs"_s});
    EXPECT_EQ(createdTaskIn_, QStringList{u"!team:hs"_s});
}

TEST_F(ArchiveWithoutRoomService, WithoutCreateDialogsTheButtonsAreOff)
{
    QPointer<MediaGalleryDialog> dialog = MediaGalleryDialog::open(&window_, {providers_}, u"!r:hs"_s, 3);
    EXPECT_FALSE(dialog->findChild<QPushButton*>(u"media_gallery_create_poll"_s)->isEnabled());
    EXPECT_FALSE(dialog->findChild<QPushButton*>(u"media_gallery_create_task"_s)->isEnabled());
    dialog->dismiss();
}

} // namespace
} // namespace zv
