// The poll card as a real widget: what it sends, what it says, its dialogs, and its screenshots.
#include "features/chat_cards/poll_bubble_card.h"

#include "tests/features/chat_room/themed_page_test.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kMe = u"@an:hs"_s;
const QDateTime kNow(QDate(2026, 12, 17), QTime(12, 0));

class RecordingMessenger : public SnackBarHost
{
public:
    void hideCurrent() override {}
    void show(const SnackBar& bar) override { shown << bar.text; }
    QStringList shown;
};

std::shared_ptr<const MatrixPoll> pollOf(int options, int maxSelections, QStringList mine = {}, bool closed = false,
    std::optional<QDateTime> endsAt = std::nullopt, bool anonymous = false)
{
    MatrixPoll poll;
    poll.id = u"poll-1"_s;
    poll.eventId = u"$poll"_s;
    poll.question = u"Cuối tuần này team đi đâu?"_s;
    poll.maxSelections = maxSelections;
    poll.isAnonymous = anonymous;
    poll.creatorId = kMe;
    poll.isClosed = closed;
    poll.endsAt = endsAt;
    const QStringList texts{u"Đà Lạt"_s, u"Vũng Tàu"_s, u"Ở nhà ngủ và xem phim cả ngày, không đi đâu hết cả"_s,
        u"Phan Thiết"_s, u"Cần Giờ"_s};
    for (int i = 0; i < options; ++i) {
        PollOption option;
        option.id = u"opt_%1"_s.arg(i + 1);
        option.text = texts[i];
        for (int v = 0; v < (3 - i % 3); ++v) {
            option.voterIds << u"@m%1:hs"_s.arg(v);
            option.voterNames << u"Thành viên %1"_s.arg(v + 1);
        }
        if (mine.contains(option.id)) {
            option.voterIds << kMe;
            option.voterNames << u"An"_s;
        }
        poll.options.push_back(option);
    }
    return std::make_shared<const MatrixPoll>(poll);
}

class PollCardWidget : public test::ThemedPageTest
{
protected:
    PollBubbleCard* place(std::shared_ptr<const MatrixPoll> poll)
    {
        auto* card = new PollBubbleCard(std::move(poll), kMe,
            PollCardActions{
                .vote = [this](QStringList ids) -> QCoro::Task<void> {
                    votes << ids;
                    if (failVote)
                        throw std::runtime_error("M_FORBIDDEN");
                    co_return;
                },
                .close = [this]() -> QCoro::Task<void> {
                    ++closes;
                    co_return;
                }},
            page_);
        card->setClock([] { return kNow; });
        card->setMessenger(&messenger);
        column->addWidget(card);
        card->show();
        QCoreApplication::processEvents();
        return card;
    }

    void SetUp() override
    {
        ThemedPageTest::SetUp();
        window_->resize(980, 760);
        page_->setGeometry(window_->rect());
        auto* row = new QHBoxLayout(page_);
        row->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        column = new QVBoxLayout;
        column->setAlignment(Qt::AlignTop);
        second = new QVBoxLayout;
        second->setAlignment(Qt::AlignTop);
        third = new QVBoxLayout;
        third->setAlignment(Qt::AlignTop);
        row->addLayout(column);
        row->addLayout(second);
        row->addLayout(third);
        page_->setAutoFillBackground(true);
        QPalette palette = page_->palette();
        palette.setColor(QPalette::Window, GetParam() == ThemeMode::dark ? QColor(0x0F1115) : QColor(0xF3F4F6));
        page_->setPalette(palette);
    }

    RecordingMessenger messenger;
    QList<QStringList> votes;
    int closes = 0;
    bool failVote = false;
    QVBoxLayout* column = nullptr;
    QVBoxLayout* second = nullptr;
    QVBoxLayout* third = nullptr;
};

TEST_P(PollCardWidget, SingleChoiceVotesChangesAndWithdraws)
{
    PollBubbleCard* card = place(pollOf(3, 1));
    card->tapOption(u"opt_2"_s);
    QCoreApplication::processEvents();
    card->tapOption(u"opt_1"_s);
    QCoreApplication::processEvents();
    card->tapOption(u"opt_1"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(votes, (QList<QStringList>{{u"opt_2"_s}, {u"opt_1"_s}, {}}));
    EXPECT_EQ(messenger.shown, (QStringList{u"Đã cập nhật bình chọn của bạn thành công!"_s,
                                   u"Đã cập nhật bình chọn của bạn thành công!"_s, u"Đã hủy bình chọn của bạn."_s}));
    EXPECT_FALSE(card->voteButton()->isVisibleTo(card));
}

TEST_P(PollCardWidget, FailedVoteKeepsTheChoiceAndSaysWhy)
{
    failVote = true;
    PollBubbleCard* card = place(pollOf(3, 2));
    card->tapOption(u"opt_3"_s);
    EXPECT_TRUE(card->voteButton()->isEnabled());
    card->voteButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(messenger.shown, QStringList{u"Không thể gửi bình chọn: M_FORBIDDEN"_s});
    EXPECT_EQ(card->state().selected(), QStringList{u"opt_3"_s});
    EXPECT_FALSE(card->state().isSending());
}

TEST_P(PollCardWidget, VotersAndCloseDialogs)
{
    PollBubbleCard* card = place(pollOf(3, 1, {u"opt_1"_s}));
    auto* voters = qobject_cast<QDialog*>(card->openVotersDialog());
    ASSERT_NE(voters, nullptr);
    QStringList chips;
    for (auto* chip : voters->findChildren<QLabel*>(u"poll_voter_chip"_s))
        chips << chip->text();
    EXPECT_TRUE(chips.contains(u"An"_s));
    EXPECT_TRUE(env_.screenshot(*voters, u"poll_voters_dialog_"_s + themeName()));
    voters->close();

    PollBubbleCard* anonymous = place(pollOf(2, 1, {}, false, std::nullopt, true));
    auto* hiddenVoters = qobject_cast<QDialog*>(anonymous->openVotersDialog());
    EXPECT_TRUE(hiddenVoters->findChildren<QLabel*>(u"poll_voter_chip"_s).isEmpty());
    EXPECT_EQ(hiddenVoters->findChildren<QLabel*>(u"poll_voters_anonymous"_s).size(), 2);
    hiddenVoters->close();

    ASSERT_TRUE(card->closeButton()->isVisibleTo(card));
    auto* confirm = qobject_cast<QDialog*>(card->openCloseConfirmation());
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(env_.screenshot(*confirm, u"poll_close_dialog_"_s + themeName()));
    confirm->findChild<QPushButton*>(u"poll_close_confirm"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(messenger.shown.last(), u"Đã đóng cuộc bình chọn."_s);
}

TEST_P(PollCardWidget, GalleryOfCards)
{
    place(pollOf(3, 1));
    PollBubbleCard* voted = place(pollOf(3, 2, {u"opt_1"_s, u"opt_3"_s}));
    EXPECT_EQ(voted->voteButton()->text(), u"Đã bình chọn"_s);
    column->removeWidget(voted);
    second->addWidget(voted);
    PollBubbleCard* closed = place(pollOf(3, 1, {u"opt_2"_s}, true));
    column->removeWidget(closed);
    second->addWidget(closed);
    closed->tapOption(u"opt_1"_s);
    EXPECT_EQ(messenger.shown.last(), u"Cuộc bình chọn đã kết thúc, không thể thay đổi phiếu bầu."_s);
    EXPECT_FALSE(closed->closeButton()->isVisibleTo(closed));
    PollBubbleCard* expired = place(pollOf(2, 2, {}, false, kNow.addSecs(-3600), true));
    column->removeWidget(expired);
    third->addWidget(expired);
    EXPECT_FALSE(expired->voteButton()->isEnabled());
    PollBubbleCard* five = place(pollOf(5, 1, {}, false, kNow.addDays(2)));
    column->removeWidget(five);
    third->addWidget(five);
    EXPECT_EQ(five->toggleButton()->text(), u"Xem thêm lựa chọn"_s);
    EXPECT_EQ(five->state().shownOptionCount(), 4);
    EXPECT_TRUE(screenshot(u"poll_cards"_s));
    five->toggleButton()->click();
    EXPECT_EQ(five->toggleButton()->text(), u"Thu gọn"_s);
    EXPECT_EQ(five->state().shownOptionCount(), 5);
}

INSTANTIATE_TEST_SUITE_P(Themes, PollCardWidget, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    test::ThemedPageTest::paramName);

} // namespace
} // namespace zv
