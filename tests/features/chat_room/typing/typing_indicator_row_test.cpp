// The row above the composer that tells who else is typing, on the offscreen platform in both themes.
#include "features/chat_room/typing/typing_indicator_row.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/typing_indicator.h"
#include "shared/widgets/widget_theme.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QAccessible>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

// Pixels of exactly this colour inside `area` of the image.
int pixelsOf(const QImage& image, const QRect& area, const QColor& color)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y).rgb() == color.rgb();
    }
    return count;
}

class TypingIndicatorRowTest : public ::testing::TestWithParam<ThemeMode>
{
protected:
    void SetUp() override
    {
        env_.setThemeMode(GetParam());
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch();
        row_ = new TypingIndicatorRow(window_.get());
        layout->addWidget(row_);
        window_->resize(420, 80);
        window_->show();
        QCoreApplication::processEvents();
    }

    bool dark() const { return GetParam() == ThemeMode::dark; }
    QString stateName() const { return dark() ? u"dark"_s : u"light"_s; }

    WorkspaceEnvironment env_;
    std::unique_ptr<QWidget> window_;
    TypingIndicatorRow* row_ = nullptr;
};

TEST_P(TypingIndicatorRowTest, DrawsDotsAndTextInTheThemesBlueUnderABorder)
{
    const QString text = u"An, Bình và 2 người khác đang nhập..."_s;
    row_->setText(text);
    QCoreApplication::processEvents();
    EXPECT_EQ(row_->height(), 32);
    EXPECT_EQ(row_->shownText(), text);
    EXPECT_TRUE(row_->font().italic());
    EXPECT_EQ(row_->font().weight(), QFont::DemiBold);

    auto* dots = row_->findChild<TypingIndicator*>();
    ASSERT_NE(dots, nullptr);
    EXPECT_TRUE(dots->isVisible());
    EXPECT_TRUE(dots->isAnimating());
    const QImage dotsImage = dots->grab().toImage();
    EXPECT_GT(pixelsOf(dotsImage, dotsImage.rect(), TypingIndicatorRow::accentColor(dark())), 0)
        << "the dots share the text's blue";

    const QImage image = row_->grab().toImage();
    const QColor blue = TypingIndicatorRow::accentColor(dark());
    const QColor otherBlue = TypingIndicatorRow::accentColor(!dark());
    const QRect textArea(dots->geometry().right() + 1, 1, row_->width() - dots->geometry().right() - 1, 31);
    EXPECT_GT(pixelsOf(image, textArea, blue), 0);
    EXPECT_EQ(pixelsOf(image, textArea, otherBlue), 0) << "the other theme's blue";
    const QColor border = AppColors::border(WidgetTheme::of(row_));
    EXPECT_EQ(pixelsOf(image, QRect(0, 0, row_->width(), 1), border), row_->width()) << "the top border";

    EXPECT_TRUE(env_.screenshot(*window_, u"chat_room_typing_row_"_s + stateName()));
}

TEST_P(TypingIndicatorRowTest, ALongTextStaysOnOneLineCutWithAnEllipsis)
{
    const QString text = u"Nguyễn Thị Minh Khai Phương, Trần Quốc Bảo Long và 12 người khác đang nhập..."_s;
    row_->setText(text);
    window_->resize(260, 80);
    QCoreApplication::processEvents();
    EXPECT_EQ(row_->height(), 32);
    const QString shown = row_->shownText();
    EXPECT_TRUE(shown.endsWith(u"…"_s)) << shown.toStdString();
    EXPECT_TRUE(text.startsWith(shown.chopped(1)));
    EXPECT_LE(row_->fontMetrics().horizontalAdvance(shown), row_->width());
    EXPECT_TRUE(env_.screenshot(*window_, u"chat_room_typing_row_narrow_"_s + stateName()));
}

// A live region: each new text is the row's accessible name (whose change Qt announces), whole even when the
// row draws it cut.
TEST_P(TypingIndicatorRowTest, EachNewTextIsItsAccessibleName)
{
    window_->resize(220, 80);
    QCoreApplication::processEvents();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(row_);
    ASSERT_NE(iface, nullptr);
    for (const QString& text : {u"An đang nhập..."_s, u"An và Bình đang nhập..."_s,
             u"Nguyễn Thị Minh Khai Phương, Trần Quốc Bảo Long và 12 người khác đang nhập..."_s}) {
        row_->setText(text);
        EXPECT_EQ(iface->text(QAccessible::Name), text);
    }
    EXPECT_NE(row_->shownText(), row_->text()) << "the last text is cut on screen";
}

INSTANTIATE_TEST_SUITE_P(Themes, TypingIndicatorRowTest, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    [](const auto& info) { return info.param == ThemeMode::dark ? std::string("Dark") : std::string("Light"); });

} // namespace
} // namespace zv::test
