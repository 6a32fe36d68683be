// The action sheet of a thread's messages on the offscreen platform over a scripted room service: which rows
// show, what each does, reactions from the quick row and the picker, and the pin toggle's snack bars.
#include "features/thread_view/thread_message_actions.h"

#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/support/case_names.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kActionsRoom = u"!room:x"_s;

class FakeThreadActionAccess final : public ThreadActionAccess
{
public:
    bool roomServiceExists() const override { return exists; }
    bool canRedactOthers(const QString& roomId) const override { return roomId == kActionsRoom && mayRedact; }
    bool isMessagePinned(const QString&, const QString& eventId) const override { return pinnedIds.contains(eventId); }
    QCoro::Task<bool> togglePin(QString, QString eventId) override
    {
        if (pinFailure)
            throw std::runtime_error("M_FORBIDDEN");
        if (pinnedIds.remove(eventId) == 0)
            pinnedIds.insert(eventId);
        co_return pinnedIds.contains(eventId);
    }
    QCoro::Task<void> sendReaction(QString eventId, QString key, QString roomId) override
    {
        reactions.push_back({eventId, key, roomId});
        co_return;
    }
    QCoro::Task<bool> deleteMessage(QString eventId, QString) override
    {
        deleted.push_back(eventId);
        co_return true;
    }
    QCoro::Task<bool> copyMessage(QObject*, TimelineMessage message, QString) override
    {
        copied.push_back(message.eventId);
        co_return true;
    }

    bool exists = true;
    bool mayRedact = false;
    bool pinFailure = false;
    QSet<QString> pinnedIds;
    std::vector<QStringList> reactions;
    QStringList deleted;
    QStringList copied;
};

TimelineMessage actionMessage(const QString& eventId, MessageType type = MessageType::text, QString body = u"xin chào"_s)
{
    TimelineMessage result;
    result.id = eventId;
    result.eventId = eventId;
    result.senderId = u"@b:x"_s;
    result.body = std::move(body);
    result.type = type;
    return result;
}

class ThreadActions : public ::testing::Test
{
protected:
    ThreadActions()
    {
        page_.resize(420, 720);
        page_.show();
    }

    ThreadMessageActionSheet* open(const TimelineMessage& shown, bool isOwn)
    {
        actions_.showMessageActions(&page_, shown, isOwn);
        QCoreApplication::processEvents();
        return actions_.openSheetContent();
    }

    void tap(ThreadMessageActionSheet* sheet, ThreadMessageAction action)
    {
        ASSERT_TRUE(sheet);
        QAbstractButton* row = sheet->rowButton(action);
        ASSERT_TRUE(row);
        row->click();
        QCoreApplication::processEvents();
    }

    QWidget page_;
    std::shared_ptr<FakeThreadActionAccess> access_ = std::make_shared<FakeThreadActionAccess>();
    std::vector<TimelineMessage> quoted_;
    std::vector<TimelineMessage> forwarded_;
    std::function<void(const QString&)> picker_;
    ThreadMessageActions actions_{access_, kActionsRoom,
        {
            .setReply = [this](const TimelineMessage& chosen) { quoted_.push_back(chosen); },
            .openForward = [this](const QString&, const TimelineMessage& chosen) { forwarded_.push_back(chosen); },
            .pickEmoji = [this](QWidget*, std::function<void(const QString&)> choose) { picker_ = std::move(choose); },
        }};
};

struct RowsCase
{
    const char* what;
    MessageType type;
    QString body;
    bool isOwn;
    bool mayRedact;
    bool pinned;
    QStringList rows;
};

class ThreadActionRows : public ThreadActions, public ::testing::WithParamInterface<RowsCase>
{
};

TEST_P(ThreadActionRows, FollowTheMessageAndTheUsersRights)
{
    const RowsCase& row = GetParam();
    access_->mayRedact = row.mayRedact;
    if (row.pinned)
        access_->pinnedIds.insert(u"$m"_s);
    ThreadMessageActionSheet* sheet = open(actionMessage(u"$m"_s, row.type, row.body), row.isOwn);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->rowLabels(), row.rows);
    for (const QString& emoji : threadQuickReactions())
        EXPECT_TRUE(sheet->reactionButton(emoji)) << emoji.toStdString();
    EXPECT_TRUE(sheet->addReactionButton());
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadActionRows,
    ::testing::Values(
        RowsCase{"OwnMessage", MessageType::text, u"a"_s, true, false, false,
            {u"Trích dẫn trả lời"_s, u"Sao chép tin nhắn"_s, u"Chuyển tiếp"_s, u"Ghim tin nhắn"_s,
                u"Thu hồi tin nhắn"_s}},
        RowsCase{"OthersMessageWithRedactPower", MessageType::text, u"a"_s, false, true, true,
            {u"Trích dẫn trả lời"_s, u"Sao chép tin nhắn"_s, u"Chuyển tiếp"_s, u"Bỏ ghim tin nhắn"_s,
                u"Thu hồi tin nhắn"_s}},
        RowsCase{"OthersMessageWithoutPower", MessageType::text, u"a"_s, false, false, false,
            {u"Trích dẫn trả lời"_s, u"Sao chép tin nhắn"_s, u"Chuyển tiếp"_s, u"Ghim tin nhắn"_s}},
        RowsCase{"EmptyFileHasNoCopy", MessageType::file, QString(), false, false, false,
            {u"Trích dẫn trả lời"_s, u"Chuyển tiếp"_s, u"Ghim tin nhắn"_s}},
        RowsCase{"ImageAlwaysCopies", MessageType::image, QString(), false, false, false,
            {u"Trích dẫn trả lời"_s, u"Sao chép ảnh"_s, u"Chuyển tiếp"_s, u"Ghim tin nhắn"_s}}),
    test::CaseName{});

TEST_F(ThreadActions, WithoutARoomServiceNothingIsPinnedAndOnlyOwnMessagesAreRecalled)
{
    access_->exists = false;
    access_->mayRedact = true;
    access_->pinnedIds.insert(u"$m"_s);
    EXPECT_EQ(open(actionMessage(u"$m"_s), false)->rowLabels().last(), u"Ghim tin nhắn"_s);
    EXPECT_EQ(open(actionMessage(u"$m"_s), true)->rowLabels().last(), u"Thu hồi tin nhắn"_s);
}

TEST_F(ThreadActions, QuickAndPickedReactionsAreToggledOnTheMessage)
{
    ThreadMessageActionSheet* sheet = open(actionMessage(u"$m"_s), false);
    sheet->reactionButton(u"\u2764\uFE0F"_s)->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(access_->reactions.size(), 1u);
    EXPECT_EQ(access_->reactions[0], (QStringList{u"$m"_s, u"\u2764\uFE0F"_s, kActionsRoom}));
    EXPECT_TRUE(!actions_.openSheet() || actions_.openSheet()->isDismissed());

    sheet = open(actionMessage(u"$n"_s), false);
    sheet->addReactionButton()->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(picker_);
    picker_(u"🎉"_s);
    ASSERT_EQ(access_->reactions.size(), 2u);
    EXPECT_EQ(access_->reactions[1], (QStringList{u"$n"_s, u"🎉"_s, kActionsRoom}));
}

TEST_F(ThreadActions, RowsQuoteCopyForwardAndRecallTheMessage)
{
    tap(open(actionMessage(u"$q"_s), false), ThreadMessageAction::quote);
    ASSERT_EQ(quoted_.size(), 1u);
    EXPECT_EQ(quoted_[0].eventId, u"$q"_s);

    tap(open(actionMessage(u"$c"_s), false), ThreadMessageAction::copy);
    EXPECT_EQ(access_->copied, QStringList{u"$c"_s});

    tap(open(actionMessage(u"$f"_s), false), ThreadMessageAction::forward);
    ASSERT_EQ(forwarded_.size(), 1u);
    EXPECT_EQ(forwarded_[0].eventId, u"$f"_s);

    // Recalled at once, without a confirmation.
    tap(open(actionMessage(u"$r"_s), true), ThreadMessageAction::recall);
    EXPECT_EQ(access_->deleted, QStringList{u"$r"_s});
}

TEST_F(ThreadActions, PinningTwiceSaysPinnedThenUnpinnedAndAFailureSaysWhy)
{
    tap(open(actionMessage(u"$p"_s), false), ThreadMessageAction::pin);
    ASSERT_TRUE(test::waitUntil([&] { return SnackBarOverlay::current(&page_); }));
    EXPECT_EQ(SnackBarOverlay::current(&page_)->text(), u"📌 Đã ghim tin nhắn"_s);
    EXPECT_EQ(SnackBarOverlay::current(&page_)->duration(), 2000);
    EXPECT_EQ(open(actionMessage(u"$p"_s), false)->rowLabels()[3], u"Bỏ ghim tin nhắn"_s);

    tap(actions_.openSheetContent(), ThreadMessageAction::pin);
    EXPECT_EQ(SnackBarOverlay::current(&page_)->text(), u"📌 Đã bỏ ghim tin nhắn"_s);

    access_->pinFailure = true;
    tap(open(actionMessage(u"$p"_s), false), ThreadMessageAction::pin);
    EXPECT_EQ(SnackBarOverlay::current(&page_)->text(), u"Lỗi ghim tin nhắn: M_FORBIDDEN"_s);
    EXPECT_EQ(SnackBarOverlay::current(&page_)->currentStyle(), SnackBar::Style::error);
}

} // namespace
} // namespace zv
