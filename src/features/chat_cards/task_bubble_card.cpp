#include "features/chat_cards/task_bubble_card.h"

#include "features/chat_cards/task_note_dialog.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/widget_theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kHigh(0xEF4444);
const QColor kMedium(0xF59E0B);
const QColor kLow(0x10B981);

QString tagStyle(const QColor& colour)
{
    return u"QLabel { color: %1; background: rgba(%2, %3, %4, 36); border-radius: 8px; padding: 2px 8px;"
           u" font-weight: 600; }"_s.arg(colour.name(), QString::number(colour.red()),
               QString::number(colour.green()), QString::number(colour.blue()));
}

QLabel* plain(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

TaskBubbleCard::TaskBubbleCard(MatrixTask task, TaskCardActions actions, QWidget* parent)
    : EmbeddedCard(parent)
    , state_(std::make_unique<TaskCardState>(std::move(task)))
    , actions_(std::move(actions))
{
    setObjectName(u"task_bubble_card"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    refresh();
}

void TaskBubbleCard::setTask(MatrixTask task)
{
    state_->setTask(std::move(task));
    refresh();
}

void TaskBubbleCard::setClock(std::function<QDateTime()> now)
{
    MatrixTask task = state_->task();
    const bool open = state_->notesOpen();
    state_ = std::make_unique<TaskCardState>(std::move(task), std::move(now));
    if (open)
        state_->toggleNotes();
    refresh();
}

void TaskBubbleCard::toggleStatus()
{
    const auto status = state_->startToggle();
    if (!status)
        return;
    refresh();
    sendStatus(*status);
}

QCoro::Task<void> TaskBubbleCard::sendStatus(TaskStatus status)
{
    QPointer<TaskBubbleCard> self(this);
    std::optional<QString> failure;
    try {
        if (actions_.updateStatus)
            co_await actions_.updateStatus(status);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (failure)
        notify(TaskCardState::toggleFailedText(*failure), SnackBar::Style::error, 4000);
    else
        notify(TaskCardState::toggleDoneText(status), SnackBar::Style::success, 2000);
    state_->finishToggle();
    refresh();
}

void TaskBubbleCard::toggleNotes()
{
    state_->toggleNotes();
    refresh();
}

void TaskBubbleCard::pingAssignee()
{
    sendPing();
}

QCoro::Task<void> TaskBubbleCard::sendPing()
{
    QPointer<TaskBubbleCard> self(this);
    std::optional<QString> failure;
    try {
        if (actions_.pingAssignee)
            co_await actions_.pingAssignee();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (failure)
        notify(u"Lỗi: "_s + *failure, SnackBar::Style::error, 4000);
    else
        notify(u"🔔 Đã gửi tin nhắn nhắc nhở vào phòng chat!"_s, SnackBar::Style::success, 4000);
}

QDialog* TaskBubbleCard::openNoteDialog()
{
    QPointer<TaskBubbleCard> self(this);
    return openTaskNoteDialog(dialogWindow(), this,
        u"Nhập tiến độ công việc (VD: Đã làm xong phần 1, đang xử lý phần 2)..."_s,
        [self](QString note) -> QCoro::Task<void> {
            if (self && self->actions_.addNote)
                co_await self->actions_.addNote(std::move(note));
        },
        [self] {
            if (self)
                self->notify(u"Đã cập nhật ghi chú tiến độ!"_s, SnackBar::Style::success, 4000);
        });
}

void TaskBubbleCard::refresh()
{
    // Rebuilt whole; the old body may hold the button whose click got here, so it goes once control returns.
    if (body_) {
        body_->hide();
        layout()->removeWidget(body_);
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    layout()->addWidget(body_);
    const AppThemeData theme = WidgetTheme::of(this);
    const bool dark = WidgetTheme::isDark(this);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    const QColor primary = AppColors::primaryOf(theme);
    const TaskCardState& s = *state_;
    const MatrixTask& task = s.task();
    const auto tag = s.tag();
    QColor border = AppColors::border(theme);
    if (tag == TaskCardState::Tag::done)
        border = QColor(16, 185, 129, 128);
    else if (tag == TaskCardState::Tag::overdue)
        border = QColor(239, 68, 68, 128);
    setStyleSheet(u"#task_bubble_card { background: %1; border: 1.5px solid %2; border-radius: 14px; }"_s.arg(
        AppColors::surface(theme).name(), border.name(QColor::HexArgb)));

    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* kind = plain(u"Nhiệm vụ"_s, body_);
    kind->setWordWrap(false);
    kind->setStyleSheet(tagStyle(primary));
    const QColor priorityColour = task.priority == TaskPriority::high ? kHigh
        : task.priority == TaskPriority::medium                        ? kMedium
                                                                       : kLow;
    auto* priority = plain(s.priorityLabel(), body_);
    priority->setWordWrap(false);
    priority->setStyleSheet(tagStyle(priorityColour));
    header->addWidget(kind);
    header->addWidget(priority);
    header->addStretch(1);
    if (tag != TaskCardState::Tag::none) {
        auto* state = plain(tag == TaskCardState::Tag::done ? u"✓ Đã xong"_s : u"⚠ Quá hạn"_s, body_);
        state->setObjectName(u"task_state_tag"_s);
        state->setWordWrap(false);
        state->setStyleSheet(tagStyle(tag == TaskCardState::Tag::done ? kLow : kHigh));
        header->addWidget(state);
    }
    column->addLayout(header);

    auto* title = plain(task.title, body_);
    QFont titleFont = WidgetTheme::font(700, 15);
    titleFont.setStrikeOut(s.isCompleted());
    title->setFont(titleFont);
    title->setStyleSheet(u"color: %1;"_s.arg((s.isCompleted() ? muted : text).name()));
    column->addWidget(title);
    if (const auto description = s.description()) {
        auto* line = plain(*description, body_);
        line->setStyleSheet(u"color: %1;"_s.arg(muted.name()));
        column->addWidget(line);
    }
    auto* divider = new QFrame(body_);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: %1;"_s.arg(AppColors::border(theme).name()));
    column->addWidget(divider);
    const QColor deadlineColour = tag == TaskCardState::Tag::done ? kLow
        : tag == TaskCardState::Tag::overdue                      ? kHigh
                                                                  : text;
    auto* deadline = plain(u"📅 Hạn chót: "_s + task.deadlineFormatted(), body_);
    deadline->setStyleSheet(u"color: %1;"_s.arg(deadlineColour.name()));
    column->addWidget(deadline);
    auto* assignee = plain(u"👤 "_s + s.assigneeLine(), body_);
    assignee->setStyleSheet(u"color: %1;"_s.arg(text.name()));
    column->addWidget(assignee);
    if (const auto notes = s.notesLine()) {
        auto* toggle = new QPushButton(*notes + (s.notesOpen() ? u" ▲"_s : u" ▼"_s), body_);
        toggle->setObjectName(u"task_notes_toggle"_s);
        toggle->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; text-align: left;"
                              u" padding: 0; font-weight: 600; }"_s.arg(primary.name()));
        connect(toggle, &QPushButton::clicked, this, &TaskBubbleCard::toggleNotes);
        column->addWidget(toggle);
        if (s.notesOpen()) {
            auto* box = new QWidget(body_);
            box->setObjectName(u"task_notes_box"_s);
            box->setAttribute(Qt::WA_StyledBackground, true);
            box->setStyleSheet(u"#task_notes_box { background: %1; border-radius: 8px; }"_s.arg(
                dark ? u"#1F2430"_s : u"#F3F4F6"_s));
            auto* notesColumn = new QVBoxLayout(box);
            for (const TaskNote& note : task.notes) {
                auto* row = new QHBoxLayout;
                auto* author = plain(u"• "_s + note.authorName + u": "_s, box);
                author->setObjectName(u"task_note_author"_s);
                author->setWordWrap(false);
                author->setFont(WidgetTheme::font(700, 13));
                auto* line = plain(note.text, box);
                line->setObjectName(u"task_note_text"_s);
                for (QLabel* label : {author, line})
                    label->setStyleSheet(u"color: %1;"_s.arg(text.name()));
                row->addWidget(author, 0, Qt::AlignTop);
                row->addWidget(line, 1);
                notesColumn->addLayout(row);
            }
            column->addWidget(box);
        }
    }
    auto* actions = new QHBoxLayout;
    auto* note = new QPushButton(u"Ghi chú"_s, body_);
    note->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: 1px solid %1; border-radius: 8px;"
                        u" padding: 6px; }"_s.arg(primary.name()));
    connect(note, &QPushButton::clicked, this, [this] { openNoteDialog(); });
    actions->addWidget(note, 1);
    if (s.offersReminder()) {
        auto* ping = new QPushButton(u"Nhắc việc"_s, body_);
        ping->setObjectName(u"task_ping_button"_s);
        ping->setStyleSheet(u"QPushButton { color: white; background: %1; border: none; border-radius: 8px;"
                            u" padding: 6px; }"_s.arg(kMedium.name()));
        connect(ping, &QPushButton::clicked, this, &TaskBubbleCard::pingAssignee);
        actions->addWidget(ping, 1);
    }
    column->addLayout(actions);
    main_ = new QPushButton(body_);
    main_->setObjectName(u"task_main_button"_s);
    main_->setEnabled(!s.isUpdating());
    main_->setText((s.isUpdating() ? u"… "_s : (s.isCompleted() ? u"↻ "_s : u"✓ "_s)) + s.mainButtonLabel());
    main_->setStyleSheet(s.isCompleted()
            ? u"QPushButton { color: %1; background: transparent; border: 1px solid %1; border-radius: 8px;"
              u" padding: 8px; font-weight: 600; }"_s.arg(primary.name())
            : u"QPushButton { color: white; background: %1; border: none; border-radius: 8px; padding: 8px;"
              u" font-weight: 600; } QPushButton:disabled { background: %2; }"_s.arg(kLow.name(), muted.name()));
    connect(main_, &QPushButton::clicked, this, &TaskBubbleCard::toggleStatus);
    column->addWidget(main_);
    auto* footer = plain(s.creatorLine(), body_);
    QFont italic = WidgetTheme::font(400, 11);
    italic.setItalic(true);
    footer->setFont(italic);
    footer->setAlignment(Qt::AlignRight);
    footer->setStyleSheet(u"color: %1;"_s.arg(muted.name()));
    column->addWidget(footer);
    body_->show();
    emit changed();
}

} // namespace zv
