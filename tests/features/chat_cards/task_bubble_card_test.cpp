// The task card as a real widget: one status change per double tap, the note dialog that keeps a failed note,
// and its screenshots.
#include "features/chat_cards/task_bubble_card.h"

#include "core/media_saver/snack_bar_host.h"
#include "tests/features/chat_room/themed_page_test.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

class TaskMessages : public SnackBarHost
{
public:
    void hideCurrent() override {}
    void show(const SnackBar& bar) override { shown << bar.text; }
    QStringList shown;
};

MatrixTask reportTask(TaskStatus status, int dueInHours, int notes)
{
    MatrixTask task;
    task.id = u"task_1"_s;
    task.title = u"Hoàn thiện báo cáo quý IV"_s;
    task.description = u"Tổng hợp số liệu từ các phòng ban"_s;
    task.priority = TaskPriority::high;
    task.status = status;
    task.dueDate = QDateTime::currentDateTime().addSecs(dueInHours * 3600);
    task.creatorName = u"Lan Anh"_s;
    task.assigneeName = u"Minh"_s;
    for (int i = 0; i < notes; ++i)
        task.notes.push_back(TaskNote{u"n%1"_s.arg(i), u"@b:hs"_s, u"Bình"_s, u"Đã xong phần %1"_s.arg(i + 1),
            QDateTime::currentDateTime()});
    return task;
}

class TaskCardWidget : public test::ThemedPageTest
{
protected:
    TaskBubbleCard* place(MatrixTask task, QVBoxLayout* into)
    {
        TaskCardActions actions;
        actions.updateStatus = [this](TaskStatus status) -> QCoro::Task<void> {
            statuses.push_back(status);
            co_await qCoro(&release, &QTimer::timeout);
        };
        actions.addNote = [this](QString note) -> QCoro::Task<void> {
            notes << note;
            if (failNote)
                throw std::runtime_error("M_FORBIDDEN");
            co_return;
        };
        auto* card = new TaskBubbleCard(std::move(task), actions, page_);
        card->setMessenger(&messages);
        into->addWidget(card);
        card->show();
        return card;
    }

    void SetUp() override
    {
        ThemedPageTest::SetUp();
        window_->resize(1160, 560);
        page_->setGeometry(window_->rect());
        auto* row = new QHBoxLayout(page_);
        row->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        for (auto** column : {&first, &second, &third}) {
            *column = new QVBoxLayout;
            (*column)->setAlignment(Qt::AlignTop);
            row->addLayout(*column);
        }
        page_->setAutoFillBackground(true);
        QPalette palette = page_->palette();
        palette.setColor(QPalette::Window, GetParam() == ThemeMode::dark ? QColor(0x0F1115) : QColor(0xF3F4F6));
        page_->setPalette(palette);
        release.setSingleShot(true);
    }

    TaskMessages messages;
    std::vector<TaskStatus> statuses;
    QStringList notes;
    bool failNote = false;
    QTimer release;
    QVBoxLayout* first = nullptr;
    QVBoxLayout* second = nullptr;
    QVBoxLayout* third = nullptr;
};

TEST_P(TaskCardWidget, DoubleTapSendsOnceAndFailedNoteStaysInTheDialog)
{
    TaskBubbleCard* overdue = place(reportTask(TaskStatus::pending, -30, 0), first);
    TaskBubbleCard* completed = place(reportTask(TaskStatus::completed, -30, 1), second);
    TaskBubbleCard* withNotes = place(reportTask(TaskStatus::inProgress, 50, 2), third);
    withNotes->toggleNotes();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screenshot(u"task_cards"_s));
    EXPECT_EQ(completed->state().tag(), TaskCardState::Tag::done);
    EXPECT_EQ(overdue->state().tag(), TaskCardState::Tag::overdue);

    overdue->mainButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(overdue->mainButton()->isEnabled());
    overdue->toggleStatus();
    release.start(0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(statuses, std::vector<TaskStatus>{TaskStatus::completed});
    EXPECT_EQ(messages.shown.last(), u"Đã đánh dấu hoàn thành nhiệm vụ!"_s);
    EXPECT_TRUE(overdue->mainButton()->isEnabled());

    failNote = true;
    QDialog* dialog = overdue->openNoteDialog();
    auto* field = dialog->findChild<QPlainTextEdit*>(u"task_note_field"_s);
    auto* save = dialog->findChild<QPushButton*>(u"task_note_save"_s);
    field->setPlainText(u"   "_s);
    save->click();
    EXPECT_TRUE(notes.isEmpty());
    field->setPlainText(u"  Đã gửi bản nháp  "_s);
    save->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(notes, QStringList{u"Đã gửi bản nháp"_s});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLabel*>(u"task_note_error"_s)->text(), u"Không thể lưu ghi chú: M_FORBIDDEN"_s);
    EXPECT_EQ(field->toPlainText(), u"  Đã gửi bản nháp  "_s);
    EXPECT_TRUE(save->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(*dialog, u"task_note_dialog_failed_"_s + themeName()));

    failNote = false;
    QPointer<QDialog> alive(dialog);
    save->click();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(messages.shown.last(), u"Đã cập nhật ghi chú tiến độ!"_s);
}

INSTANTIATE_TEST_SUITE_P(Themes, TaskCardWidget, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    test::ThemedPageTest::paramName);

} // namespace
} // namespace zv
