// The create poll dialog: which drafts it refuses, the poll it builds, and the dialog as a real widget.
#include "features/chat_cards/create_poll_dialog.h"

#include "core/media_saver/snack_bar_host.h"

#include "tests/features/chat_room/themed_page_test.h"
#include "tests/support/case_names.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QDateTime kDialogNow(QDate(2026, 12, 17), QTime(10, 15));

struct DraftCase
{
    std::string what;
    PollDraft draft;
    std::optional<QString> refusal;
};

class PollDrafts : public ::testing::TestWithParam<DraftCase> {};

TEST_P(PollDrafts, Refused)
{
    EXPECT_EQ(CreatePollDialog::refusalOf(GetParam().draft), GetParam().refusal);
}

const QString kNoQuestion = u"Vui lòng nhập câu hỏi bình chọn"_s;
const QString kFewOptions = u"Vui lòng nhập ít nhất 2 phương án bình chọn"_s;

INSTANTIATE_TEST_SUITE_P(Table, PollDrafts, ::testing::Values(
    DraftCase{"spaces for a question", PollDraft{u"   "_s, {u"A"_s, u"B"_s}}, kNoQuestion},
    DraftCase{"no question and no options", PollDraft{u""_s, {}}, kNoQuestion},
    DraftCase{"one option", PollDraft{u"Hỏi?"_s, {u"A"_s, u"  "_s}}, kFewOptions},
    DraftCase{"two with a blank between", PollDraft{u"Hỏi?"_s, {u"A"_s, u""_s, u"C"_s}}, std::nullopt}),
    test::CaseName{});

TEST(PollDraft, BuildsOptionsWithoutGapsAndTheLimitOfAMultipleChoice)
{
    PollDraft draft{u"  Ăn gì?  "_s, {u" Phở "_s, u"  "_s, u"Bún"_s, u"Cơm"_s}, true, true, kDialogNow.addDays(1)};
    MatrixPoll poll = CreatePollDialog::pollOf(draft, u"id-1"_s, u"@an:hs"_s, u"An"_s, kDialogNow);
    EXPECT_EQ(poll.question, u"Ăn gì?"_s);
    ASSERT_EQ(poll.options.size(), 3u);
    EXPECT_EQ(poll.options[0].id, u"opt_1"_s);
    EXPECT_EQ(poll.options[0].text, u"Phở"_s);
    EXPECT_EQ(poll.options[1].id, u"opt_2"_s);
    EXPECT_EQ(poll.options[1].text, u"Bún"_s);
    EXPECT_EQ(poll.options[2].id, u"opt_3"_s);
    EXPECT_EQ(poll.maxSelections, 3);
    EXPECT_TRUE(poll.isAnonymous);
    EXPECT_EQ(poll.endsAt, kDialogNow.addDays(1));
    EXPECT_TRUE(poll.eventId.isEmpty());
    draft.multipleChoice = false;
    EXPECT_EQ(CreatePollDialog::pollOf(draft, u"id-1"_s, u"@an:hs"_s, u"An"_s, kDialogNow).maxSelections, 1);
}

class DialogMessages : public SnackBarHost
{
public:
    void hideCurrent() override {}
    void show(const SnackBar& bar) override { shown << bar.text; }
    QStringList shown;
};

class CreatePollWidget : public test::ThemedPageTest
{
protected:
    CreatePollDialog* open()
    {
        CreatePollDialog::Services services;
        services.userId = [] { return u"@an:hs"_s; };
        services.userName = [] { return u"An"_s; };
        services.now = [] { return kDialogNow; };
        services.pickDeadline = [this](QWidget*, QDate first, QDate shown, QDate last) -> std::optional<QDateTime> {
            pickerDays = {first, shown, last};
            return QDateTime(shown, QTime(18, 0));
        };
        services.send = [this](MatrixPoll poll) -> QCoro::Task<void> {
            sent.push_back(poll);
            if (fail)
                throw std::runtime_error("M_LIMIT_EXCEEDED");
            co_return;
        };
        return CreatePollDialog::show(page_, services, &messages);
    }

    DialogMessages messages;
    std::vector<MatrixPoll> sent;
    std::vector<QDate> pickerDays;
    bool fail = false;
};

TEST_P(CreatePollWidget, OptionsDeadlineAndSend)
{
    CreatePollDialog* dialog = open();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->optionFields().size(), 2);
    EXPECT_TRUE(dialog->removeButtons().isEmpty());
    for (int i = 0; i < 9; ++i)
        dialog->addButton()->click();
    EXPECT_EQ(dialog->optionFields().size(), 10);
    EXPECT_EQ(messages.shown, QStringList{u"Tối đa 10 phương án lựa chọn"_s});
    EXPECT_EQ(dialog->removeButtons().size(), 10);
    for (int i = 0; i < 7; ++i)
        dialog->removeButtons().last()->click();
    EXPECT_EQ(dialog->optionFields().size(), 3);
    EXPECT_EQ(dialog->optionFields()[2]->placeholderText(), u"Phương án 3"_s);

    dialog->questionField()->setPlainText(u"Team building ở đâu?"_s);
    dialog->optionFields()[0]->setText(u"Đà Lạt"_s);
    dialog->optionFields()[2]->setText(u"Vũng Tàu"_s);
    dialog->multipleSwitch()->setChecked(true);
    dialog->pickDeadline();
    EXPECT_EQ(pickerDays, (std::vector<QDate>{kDialogNow.date(), kDialogNow.date().addDays(1), kDialogNow.date().addDays(365)}));
    EXPECT_EQ(dialog->deadlineTitle()->text(), u"Hạn chót: 18:00 18/12/2026"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(*dialog, u"create_poll_dialog_"_s + themeName()));
    dialog->clearDeadline();
    EXPECT_EQ(dialog->deadlineTitle()->text(), u"Thiết lập thời hạn kết thúc"_s);

    fail = true;
    dialog->submitButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(messages.shown.last(), u"Không thể tạo bình chọn: M_LIMIT_EXCEEDED"_s);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->optionFields()[0]->text(), u"Đà Lạt"_s);

    fail = false;
    QPointer<CreatePollDialog> alive(dialog);
    dialog->submitButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(sent.size(), 2u);
    const MatrixPoll& poll = sent.back();
    EXPECT_EQ(poll.options.size(), 2u);
    EXPECT_EQ(poll.options[1].id, u"opt_2"_s);
    EXPECT_EQ(poll.maxSelections, 2);
    EXPECT_FALSE(poll.endsAt);
    EXPECT_EQ(poll.creatorId, u"@an:hs"_s);
    EXPECT_EQ(poll.id.size(), 36);
    EXPECT_EQ(messages.shown.last(), u"Đã tạo cuộc bình chọn thành công!"_s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// The editor opens inside the window it is asked over, centred on a barrier that dims the window; a click on the
// barrier leaves it open, Escape closes it and the barrier goes with it.
TEST_P(CreatePollWidget, OpensCentredInsideTheWindowOverADimmingBarrier)
{
    QWidget* window = page_->window();
    window->resize(1280, 800);
    QCoreApplication::processEvents();
    QPointer<CreatePollDialog> dialog = open();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isWindow());
    EXPECT_TRUE(window->isAncestorOf(dialog));
    EXPECT_LE(std::abs(window->mapFromGlobal(dialog->mapToGlobal(dialog->rect().center())).x() - window->width() / 2), 1);
    EXPECT_LE(std::abs(window->mapFromGlobal(dialog->mapToGlobal(dialog->rect().center())).y() - window->height() / 2), 1);
    EXPECT_TRUE(window->rect().contains(QRect(window->mapFromGlobal(dialog->mapToGlobal(QPoint())), dialog->size())));
    QPointer<QWidget> barrier = window->findChild<QWidget*>(u"in_window_dialog_barrier"_s);
    ASSERT_TRUE(barrier);
    EXPECT_EQ(barrier->geometry(), window->rect());
    // The window's corner shows through the barrier, dimmed.
    const QColor ground = page_->palette().color(QPalette::Window);
    const QColor corner = window->grab(QRect(2, 2, 1, 1)).toImage().pixelColor(0, 0);
    EXPECT_LT(corner.lightness(), ground.lightness() + 1);
    EXPECT_GT(corner.lightness(), ground.lightness() / 3);

    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog && dialog->isVisible()) << "a click beside the editor does not close it";
    QTest::keyClick(dialog->questionField(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog && dialog->isVisible());
    EXPECT_TRUE(!barrier || !barrier->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Themes, CreatePollWidget, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    test::ThemedPageTest::paramName);

} // namespace
} // namespace zv
