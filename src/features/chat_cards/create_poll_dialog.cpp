#include "features/chat_cards/create_poll_dialog.h"

#include "features/chat_cards/due_date_picker_dialog.h"

#include "core/media_saver/snack_bar_host.h"
#include "features/chat_cards/dialog_send.h"
#include "core/theme/app_colors.h"
#include "shared/widgets/in_window_dialog.h"
#include "shared/widgets/widget_theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr char16_t kBallotGlyph = 0xe172;
constexpr char16_t kClockGlyph = 0xe8b5;

QStringList nonBlank(const QStringList& texts)
{
    QStringList kept;
    for (const QString& text : texts)
        if (!text.trimmed().isEmpty())
            kept << text.trimmed();
    return kept;
}

// The bounded deadline pickers, the time at 18:00.
std::optional<QDateTime> pickInDialog(QWidget* parent, QDate first, QDate shown, QDate last)
{
    DueDatePickerDialog dialog(shown, first, last, QTime(18, 0), parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen();
}

} // namespace

std::optional<QString> CreatePollDialog::refusalOf(const PollDraft& draft)
{
    if (draft.question.trimmed().isEmpty())
        return u"Vui lòng nhập câu hỏi bình chọn"_s;
    if (nonBlank(draft.options).size() < kMinOptions)
        return u"Vui lòng nhập ít nhất 2 phương án bình chọn"_s;
    return std::nullopt;
}

MatrixPoll CreatePollDialog::pollOf(const PollDraft& draft, const QString& id, const QString& creatorId,
    const QString& creatorName, const QDateTime& now)
{
    MatrixPoll poll;
    poll.id = id;
    poll.question = draft.question.trimmed();
    const QStringList texts = nonBlank(draft.options);
    for (qsizetype i = 0; i < texts.size(); ++i)
        poll.options.push_back(PollOption{u"opt_%1"_s.arg(i + 1), texts[i], {}, {}});
    poll.maxSelections = draft.multipleChoice ? int(texts.size()) : 1;
    poll.isAnonymous = draft.anonymous;
    poll.endsAt = draft.deadline;
    poll.creatorId = creatorId;
    poll.creatorName = creatorName;
    poll.isClosed = false;
    poll.createdAt = now;
    return poll;
}

CreatePollDialog* CreatePollDialog::show(QWidget* context, Services services, SnackBarHost* messenger)
{
    auto* dialog = new CreatePollDialog(std::move(services), context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMessenger(messenger);
    // Inside the window, over a barrier that a click does not close.
    presentInWindow(dialog, context, false);
    return dialog;
}

CreatePollDialog::CreatePollDialog(Services services, QWidget* parent)
    : QDialog(parent)
    , services_(std::move(services))
{
    setObjectName(u"create_poll_dialog"_s);
    setWindowTitle(u"Tạo cuộc bình chọn mới"_s);
    resize(440, 620);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor muted = AppColors::textSecondary(theme);
    setStyleSheet(u"QDialog { background: %1; } QLabel, QCheckBox { color: %2; }"
                  u" QLineEdit, QPlainTextEdit { background: %3; color: %2; border: 1px solid %4; border-radius: 8px;"
                  u" padding: 6px; }"_s
                      .arg(AppColors::surface(theme).name(), AppColors::textPrimary(theme).name(),
                          AppColors::background(theme).name(), AppColors::border(theme).name()));

    auto* outer = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(QString(QChar(kBallotGlyph)), this);
    QFont icons(u"Material Icons"_s);
    icons.setPixelSize(24);
    icon->setFont(icons);
    icon->setStyleSheet(u"color: %1;"_s.arg(primary.name()));
    auto* title = new QLabel(u"Tạo cuộc bình chọn mới"_s, this);
    title->setFont(WidgetTheme::font(700, 17));
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    outer->addLayout(titleRow);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setObjectName(u"create_poll_body"_s);
    body->setStyleSheet(u"#create_poll_body { background: transparent; }"_s);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 6, 4);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* questionLabel = new QLabel(u"Câu hỏi / Chủ đề bình chọn *"_s, body);
    questionLabel->setFont(WidgetTheme::font(600, 13));
    column->addWidget(questionLabel);
    question_ = new QPlainTextEdit(body);
    question_->setObjectName(u"create_poll_question"_s);
    question_->setPlaceholderText(u"Ví dụ: Lựa chọn lịch tham gia gặp đối tác tại Bắc Kinh..."_s);
    question_->setFixedHeight(2 * QFontMetrics(question_->font()).lineSpacing() + 20);
    column->addWidget(question_);

    auto* optionsLabel = new QLabel(u"Các phương án lựa chọn *"_s, body);
    optionsLabel->setFont(WidgetTheme::font(600, 13));
    column->addWidget(optionsLabel);
    optionRows_ = new QVBoxLayout;
    optionRows_->setSpacing(6);
    column->addLayout(optionRows_);
    add_ = new QPushButton(u"Thêm phương án"_s, body);
    add_->setObjectName(u"create_poll_add_option"_s);
    add_->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: 1px dashed %1;"
                        u" border-radius: 8px; padding: 6px; }"_s.arg(primary.name()));
    connect(add_, &QPushButton::clicked, this, &CreatePollDialog::addOption);
    column->addWidget(add_);

    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    multiple_ = new QCheckBox(u"Cho phép chọn nhiều phương án"_s, body);
    anonymous_ = new QCheckBox(u"Bình chọn ẩn danh"_s, body);
    auto* anonymousNote = new QLabel(u"Không hiển thị tên người đã bình chọn"_s, body);
    anonymousNote->setFont(WidgetTheme::font(400, 12));
    anonymousNote->setStyleSheet(u"color: %1; margin-left: 24px;"_s.arg(muted.name()));
    column->addWidget(multiple_);
    column->addWidget(anonymous_);
    column->addWidget(anonymousNote);

    auto* deadlineRow = new QHBoxLayout;
    auto* clock = new QLabel(QString(QChar(kClockGlyph)), body);
    QFont clockFont(u"Material Icons"_s);
    clockFont.setPixelSize(20);
    clock->setFont(clockFont);
    deadlineTitle_ = new QLabel(body);
    deadlineTitle_->setObjectName(u"create_poll_deadline"_s);
    deadlineTitle_->setCursor(Qt::PointingHandCursor);
    deadlineButton_ = new QPushButton(body);
    deadlineButton_->setObjectName(u"create_poll_deadline_button"_s);
    deadlineButton_->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: 1px solid %1;"
                                   u" border-radius: 8px; padding: 4px 10px; }"_s.arg(primary.name()));
    connect(deadlineButton_, &QPushButton::clicked, this, [this] {
        if (deadline_)
            clearDeadline();
        else
            pickDeadline();
    });
    deadlineRow->addWidget(clock);
    deadlineRow->addWidget(deadlineTitle_, 1);
    deadlineRow->addWidget(deadlineButton_);
    column->addLayout(deadlineRow);
    column->addStretch(1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new QPushButton(u"Hủy"_s, this);
    cancel_->setStyleSheet(cancelButtonStyle(muted));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    submit_ = new QPushButton(u"Tạo cuộc bình chọn"_s, this);
    submit_->setObjectName(u"create_poll_submit"_s);
    submit_->setStyleSheet(submitButtonStyle(primary));
    connect(submit_, &QPushButton::clicked, this, &CreatePollDialog::submitPoll);
    actions->addWidget(cancel_);
    actions->addWidget(submit_);
    outer->addLayout(actions);

    addOption();
    addOption();
}

PollDraft CreatePollDialog::draft() const
{
    PollDraft draft;
    draft.question = question_->toPlainText();
    for (const QLineEdit* field : options_)
        draft.options << field->text();
    draft.multipleChoice = multiple_->isChecked();
    draft.anonymous = anonymous_->isChecked();
    draft.deadline = deadline_;
    return draft;
}

QList<QPushButton*> CreatePollDialog::removeButtons() const
{
    QList<QPushButton*> shown;
    for (QWidget* row : rows_)
        for (QPushButton* button : row->findChildren<QPushButton*>(u"create_poll_remove_option"_s))
            if (!button->isHidden())
                shown << button;
    return shown;
}

void CreatePollDialog::addOption()
{
    if (options_.size() >= kMaxOptions) {
        notify(u"Tối đa 10 phương án lựa chọn"_s);
        return;
    }
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* badge = new QLabel(row);
    badge->setObjectName(u"create_poll_option_badge"_s);
    badge->setFixedSize(24, 24);
    badge->setAlignment(Qt::AlignCenter);
    const QColor primary = AppColors::primaryOf(WidgetTheme::of(this));
    badge->setStyleSheet(u"QLabel { color: white; background: %1; border-radius: 12px; font-weight: 600; }"_s.arg(
        primary.name()));
    auto* field = new QLineEdit(row);
    auto* remove = new QPushButton(u"✕"_s, row);
    remove->setObjectName(u"create_poll_remove_option"_s);
    remove->setToolTip(u"Xóa phương án"_s);
    remove->setFixedSize(28, 28);
    remove->setStyleSheet(u"QPushButton { color: #EF4444; background: transparent; border: none; font-weight: 700; }"_s);
    connect(remove, &QPushButton::clicked, this, [this, row] { removeOption(int(rows_.indexOf(row))); });
    line->addWidget(badge);
    line->addWidget(field, 1);
    line->addWidget(remove);
    optionRows_->addWidget(row);
    rows_ << row;
    options_ << field;
    refresh();
}

void CreatePollDialog::removeOption(int index)
{
    if (options_.size() <= kMinOptions) {
        notify(u"Cần ít nhất 2 phương án bình chọn"_s);
        return;
    }
    if (index < 0 || index >= rows_.size())
        return;
    QWidget* row = rows_.takeAt(index);
    options_.removeAt(index);
    optionRows_->removeWidget(row);
    row->hide();
    row->deleteLater();
    refresh();
}

void CreatePollDialog::pickDeadline()
{
    const QDateTime now = services_.now();
    const auto picker = services_.pickDeadline ? services_.pickDeadline : pickInDialog;
    QPointer<CreatePollDialog> self(this);
    const std::optional<QDateTime> picked = picker(this, now.date(), now.date().addDays(1), now.date().addDays(365));
    if (!self || !picked)
        return;
    deadline_ = QDateTime(picked->date(), QTime(picked->time().hour(), picked->time().minute()));
    refresh();
}

void CreatePollDialog::clearDeadline()
{
    deadline_.reset();
    refresh();
}

void CreatePollDialog::submitPoll()
{
    if (sending_)
        return;
    const PollDraft current = draft();
    if (const auto refusal = refusalOf(current)) {
        notify(*refusal);
        return;
    }
    const QString userId = services_.userId ? services_.userId() : QString();
    const QString userName = services_.userName ? services_.userName() : userId;
    sendPoll(pollOf(current, QUuid::createUuid().toString(QUuid::WithoutBraces), userId,
        userName.isEmpty() ? userId : userName, services_.now()));
}

void CreatePollDialog::sendPoll(MatrixPoll poll)
{
    sending_ = true;
    refresh();
    sendFromDialog(this, messenger_, [send = services_.send, poll]() -> QCoro::Task<void> {
        if (send)
            co_await send(poll);
    }, u"Đã tạo cuộc bình chọn thành công!"_s, u"Không thể tạo bình chọn: "_s, [this] {
        sending_ = false;
        refresh();
    });
}

void CreatePollDialog::notify(const QString& text, bool error)
{
    showNote(messenger_, text, error ? SnackBar::Style::error : SnackBar::Style::plain);
}

void CreatePollDialog::refresh()
{
    const AppThemeData theme = WidgetTheme::of(this);
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        rows_[i]->findChild<QLabel*>(u"create_poll_option_badge"_s)->setText(QString::number(i + 1));
        options_[i]->setPlaceholderText(u"Phương án "_s + QString::number(i + 1));
        rows_[i]->findChild<QPushButton*>(u"create_poll_remove_option"_s)->setVisible(rows_.size() > kMinOptions);
    }
    if (deadline_) {
        deadlineTitle_->setText(u"Hạn chót: "_s + deadline_->toString(u"HH:mm dd/MM/yyyy"_s));
        deadlineTitle_->setStyleSheet(u"color: %1; font-weight: 700;"_s.arg(AppColors::primaryOf(theme).name()));
        deadlineButton_->setText(u"✕"_s);
        deadlineButton_->setToolTip(QString());
    } else {
        deadlineTitle_->setText(u"Thiết lập thời hạn kết thúc"_s);
        deadlineTitle_->setStyleSheet(QString());
        deadlineButton_->setText(u"Chọn ngày"_s);
    }
    cancel_->setEnabled(!sending_);
    setSubmitBusy(submit_, sending_, u"Tạo cuộc bình chọn"_s);
}

} // namespace zv
