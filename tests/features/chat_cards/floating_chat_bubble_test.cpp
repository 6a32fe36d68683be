// The floating chat bubble over the application, fed by a stand-in notification stream.
#include "features/chat_cards/floating_chat_bubble_overlay.h"

#include "tests/features/chat_room/themed_page_test.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

InAppNotification itemOf(std::optional<QString> roomId, InAppNotificationType type = InAppNotificationType::message)
{
    InAppNotification item;
    item.title = roomId ? u"Nhóm "_s + roomId->mid(1, 4) : u"Không phòng"_s;
    item.roomId = std::move(roomId);
    item.type = type;
    return item;
}

class FloatingBubble : public test::ThemedPageTest
{
protected:
    void SetUp() override
    {
        ThemedPageTest::SetUp();
        auto* content = new QLabel(u"Nội dung ứng dụng"_s);
        content->setAlignment(Qt::AlignCenter);
        FloatingChatBubbleOverlay::Services services;
        services.bubblesEnabled = [this] { return enabled; };
        services.roomOnScreen = [this] { return onScreen; };
        services.selectRoom = [this](const QString& roomId) { selected << roomId; };
        services.go = [this](const QString& route) { routes << u"go "_s + route; };
        services.push = [this](const QString& route) { routes << u"push "_s + route; };
        overlay = new FloatingChatBubbleOverlay(content, services, page_);
        overlay->setGeometry(page_->rect());
        overlay->setInsets(QMargins(0, 20, 0, 10));
        overlay->show();
    }

    FloatingChatBubbleOverlay* overlay = nullptr;
    bool enabled = true;
    std::optional<QString> onScreen = u"!open:hs"_s;
    QStringList selected;
    QStringList routes;
};

TEST_P(FloatingBubble, CountsReplacesAndIgnores)
{
    for (int i = 0; i < 3; ++i)
        overlay->take(itemOf(u"!alpha:hs"_s));
    ASSERT_TRUE(overlay->bubble());
    EXPECT_EQ(overlay->bubble()->count, 3);
    overlay->take(itemOf(u"!beta:hs"_s));
    EXPECT_EQ(overlay->bubble()->roomId, u"!beta:hs"_s);
    EXPECT_EQ(overlay->bubble()->count, 1);
    // The room on screen, no room and a social item leave it as it is.
    overlay->take(itemOf(u"!open:hs"_s));
    overlay->take(itemOf(std::nullopt));
    overlay->take(itemOf(u"!beta:hs"_s, InAppNotificationType::social));
    EXPECT_EQ(overlay->bubble()->count, 1);
    for (int i = 0; i < 9; ++i)
        overlay->take(itemOf(u"!beta:hs"_s));
    EXPECT_EQ(overlay->bubble()->count, 10);
    EXPECT_EQ(FloatingChatBubbleOverlay::countText(10), u"9+"_s);
    EXPECT_EQ(FloatingChatBubbleOverlay::countText(9), u"9"_s);
    EXPECT_TRUE(overlay->showsBubble());
    EXPECT_TRUE(screenshot(u"floating_bubble"_s));

    enabled = false;
    EXPECT_FALSE(overlay->showsBubble());
    overlay->take(itemOf(u"!beta:hs"_s));
    EXPECT_EQ(overlay->bubble()->count, 10);
}

struct SnapCase
{
    QPointF from;
    QPointF to;
};

TEST_P(FloatingBubble, SnapTargetsAndClamps)
{
    const QSizeF size(480, 800);
    const QMargins insets(0, 20, 0, 10);
    for (const SnapCase& c : {SnapCase{{100, 300}, {12, 300}}, SnapCase{{300, 300}, {408, 300}},
             SnapCase{{50, -40}, {12, 28}}, SnapCase{{400, 790}, {408, 714}}})
        EXPECT_EQ(FloatingChatBubbleOverlay::snapTarget(c.from, size, insets), c.to) << c.from.x() << "," << c.from.y();

    overlay->take(itemOf(u"!alpha:hs"_s));
    overlay->startDrag();
    overlay->moveDrag({260, 100});
    EXPECT_TRUE(overlay->isDragging());
    overlay->endDrag();
    overlay->finishSnap();
    EXPECT_EQ(overlay->position(), QPointF(408, 260));
    EXPECT_TRUE(overlay->bubble());

    // Dropped on the delete target: gone; the next bubble starts there with a count of 1.
    const QPointF centre = FloatingChatBubbleOverlay::deleteCentre(overlay->size(), insets);
    overlay->startDrag();
    overlay->moveDrag(centre - QPointF(30, 30) - overlay->position() + QPointF(0, -50));
    EXPECT_TRUE(overlay->isNearDelete());
    overlay->endDrag();
    EXPECT_FALSE(overlay->bubble());
    const QPointF kept = overlay->position();
    overlay->take(itemOf(u"!alpha:hs"_s));
    EXPECT_EQ(overlay->bubble()->count, 1);
    EXPECT_EQ(overlay->position(), kept);
}

TEST_P(FloatingBubble, OpensPostsFeedAndRooms)
{
    struct OpenCase
    {
        QString roomId;
        QSize window;
        QString route;
    };
    const std::vector<OpenCase> cases{
        {u"social_post: 42 "_s, {480, 800}, u"push /posts/42"_s},
        {u"social_post:"_s, {480, 800}, u"go /feed"_s},
        {u"social_post:null"_s, {480, 800}, u"go /feed"_s},
        {u"!wide:hs"_s, {1000, 700}, u"go /chat/%21wide%3Ahs"_s},
        {u"!narrow:hs"_s, {500, 800}, u"push /chat/%21narrow%3Ahs"_s},
        {u"!landscape:hs"_s, {650, 500}, u"go /chat/%21landscape%3Ahs"_s},
    };
    for (const OpenCase& c : cases) {
        window_->resize(c.window);
        routes.clear();
        overlay->take(itemOf(c.roomId));
        overlay->openChat();
        EXPECT_FALSE(overlay->bubble());
        EXPECT_EQ(routes, QStringList{c.route}) << c.roomId.toStdString();
    }
    EXPECT_EQ(selected, (QStringList{u"!wide:hs"_s, u"!narrow:hs"_s, u"!landscape:hs"_s}));
}

INSTANTIATE_TEST_SUITE_P(Themes, FloatingBubble, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    test::ThemedPageTest::paramName);

} // namespace
} // namespace zv
