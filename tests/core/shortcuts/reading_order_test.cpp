#include "core/shortcuts/reading_order.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using Rects = QList<std::optional<QRectF>>;

struct OrderCase
{
    const char* name;
    Rects rects;
    QList<int> order;
};

class ReadingOrder : public ::testing::TestWithParam<OrderCase>
{};

TEST_P(ReadingOrder, VisitsRowsTopToBottomAndEachRowLeftToRight)
{
    EXPECT_EQ(layoutSafeReadingOrder(GetParam().rects), GetParam().order);
}

const QRectF kTopLeft(0, 0, 100, 30);
const QRectF kTopRight(200, 5, 100, 30); // a little lower, same band
const QRectF kMiddle(50, 60, 100, 30);
const QRectF kBottomLeft(0, 120, 80, 30);
const QRectF kBottomRight(120, 110, 80, 30);

INSTANTIATE_TEST_SUITE_P(
    Table, ReadingOrder,
    ::testing::Values(OrderCase{"empty", {}, {}}, OrderCase{"single", {kMiddle}, {0}},
                      OrderCase{"a grid given backwards", {kBottomRight, kBottomLeft, kMiddle, kTopRight, kTopLeft}, {4, 3, 2, 1, 0}},
                      OrderCase{"a band shares the topmost row", {kTopRight, kTopLeft}, {1, 0}},
                      OrderCase{"touching rows are separate bands", {QRectF(100, 0, 50, 30), QRectF(0, 30, 50, 30)}, {0, 1}},
                      OrderCase{"items without geometry come last in given order",
                                {std::nullopt, kBottomLeft, std::nullopt, kTopLeft},
                                {3, 1, 0, 2}},
                      OrderCase{"nothing has geometry", {std::nullopt, std::nullopt}, {0, 1}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace
} // namespace zv
