// The composer's text model: listeners hear only real changes.
#include "features/chat_room/composer_text/composer_text_controller.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// A caret move counts as a change, setting the same value again does not.
TEST(ComposerTextController, TellsListenersOnlyWhenTheValueDiffers)
{
    ComposerTextController controller;
    int changes = 0;
    QObject::connect(&controller, &ComposerTextController::changed, [&] { ++changes; });

    controller.setText(u"chào"_s);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(controller.value().selectionBase, 4);
    EXPECT_TRUE(controller.value().isCollapsed());

    controller.setText(u"chào"_s);
    EXPECT_EQ(changes, 1);

    controller.setValue(ComposerValue::collapsed(u"chào"_s, 1));
    EXPECT_EQ(changes, 2);

    auto composing = controller.value();
    composing.composingStart = 1;
    composing.composingEnd = 3;
    controller.setValue(composing);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(controller.value().isComposing());

    controller.clear();
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(controller.text().isEmpty());
    EXPECT_FALSE(controller.value().isComposing());
}

TEST(ComposerValue, OrdersSelectionEndsAndTellsAnEmptyComposingRange)
{
    const ComposerValue backwards{u"abcdef"_s, 5, 2};
    EXPECT_EQ(backwards.selectionStart(), 2);
    EXPECT_EQ(backwards.selectionEnd(), 5);
    EXPECT_TRUE(backwards.hasSelection());
    EXPECT_FALSE(ComposerValue{u"a"_s}.hasSelection());
    EXPECT_FALSE((ComposerValue{u"a"_s, 0, 0, 1, 1}.isComposing()));
}

} // namespace
} // namespace zv
