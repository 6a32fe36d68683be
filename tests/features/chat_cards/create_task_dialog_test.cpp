// The create task dialog as a real widget: quick deadline, reminder and priority, refusal, failure and send.
#include "features/chat_cards/create_task_dialog.h"

#include "core/media_saver/snack_bar_host.h"
#include "tests/features/chat_room/themed_page_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

class TaskDialogMessages : public SnackBarHost
{
public:
    void hideCurrent() override {}
    void show(const SnackBar& bar) override { shown << bar.text; }
    QStringList shown;
};

class CreateTaskWidget : public test::ThemedPageTest {};

TEST_P(CreateTaskWidget, QuickDeadlineRefusalFailureAndSend)
{
    TaskDialogMessages messages;
    std::vector<MatrixTask> sent;
    bool fail = true;
    CreateTaskDialog::Services services;
    services.userId = [] { return u"@an:hs"_s; };
    services.now = [] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0)); };
    services.send = [&](MatrixTask task) -> QCoro::Task<void> {
        sent.push_back(task);
        if (fail)
            throw std::runtime_error("M_FORBIDDEN");
        co_return;
    };
    CreateTaskDialog* dialog = CreateTaskDialog::show(page_, services, &messages);
    EXPECT_EQ(dialog->fields().reminderMinutes, 15);
    dialog->submitButton()->click();
    EXPECT_EQ(messages.shown.last(), u"Vui lòng nhập tiêu đề nhiệm vụ"_s);
    EXPECT_TRUE(sent.empty());

    dialog->titleField()->setText(u"Họp rà soát tiến độ"_s);
    dialog->chooseQuickDue(3);
    EXPECT_EQ(dialog->dueLine()->text(), u"📅 09:00 - 21/12/2026"_s);
    dialog->chooseReminder(1440);
    dialog->choosePriority(TaskPriority::high);
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(*dialog, u"create_task_dialog_"_s + themeName()));

    dialog->submitButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.shown.last(), u"Lỗi tạo nhiệm vụ: M_FORBIDDEN"_s);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->titleField()->text(), u"Họp rà soát tiến độ"_s);

    fail = false;
    dialog->submitButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back().reminderMinutesBefore, 1440);
    EXPECT_EQ(sent.back().priority, TaskPriority::high);
    EXPECT_EQ(sent.back().dueDate, QDateTime(QDate(2026, 12, 21), QTime(9, 0)));
    EXPECT_FALSE(sent.back().assigneeName);
    EXPECT_EQ(sent.back().creatorName, u"Tôi"_s);
    EXPECT_EQ(messages.shown.last(), u"Đã tạo nhiệm vụ thành công!"_s);
}

INSTANTIATE_TEST_SUITE_P(Themes, CreateTaskWidget, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    test::ThemedPageTest::paramName);

} // namespace
} // namespace zv
