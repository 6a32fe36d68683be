#include "shared/widgets/error_snackbar.h"
#include "shared/widgets/membership_indicator.h"
#include "shared/widgets/peer_availability_badge.h"
#include "shared/widgets/sender_account_status_badge.h"
#include "shared/widgets/typing_indicator.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/vanu_button.h"
#include "shared/widgets/wrapped_lines.h"

#include "tests/core/ui_logic/test_printers.h"
#include "tests/shared/widgets/widget_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv;

namespace {

TEST(WrappedLines, HoldsTheTextToItsLinesAndMarksWhatIsLeftOut)
{
    const QFont font = QApplication::font();
    const qreal width = QFontMetricsF(font).horizontalAdvance(u"mmmmmmmmmmmmmmmmmmmm"_s);
    struct Case
    {
        QString text;
        int maxLines;
        QStringList lines;
    };
    const Case cases[] = {
        {u"Họp lúc 9h"_s, 4, {u"Họp lúc 9h"_s}},
        {u"một\nhai"_s, 4, {u"một"_s, u"hai"_s}},
        {u"một\nhai\nba\nbốn\nnăm"_s, 4, {u"một"_s, u"hai"_s, u"ba"_s, u"bốn…"_s}},
        {u"một\nhai\n"_s, 2, {u"một"_s, u"hai"_s}},
        {u"một\nhai"_s, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrappedLines(c.text, font, width, c.maxLines), c.lines) << c.text.toStdString();

    // A long run of words fills its lines and the last one is cut with an ellipsis.
    const QStringList cut = wrappedLines(QString(u"từ "_s).repeated(200), font, width, 2);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_TRUE(cut[1].endsWith(u'…')) << cut[1].toStdString();
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(cut[1]), width + 1);
}

TEST(SenderBadge, TrimsAndMarksAlerts)
{
    SenderAccountStatusBadge locked(u"  Đã khóa \n"_s);
    EXPECT_EQ(locked.text(), u"Đã khóa"_s);
    EXPECT_TRUE(locked.isAlert());
    EXPECT_GT(locked.width(), 0);

    SenderAccountStatusBadge left(u"Đã rời phòng"_s);
    EXPECT_FALSE(left.isAlert());
    EXPECT_TRUE(SenderAccountStatusBadge::isAlertText(u"Đã bị chặn"_s));

    SenderAccountStatusBadge none(std::nullopt);
    EXPECT_EQ(none.size(), QSize(0, 0));
    SenderAccountStatusBadge blank(u"   "_s);
    EXPECT_EQ(blank.size(), QSize(0, 0));
}

TEST(PeerBadge, ActiveTakesNoSpace)
{
    PeerAvailabilityBadge active(PeerAvailabilityStatus::active);
    EXPECT_EQ(active.sizeHint(), QSize(0, 0));
    EXPECT_EQ(active.maximumSize(), QSize(0, 0));

    PeerAvailabilityBadge unavailable(PeerAvailabilityStatus::unavailable);
    EXPECT_EQ(unavailable.text(), u"Không hoạt động"_s);
    EXPECT_EQ(unavailable.accessibleName(), u"Không hoạt động"_s);
    EXPECT_GT(unavailable.sizeHint().width(), 0);
    unavailable.setStatus(PeerAvailabilityStatus::deactivated);
    EXPECT_EQ(unavailable.text(), u"Tài khoản đã vô hiệu hóa"_s);
}

TEST(Membership, ColoursByState)
{
    EXPECT_EQ(MembershipIndicator({MembershipVisualState::banned, u"Đã bị chặn khỏi nhóm"_s}).color(),
              QColor::fromRgba(0xFFDC2626));
    EXPECT_EQ(MembershipIndicator({MembershipVisualState::invited, u"Đã mời — chờ tham gia"_s}).color(),
              QColor::fromRgba(0xFFD97706));
}

TEST(Button, PrimaryWithoutActionIsDisabledAndFaded)
{
    VanuButton button(u"Đăng nhập"_s, nullptr);
    button.setPalette(test::lightPalette());
    EXPECT_FALSE(button.isEnabled());
    const QColor primary = AppTheme::light().colorScheme.primary;
    EXPECT_EQ(button.backgroundColor().rgb(), primary.rgb());
    EXPECT_NEAR(button.backgroundColor().alphaF(), 0.5, 0.01);
    EXPECT_EQ(button.contentColor(), QColor::fromRgba(0xB3FFFFFF));
    EXPECT_EQ(button.height(), 56);
}

TEST(Button, ActionRunsOnClickAndVariantsColourTheContent)
{
    int pressed = 0;
    VanuButton primary(u"Tiếp tục"_s, [&] { ++pressed; });
    primary.setPalette(test::darkPalette());
    primary.resize(200, 56);
    QTest::mouseClick(&primary, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(primary.contentColor(), QColor(Qt::white));

    VanuButton outline(u"Huỷ"_s, [] {}, VanuButtonVariant::outline);
    outline.setPalette(test::lightPalette());
    EXPECT_EQ(outline.contentColor(), AppTheme::light().colorScheme.primary);
    EXPECT_EQ(outline.backgroundColor().alpha(), 0);

    VanuButton secondary(u"Khác"_s, [] {}, VanuButtonVariant::secondary);
    EXPECT_EQ(secondary.backgroundColor(), QColor::fromRgba(0xFF1C2E24));
}

// Columns of the rendered button that hold label ink (pixels far from the background colour).
static int labelInkColumns(VanuButton& button)
{
    const QImage image = button.grab().toImage();
    const QColor background = button.backgroundColor();
    int columns = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - background.red()) + qAbs(pixel.green() - background.green())
                    + qAbs(pixel.blue() - background.blue()) > 200) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

TEST(Button, LabelIsWholeAtItsSizeHint)
{
    for (const QString& label : {u"Thử lại"_s, u"Hủy"_s, u"Đăng nhập bằng SSO"_s}) {
        VanuButton button(label, [] {});
        button.setPalette(test::lightPalette());
        button.resize(button.sizeHint());
        const int atHint = labelInkColumns(button);
        button.resize(button.sizeHint().width() + 120, button.sizeHint().height());
        EXPECT_GT(atHint, 0) << label.toStdString();
        EXPECT_NEAR(atHint, labelInkColumns(button), 1) << label.toStdString();
    }
}

TEST(AppBar, BackButtonOnlyWhenThePageCanGoBack)
{
    VanuAppBar bar(u"Cài đặt"_s);
    bar.setPalette(test::lightPalette());
    bar.resize(400, 56);
    bar.show();
    EXPECT_FALSE(bar.canGoBack());
    EXPECT_EQ(bar.titleColor(), QColor::fromRgba(0xFF1E293B));
    bar.setCanGoBack(true);
    ASSERT_TRUE(bar.canGoBack());
    QSignalSpy back(&bar, &VanuAppBar::backRequested);
    QTest::mouseClick(bar.backButton(), Qt::LeftButton);
    EXPECT_EQ(back.count(), 1);
    bar.setPalette(test::darkPalette());
    EXPECT_EQ(bar.titleColor(), QColor(Qt::white));
}

TEST(TypingDots, RiseOneAfterAnother)
{
    for (const qreal at : {0.0, 0.1, 0.25, 0.39}) {
        EXPECT_EQ(TypingIndicator::liftsAt(at)[2], 0.0) << at;
    }
    for (const qreal at : {0.8, 0.9, 0.99}) {
        const auto lifts = TypingIndicator::liftsAt(at);
        EXPECT_EQ(lifts, (std::array<qreal, 3>{0, 0, 0})) << at;
    }
    qreal highest = 0;
    for (int step = 0; step <= 100; ++step) {
        for (const qreal lift : TypingIndicator::liftsAt(step / 100.0))
            highest = std::max(highest, lift);
    }
    EXPECT_NEAR(highest, 4.0, 0.2);
    EXPECT_GT(TypingIndicator::liftsAt(0.1)[0], 0.0);

    TypingIndicator dots(Qt::gray);
    dots.show();
    EXPECT_TRUE(dots.isAnimating());
    dots.hide();
    EXPECT_FALSE(dots.isAnimating());
}

TEST(InvitationError, ShowsItsTextAndRunsClose)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    int closed = 0;
    ErrorSnackbar::show(&window, [&] { ++closed; });
    QWidget* bar = ErrorSnackbar::current();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->findChild<QLabel*>(u"error-snackbar-text"_s)->text(), u"Không thể xử lý lời mời"_s);
    EXPECT_EQ(bar->geometry().bottom(), window.height() - 16 - 1);
    QTest::mouseClick(bar->findChild<QPushButton*>(u"error-snackbar-close"_s), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
}

} // namespace
