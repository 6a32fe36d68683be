// Where a press on a painted message card lands: its button, the rest of the card, or the note under the cards.
#include "features/room_tools/message_card_list.h"
#include "shared/widgets/list_avatar_painter.h"

#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

MessageCardRow card(const QString& eventId, const QString& body)
{
    return {.eventId = eventId, .senderName = u"Bảo"_s, .timeText = u"17/12 • 09:00"_s, .actionIcon = u"push_pin"_s,
            .actionTip = u"Bỏ ghim tin nhắn này"_s, .body = body, .footer = u"Chuyển đến tin gốc"_s};
}

TEST(MessageCardList, APressReachesTheButtonOrTheCardAndTheNoteTakesNone)
{
    MessageCardModel model;
    ListAvatarPainter avatars;
    QWidget window;
    window.resize(500, 700);
    MessageCardDelegate* delegate = nullptr;
    QListView* list = createMessageCardList(model, avatars, &delegate, &window);
    list->setGeometry(window.rect());
    model.setRows({card(u"$a"_s, u"Họp lúc 9h"_s), card(u"$b"_s, u"một\nhai\nba\nbốn\nnăm\nsáu"_s)},
                  u"+ 2 tin nhắn ghim cũ hơn chưa được tải về bộ nhớ"_s);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    list->doItemsLayout();
    ASSERT_EQ(model.rowCount(), 3);

    const QRect first = list->visualRect(model.index(0));
    const QRect second = list->visualRect(model.index(1));
    const QRect note = list->visualRect(model.index(2));
    // The long body is held to four lines: its card is taller than the one-line card, but not by six lines.
    const int line = QFontMetrics(list->font()).lineSpacing();
    EXPECT_GT(second.height(), first.height());
    EXPECT_LT(second.height() - first.height(), 5 * line);
    EXPECT_GT(note.top(), second.top());

    struct Press
    {
        QPoint at;
        QStringList actions;
        QStringList taps;
    };
    const Press presses[] = {
        {MessageCardDelegate::actionRect(first).center(), {u"$a"_s}, {}},
        {QPoint(second.center().x(), second.bottom() - 14), {}, {u"$b"_s}},
        {MessageCardDelegate::actionRect(second).center(), {u"$b"_s}, {}},
        {note.center(), {}, {}},
    };
    for (const Press& press : presses) {
        QStringList actions;
        QStringList taps;
        const auto onAction = QObject::connect(delegate, &MessageCardDelegate::actionClicked,
                                               [&](const QString& id) { actions.append(id); });
        const auto onTap = QObject::connect(delegate, &MessageCardDelegate::cardClicked,
                                            [&](const QString& id) { taps.append(id); });
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, press.at);
        QObject::disconnect(onAction);
        QObject::disconnect(onTap);
        EXPECT_EQ(actions, press.actions) << press.at.x() << ',' << press.at.y();
        EXPECT_EQ(taps, press.taps) << press.at.x() << ',' << press.at.y();
    }
}

} // namespace
} // namespace zv
