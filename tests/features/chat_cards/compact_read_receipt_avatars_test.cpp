// The readers' row under an own message as a real widget: how many avatars, the overflow count, no space when
// nobody read it, one tap target, and the ring of each theme.
#include "features/chat_cards/compact_read_receipt_avatars.h"

#include "shared/widgets/widget_theme.h"
#include "tests/features/chat_room/themed_page_test.h"

#include <QHBoxLayout>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

QList<ReadReceiptInfo> readers(int count)
{
    const QStringList names{u"An"_s, u"Bình"_s, u"Chi"_s, u"Dũng"_s, u"Hà"_s};
    QList<ReadReceiptInfo> list;
    for (int i = 0; i < count; ++i)
        list << ReadReceiptInfo{u"@u%1:hs"_s.arg(i), names.at(i % names.size()), std::nullopt, {}, true};
    return list;
}

class ReadReceiptRow : public test::ThemedPageTest {};

TEST_P(ReadReceiptRow, ShowsThreeAvatarsThenTheOverflow)
{
    const struct
    {
        int readers;
        int circles;
        QString more;
    } cases[] = {{0, 0, QString()}, {1, 1, QString()}, {3, 3, QString()}, {5, 3, u"+2"_s}};
    for (const auto& c : cases) {
        const CompactReadReceiptAvatars::Row row = CompactReadReceiptAvatars::layout(c.readers);
        EXPECT_EQ(int(row.circles.size()), c.circles) << c.readers;
        EXPECT_EQ(row.more, c.more) << c.readers;
        // Each avatar after the first takes 60 % of its width.
        for (size_t i = 1; i < row.circles.size(); ++i)
            EXPECT_DOUBLE_EQ(row.circles[i].left() - row.circles[i - 1].left(), 16 * 0.6);
    }

    auto* line = new QHBoxLayout(page_);
    auto* row = new CompactReadReceiptAvatars(page_);
    int taps = 0;
    row->setTapAction([&taps] { ++taps; });
    line->addWidget(row);
    line->addStretch(1);

    row->setReaders({});
    QCoreApplication::processEvents();
    EXPECT_FALSE(row->isVisible());
    EXPECT_EQ(row->sizeHint(), QSize(0, 0));

    row->setReaders(readers(3));
    const QSize three = row->sizeHint();
    row->setReaders(readers(5));
    QCoreApplication::processEvents();
    EXPECT_TRUE(row->isVisible());
    EXPECT_GT(row->sizeHint().width(), three.width());
    EXPECT_EQ(row->readers().size(), 5u);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, 8));
    EXPECT_EQ(taps, 1);

    // The ring just outside the first avatar's left edge.
    const QImage shot = row->grab().toImage();
    const QColor ring = CompactReadReceiptAvatars::ringColor(WidgetTheme::of(row));
    EXPECT_EQ(ring, GetParam() == ThemeMode::dark ? QColor(0x13171F) : QColor(Qt::white));
    const QColor edge = shot.pixelColor(int(shot.devicePixelRatio() * 0.6), shot.height() / 2);
    EXPECT_LE(std::abs(edge.lightness() - ring.lightness()), 60);
    window_->resize(160, 40);
    page_->setGeometry(window_->rect());
    EXPECT_TRUE(screenshot(u"read_receipt_avatars"_s));
}

INSTANTIATE_TEST_SUITE_P(Themes, ReadReceiptRow, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    test::ThemedPageTest::paramName);

} // namespace
} // namespace zv
