#include "core/media_saver/media_saver.h"
#include "core/theme/app_theme.h"
#include "core/updates/app_update_service.h"
#include "features/updates/app_update_prompt_overlay.h"
#include "features/updates/clamped_text_label.h"
#include "features/updates/mandatory_update_dialog.h"
#include "features/updates/optional_update_card.h"
#include "features/updates/prompt_button.h"
#include "shared/widgets/snack_bar_overlay.h"

#include "host/services/settings_preferences.h"
#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::FaultReply;
using test::FaultServer;
using test::runTask;

QByteArray manifest(int build, int minimum, const QString& notes)
{
    nlohmann::json section = {{"version", "1.0." + std::to_string(build - 128)},
                              {"build_code", build},
                              {"min_supported_build", minimum},
                              {"installer_url", "https://dl.example/z.dmg"},
                              {"release_notes", notes.toStdString()}};
    return QByteArray::fromStdString(nlohmann::json{{"macos", section}}.dump());
}

const QString kNotes = u"• Đồng bộ tin nhắn nhanh hơn khi mở ứng dụng\n• Sửa lỗi không hiện ảnh trong nhóm lớn\n"
                       u"• Cải thiện mã hóa đầu cuối cho thiết bị mới\n• Thêm nhắc việc cho nhiệm vụ\n"
                       u"• Giảm dung lượng bộ nhớ đệm\n• Sửa lỗi gõ tiếng Việt trong khung soạn thảo"_s;

// A page under the overlay that can tell whether it was clicked.
class Page : public QPushButton
{
public:
    Page() : QPushButton(u"Trang chủ"_s) {}
};

class PromptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        resetService();
    }

    void resetService()
    {
        overlay_.reset();
        AppUpdateService::Environment environment;
        environment.httpGet = [this](QUrl url, platform::http::HttpHeaders headers) {
            return AppUpdateService::networkGet(2s)(server_.url(url.path() + u'?' + url.query()), headers);
        };
        environment.clock = [this] { return now_; };
        environment.launcher = [this](const QUrl& url) {
            launched_.append(url);
            return true;
        };
        environment.preferences = [this] { return platform::prefs::Preferences(prefs_); };
        environment.firstCheckDelay = 10ms;
        service_ = std::make_unique<AppUpdateService>(
            AppUpdateSettings{u"https://updates.example"_s, u"macos"_s, u"1.0.1"_s, 129}, environment);
    }

    void TearDown() override
    {
        overlay_.reset();
        qApp->setPalette(QPalette());
    }

    AppUpdatePromptOverlay& makeOverlay(QSize size = {1100, 700})
    {
        page_ = new Page;
        overlay_ = std::make_unique<AppUpdatePromptOverlay>(page_, *service_, &inCall_);
        overlay_->resize(size);
        return *overlay_;
    }

    void release(int build, int minimum = 1, const QString& notes = kNotes)
    {
        server_.on("/app_release.json", FaultReply::body(200, manifest(build, minimum, notes)));
        runTask(service_->checkForUpdate(false));
    }

    // The overlay as it is drawn, saved for a look.
    void screenshot(QWidget& widget, const QString& name)
    {
        widget.show();
        QTest::qWait(30);
        const QString folder = QStringLiteral(ZV_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        ASSERT_TRUE(widget.grab().save(QDir(folder).filePath(name + u".png"_s)));
    }

    FaultServer server_;
    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> prefs_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    QDateTime now_{QDate(2025, 3, 1), QTime(9, 0)};
    QList<QUrl> launched_;
    platform::state::StateHolder<bool> inCall_{false};
    std::unique_ptr<AppUpdateService> service_;
    std::unique_ptr<AppUpdatePromptOverlay> overlay_;
    Page* page_ = nullptr;
};

TEST_F(PromptTest, OptionalReleaseShowsTheCardInTheTopRightCorner)
{
    auto& overlay = makeOverlay();
    overlay.show();
    EXPECT_EQ(overlay.optionalCard(), nullptr);

    release(129);
    EXPECT_EQ(overlay.optionalCard(), nullptr);

    release(130);
    auto* card = overlay.optionalCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(overlay.mandatoryDialog(), nullptr);
    EXPECT_EQ(card->objectName(), u"optional_update_130"_s);
    EXPECT_EQ(card->geometry().topLeft(), QPoint(1100 - 16 - 400, 16));
    EXPECT_EQ(card->width(), 400);
    EXPECT_TRUE(page_->isEnabled());

    overlay.resize(500, 700);
    EXPECT_EQ(card->geometry().topLeft(), QPoint(12, 8));
    EXPECT_EQ(card->width(), 500 - 24);
}

TEST_F(PromptTest, CardCarriesTitleChipAndLocalisedTexts)
{
    auto& overlay = makeOverlay();
    release(130);
    auto* card = overlay.optionalCard();
    ASSERT_NE(card, nullptr);
    const auto labels = card->findChildren<QLabel*>();
    auto hasText = [&](const QString& text) {
        return std::any_of(labels.begin(), labels.end(), [&](QLabel* label) { return label->text() == text; });
    };
    EXPECT_TRUE(hasText(u"Đã có bản mới v1.0.2"_s));
    EXPECT_TRUE(hasText(u"#130"_s));
    EXPECT_TRUE(hasText(u"Bản cài đặt macOS (.dmg) công chứng đã sẵn sàng tải về."_s));
    EXPECT_TRUE(hasText(u"Có gì mới:"_s));
    EXPECT_EQ(card->downloadButton()->label(), u"Tải bản cài đặt macOS (.dmg)"_s);
    EXPECT_EQ(card->laterButton()->label(), u"Để sau"_s);
    EXPECT_EQ(card->closeButton()->toolTip(), u"Để sau"_s);

    overlay.setLanguage(u"en"_s);
    EXPECT_EQ(card->downloadButton()->label(), u"Download macOS (.dmg)"_s);
    EXPECT_EQ(card->closeButton()->toolTip(), u"Later"_s);
    overlay.setLanguage(u"zh_CN"_s);
    EXPECT_EQ(card->laterButton()->label(), u"稍后"_s);
    overlay.setLanguage(u"km"_s);
    EXPECT_EQ(card->laterButton()->label(), u"ពេលក្រោយ"_s);
    overlay.setLanguage(u"fr"_s);
    EXPECT_EQ(card->laterButton()->label(), u"Later"_s);
}

TEST_F(PromptTest, LaterAndCloseSnoozeTheBuildUntilANewerOneArrives)
{
    auto& overlay = makeOverlay();
    release(130);
    ASSERT_NE(overlay.optionalCard(), nullptr);

    QTest::mouseClick(overlay.optionalCard()->laterButton(), Qt::LeftButton);
    EXPECT_EQ(overlay.optionalCard(), nullptr);
    EXPECT_EQ(service_->value().snoozedBuildCode, 130);

    release(131);
    ASSERT_NE(overlay.optionalCard(), nullptr);
    QTest::mouseClick(overlay.optionalCard()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(overlay.optionalCard(), nullptr);
    EXPECT_EQ(service_->value().snoozedBuildCode, 131);
}

TEST_F(PromptTest, DownloadOpensTheInstaller)
{
    auto& overlay = makeOverlay();
    release(130);
    QTest::mouseClick(overlay.optionalCard()->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(launched_, QList<QUrl>{QUrl(u"https://dl.example/z.dmg"_s)});
}

TEST_F(PromptTest, MandatoryReleaseBlocksThePage)
{
    auto& overlay = makeOverlay();
    overlay.show();
    release(130, 130);
    auto* dialog = overlay.mandatoryDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(overlay.optionalCard(), nullptr);
    EXPECT_EQ(dialog->geometry(), overlay.rect());
    EXPECT_LE(dialog->card()->width(), 420);
    EXPECT_FALSE(page_->isEnabled());

    int pageClicks = 0;
    QObject::connect(page_, &QPushButton::clicked, [&] { ++pageClicks; });
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTest::keyClick(dialog, Qt::Key_Back);
    EXPECT_EQ(pageClicks, 0);
    EXPECT_EQ(overlay.mandatoryDialog(), dialog);

    // Snoozing cannot put it off.
    service_->snoozeCurrentUpdate();
    EXPECT_EQ(overlay.mandatoryDialog(), dialog);

    QTest::mouseClick(dialog->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(launched_.size(), 1);
    const auto texts = dialog->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QLabel* label) {
        return label->text()
               == u"Phiên bản hiện tại (v1.0.1+129) cần được nâng cấp lên v1.0.2 (Build #130) để đảm bảo tương thích "
                  u"đồng bộ dữ liệu và mã hóa bảo mật."_s;
    }));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](QLabel* label) { return label->text() == u"Có gì mới trong v1.0.2 (Build #130):"_s; }));
}

TEST_F(PromptTest, PromptWaitsForTheEndOfACall)
{
    auto& overlay = makeOverlay();
    inCall_.set(true);
    release(130, 130);
    EXPECT_EQ(overlay.mandatoryDialog(), nullptr);
    EXPECT_TRUE(page_->isEnabled());

    inCall_.set(false);
    EXPECT_NE(overlay.mandatoryDialog(), nullptr);
    inCall_.set(true);
    EXPECT_EQ(overlay.mandatoryDialog(), nullptr);
    EXPECT_TRUE(page_->isEnabled());
}

TEST_F(PromptTest, ErrorAndBusyStatesShowInThePrompt)
{
    auto& overlay = makeOverlay();
    release(130);
    server_.on("/app_release.json", FaultReply::body(404, "gone"));
    runTask(service_->checkForUpdate(true));
    auto* card = overlay.optionalCard();
    ASSERT_NE(card, nullptr);
    const auto labels = card->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->isVisibleTo(label->window()) && label->text() == u"Không thể đọc thông tin phiên bản từ máy chủ."_s;
    }));

    AppUpdateState applying = service_->value();
    applying.isApplying = true;
    card->setContent(applying, AppUpdatePromptTexts::forLanguage(std::nullopt));
    EXPECT_FALSE(card->downloadButton()->isEnabled());
    EXPECT_EQ(card->downloadButton()->label(), u"Đang xử lý..."_s);
    EXPECT_FALSE(card->laterButton()->isEnabled());
    EXPECT_FALSE(card->closeButton()->isEnabled());

    MandatoryUpdateDialog dialog;
    dialog.setContent(applying, AppUpdatePromptTexts::forLanguage(std::nullopt));
    EXPECT_FALSE(dialog.downloadButton()->isEnabled());
    EXPECT_EQ(dialog.downloadButton()->label(), u"Đang cập nhật..."_s);
}

struct NotesCase
{
    const char* name;
    QString notes;
    bool toggle;
};

class NotesToggle : public ::testing::TestWithParam<NotesCase>
{
};

TEST_P(NotesToggle, AppearsForLongNotesOnly)
{
    EXPECT_EQ(OptionalUpdateCard::notesNeedToggle(GetParam().notes), GetParam().toggle);
}

INSTANTIATE_TEST_SUITE_P(Table, NotesToggle,
                         ::testing::Values(NotesCase{"FiveLinesHundredChars", u"aaaaaaaaaaaaaaaaaaa\n"_s.repeated(4) + QString(20, u'a'), false},
                                           NotesCase{"SixShortLines", u"a\na\na\na\na\na"_s, true},
                                           NotesCase{"ExactlyHundredTen", QString(110, u'x'), false},
                                           NotesCase{"HundredElevenChars", QString(111, u'x'), true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PromptTest, NotesExpandAndCollapseAgainForANewBuild)
{
    auto& overlay = makeOverlay();
    release(130);
    auto* card = overlay.optionalCard();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->toggleLink()->isVisibleTo(card));
    EXPECT_EQ(card->notes()->maxLines(), 4);
    EXPECT_TRUE(card->notes()->isClipped(300));
    EXPECT_TRUE(card->notes()->visibleLines(300).back().endsWith(u"…"_s));
    EXPECT_EQ(card->toggleLink()->accessibleName(), u"Xem chi tiết"_s);

    overlay.show();
    const int collapsedHeight = card->height();
    emit card->toggleLink()->linkActivated(u"toggle"_s);
    EXPECT_EQ(card->notes()->maxLines(), 24);
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->height() > collapsedHeight; }, 2000));
    EXPECT_EQ(card->toggleLink()->accessibleName(), u"Thu gọn"_s);
    EXPECT_FALSE(card->notes()->isClipped(1000));

    release(131, 1, u"Sửa lỗi nhỏ"_s);
    EXPECT_FALSE(card->notesExpanded());
    EXPECT_FALSE(card->toggleLink()->isVisibleTo(card));
}

TEST_F(PromptTest, ScheduleStartsAfterTheFirstFrame)
{
    server_.on("/app_release.json", FaultReply::body(200, manifest(130, 1, kNotes)));
    auto& overlay = makeOverlay();
    QTest::qWait(50);
    EXPECT_TRUE(server_.requests().isEmpty());

    overlay.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.optionalCard() != nullptr; }, 5000));
    EXPECT_EQ(server_.requests().size(), 1);
}

// --- what it looks like ---

TEST_F(PromptTest, Screenshots)
{
    for (const bool dark : {false, true}) {
        const AppThemeData theme = dark ? AppTheme::dark() : AppTheme::light();
        qApp->setPalette(theme.palette());
        const QString suffix = dark ? u"_dark"_s : u"_light"_s;

        auto& overlay = makeOverlay();
        release(130);
        screenshot(overlay, u"update_card"_s + suffix);
        overlay.resize(520, 640);
        screenshot(overlay, u"update_card_narrow"_s + suffix);
        emit overlay.optionalCard()->toggleLink()->linkActivated(u"toggle"_s);
        overlay.resize(1100, 700);
        screenshot(overlay, u"update_card_expanded"_s + suffix);

        release(131, 131);
        screenshot(overlay, u"update_mandatory"_s + suffix);
        resetService();
    }
}

// --- the snack bars of the media saver ---

class SnackBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(downloads_.isValid());
        page_.resize(1000, 600);
    }

    MediaSaver saver()
    {
        MediaSaver::Environment environment;
        environment.downloadsFolder = [this] { return downloads_.path(); };
        environment.openFile = [this](const QString& path) {
            opened_.append(path);
            return true;
        };
        return MediaSaver(environment);
    }

    QTemporaryDir downloads_;
    QWidget page_;
    SnackBarOverlay overlay_{&page_};
    QStringList opened_;
};

TEST_F(SnackBarTest, SavedFileIsAnnouncedWithAnOpenAction)
{
    page_.show();
    const auto result = runTask(saver().saveBytes("jpeg", u"ảnh chụp.jpg"_s, overlay_.host()));
    ASSERT_TRUE(result.isSuccess);
    EXPECT_TRUE(overlay_.isVisible());
    EXPECT_EQ(overlay_.currentText(), u"Đã lưu ảnh chụp.jpg vào Thư mục Tải xuống"_s);
    EXPECT_EQ(overlay_.currentStyle(), SnackBar::Style::success);
    EXPECT_EQ(overlay_.width(), SnackBarOverlay::kWideWidth);
    ASSERT_TRUE(overlay_.actionButton()->isVisible());
    EXPECT_EQ(overlay_.actionButton()->text(), u"Mở"_s);

    QTest::mouseClick(overlay_.actionButton(), Qt::LeftButton);
    EXPECT_EQ(opened_, QStringList{*result.path});
    EXPECT_FALSE(overlay_.isVisible());
}

TEST_F(SnackBarTest, ButtonsOfAPageFindItsSnackBars)
{
    auto* panel = new QWidget(&page_);
    auto* button = new QPushButton(panel);
    EXPECT_EQ(SnackBarOverlay::hostFor(button), overlay_.host());
    QWidget elsewhere;
    EXPECT_EQ(SnackBarOverlay::hostFor(&elsewhere), nullptr);
}

TEST_F(SnackBarTest, FailureIsShownOnRedAndLeavesAfterItsTime)
{
    page_.show();
    runTask(saver().downloadAndSave(u"$ev"_s, u"clip.mp4"_s, std::nullopt, u"!r:hs"_s, overlay_.host()));
    EXPECT_EQ(overlay_.currentStyle(), SnackBar::Style::error);
    EXPECT_EQ(overlay_.currentText(), u"Không tìm thấy nội dung tệp tin \"clip.mp4\" trên máy chủ."_s);
    EXPECT_FALSE(overlay_.actionButton()->isVisible());

    overlay_.host()->show({.text = u"x"_s, .style = SnackBar::Style::plain, .duration = 50ms, .actionLabel = {}, .action = {}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay_.isVisible(); }, 2000));
}

TEST_F(SnackBarTest, Screenshots)
{
    for (const bool dark : {false, true}) {
        qApp->setPalette((dark ? AppTheme::dark() : AppTheme::light()).palette());
        page_.setAutoFillBackground(true);
        page_.show();
        const QString folder = QStringLiteral(ZV_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        overlay_.showSnackBar({.text = u"Đang tải Báo cáo doanh thu quý 3 năm 2025 - bản cuối cùng đã duyệt.pdf..."_s,
                               .style = SnackBar::Style::progress,
                               .duration = 0ms,
                               .actionLabel = {},
                               .action = {}});
        QTest::qWait(20);
        ASSERT_TRUE(page_.grab().save(QDir(folder).filePath(dark ? u"snack_progress_dark.png"_s : u"snack_progress_light.png"_s)));
        runTask(saver().saveBytes("jpeg", u"ảnh chụp.jpg"_s, overlay_.host()));
        QTest::qWait(20);
        ASSERT_TRUE(page_.grab().save(QDir(folder).filePath(dark ? u"snack_saved_dark.png"_s : u"snack_saved_light.png"_s)));
    }
    qApp->setPalette(QPalette());
}

} // namespace
} // namespace zv
