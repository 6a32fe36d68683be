#include "features/chat_cards/task_card_state.h"

using namespace Qt::StringLiterals;

namespace zv {

TaskCardState::TaskCardState(MatrixTask task, std::function<QDateTime()> now)
    : task_(std::move(task))
    , now_(std::move(now))
{
}

TaskCardState::Tag TaskCardState::tag() const
{
    if (isCompleted())
        return Tag::done;
    return task_.isOverdue(now_()) ? Tag::overdue : Tag::none;
}

QString TaskCardState::priorityLabel(TaskPriority priority)
{
    switch (priority) {
    case TaskPriority::high:
        return u"Quan trọng / Gấp"_s;
    case TaskPriority::medium:
        return u"Trung bình"_s;
    case TaskPriority::low:
        break;
    }
    return u"Thấp"_s;
}

QString TaskCardState::assigneeLine() const
{
    const QString name = task_.assigneeName.value_or(QString());
    return u"Thực hiện: "_s + (name.isEmpty() ? u"Cả nhóm"_s : name);
}

std::optional<QString> TaskCardState::description() const
{
    const QString text = task_.description.value_or(QString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> TaskCardState::notesLine() const
{
    if (task_.notes.empty())
        return std::nullopt;
    return QString::number(task_.notes.size()) + u" ghi chú tiến độ"_s;
}

QString TaskCardState::mainButtonLabel() const
{
    return isCompleted() ? u"Mở lại nhiệm vụ"_s : u"Đánh dấu đã hoàn thành"_s;
}

QString TaskCardState::creatorLine() const
{
    return u"Giao bởi "_s + task_.creatorName;
}

std::optional<TaskStatus> TaskCardState::startToggle()
{
    if (updating_)
        return std::nullopt;
    updating_ = true;
    return isCompleted() ? TaskStatus::pending : TaskStatus::completed;
}

QString TaskCardState::toggleDoneText(TaskStatus sent)
{
    return sent == TaskStatus::completed ? u"Đã đánh dấu hoàn thành nhiệm vụ!"_s : u"Đã mở lại nhiệm vụ."_s;
}

QString TaskCardState::toggleFailedText(const QString& error)
{
    return u"Không thể cập nhật trạng thái: "_s + error;
}

} // namespace zv
