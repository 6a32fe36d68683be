#include "features/chat_cards/create_task_dialog.h"

#include "core/media_saver/snack_bar_host.h"
#include "features/chat_cards/dialog_send.h"
#include "features/chat_cards/task_ai_consent.h"
#include "core/theme/app_colors.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/in_window_dialog.h"
#include "shared/widgets/widget_theme.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

struct Reminder
{
    int minutes;
    const char16_t* label;
};

constexpr Reminder kReminders[] = {{0, u"Đúng giờ"}, {5, u"Trước 5p"}, {15, u"Trước 15p"}, {30, u"Trước 30p"},
    {60, u"Trước 1 giờ"}, {1440, u"Trước 1 ngày"}};

QString chipStyle(const QColor& primary, const QColor& border, const QColor& text)
{
    return u"QPushButton { color: %3; background: transparent; border: 1px solid %2; border-radius: 12px;"
           u" padding: 4px 10px; } QPushButton:checked { color: white; background: %1; border-color: %1; }"_s
        .arg(primary.name(), border.name(), text.name());
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(WidgetTheme::font(600, 13));
    return label;
}

} // namespace

CreateTaskDialog* CreateTaskDialog::show(QWidget* context, Services services, SnackBarHost* messenger)
{
    auto* dialog = new CreateTaskDialog(std::move(services), context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMessenger(messenger);
    // Inside the window, over a barrier that a click does not close.
    presentInWindow(dialog, context, false);
    return dialog;
}

CreateTaskDialog::CreateTaskDialog(Services services, QWidget* parent)
    : QDialog(parent)
    , services_(std::move(services))
{
    setObjectName(u"create_task_dialog"_s);
    setWindowTitle(u"Tạo Nhiệm vụ / Lịch hẹn"_s);
    setFixedWidth(480);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    const QColor border = AppColors::border(theme);
    setStyleSheet(u"QDialog { background: %1; } QLabel { color: %2; } QLineEdit, QPlainTextEdit { background: %3;"
                  u" color: %2; border: 1px solid %4; border-radius: 8px; padding: 6px; }"_s
                      .arg(AppColors::surface(theme).name(), text.name(), AppColors::background(theme).name(),
                          border.name()));
    auto* outer = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(u"📋 Tạo Nhiệm vụ / Lịch hẹn"_s, this);
    title->setFont(WidgetTheme::font(700, 17));
    titleSpinner_ = new BusySpinner(16, this);
    titleRow->addWidget(title, 1);
    titleRow->addWidget(titleSpinner_);
    outer->addLayout(titleRow);

    // The form scrolls when the window is shorter than it; the title and the actions stay.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"create_task_scroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName(u"create_task_body"_s);
    body->setStyleSheet(u"#create_task_body { background: transparent; }"_s);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 4);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    const QString messageText = services_.initialText.value_or(QString()).trimmed();
    if (!messageText.isEmpty()) {
        auto* box = new QFrame(this);
        box->setObjectName(u"create_task_message_box"_s);
        box->setStyleSheet(u"QFrame#create_task_message_box { background: %1; border: 1px solid %2;"
                           u" border-radius: 8px; }"_s.arg(AppColors::background(theme).name(), border.name()));
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(10, 8, 10, 8);
        auto* boxHeading = new QLabel(u"Nội dung tin nhắn:"_s, box);
        boxHeading->setFont(WidgetTheme::font(600, 12));
        boxHeading->setStyleSheet(u"color: %1;"_s.arg(muted.name()));
        auto* quoted = new QLabel(messageText, box);
        quoted->setObjectName(u"create_task_message_text"_s);
        quoted->setTextFormat(Qt::PlainText);
        quoted->setWordWrap(true);
        quoted->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        quoted->setFont(WidgetTheme::font(400, 13));
        // Two lines of the message: the rest is cut.
        quoted->setMaximumHeight(2 * QFontMetrics(quoted->font()).lineSpacing());
        boxColumn->addWidget(boxHeading);
        boxColumn->addWidget(quoted);
        column->addWidget(box);
        aiFill_ = new QPushButton(this);
        aiFill_->setObjectName(u"create_task_ai_fill"_s);
        aiFill_->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: 1px solid %1;"
                               u" border-radius: 8px; padding: 7px 30px; font-weight: 600; }"
                               u" QPushButton:disabled { color: %2; border-color: %3; }"_s
                                   .arg(primary.name(), muted.name(), border.name()));
        auto* fillSpinner = new BusySpinner(14, aiFill_);
        fillSpinner->setObjectName(u"create_task_ai_spinner"_s);
        fillSpinner->move(10, 9);
        fillSpinner->hide();
        connect(aiFill_, &QPushButton::clicked, this, [this, messageText] { analyzeWithAi(messageText); });
        column->addWidget(aiFill_);
    }

    column->addWidget(heading(u"Tiêu đề nhiệm vụ / cuộc họp *"_s, this));
    title_ = new QLineEdit(this);
    title_->setObjectName(u"create_task_title"_s);
    title_->setPlaceholderText(u"VD: Nộp báo cáo quý 4, Họp rà soát tiến độ..."_s);
    connect(title_, &QLineEdit::textChanged, this, [this](const QString& value) { fields_.title = value; });
    title_->setText(CreateTaskForm::prefillTitle(services_.initialText));
    column->addWidget(title_);
    column->addWidget(heading(u"Mô tả chi tiết (Tùy chọn)"_s, this));
    description_ = new QPlainTextEdit(this);
    description_->setPlaceholderText(u"Nội dung công việc, tài liệu cần chuẩn bị..."_s);
    description_->setFixedHeight(2 * QFontMetrics(description_->font()).lineSpacing() + 20);
    connect(description_, &QPlainTextEdit::textChanged, this,
        [this] { fields_.description = description_->toPlainText(); });
    column->addWidget(description_);

    column->addWidget(heading(u"Thời hạn / Giờ họp:"_s, this));
    auto* dueFrame = new QFrame(this);
    dueFrame->setObjectName(u"create_task_due_row"_s);
    dueFrame->setFixedHeight(40);
    dueFrame->setCursor(Qt::PointingHandCursor);
    dueFrame->setStyleSheet(u"QFrame#create_task_due_row { background: %1; border: 1px solid %2; border-radius: 8px; }"_s
                                .arg(AppColors::background(theme).name(), border.name()));
    dueFrame->installEventFilter(this);
    auto* dueRow = new QHBoxLayout(dueFrame);
    dueRow->setContentsMargins(10, 0, 4, 0);
    due_ = new QLabel(dueFrame);
    due_->setObjectName(u"create_task_due"_s);
    due_->setTextFormat(Qt::PlainText);
    due_->setToolTip(u"Chọn ngày giờ hạn chót"_s);
    due_->installEventFilter(this);
    clearDue_ = new QPushButton(u"✕"_s, dueFrame);
    clearDue_->setFixedSize(28, 28);
    clearDue_->setToolTip(u"Xóa hạn chót"_s);
    clearDue_->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 0; }"_s
                                 .arg(muted.name()));
    connect(clearDue_, &QPushButton::clicked, this, &CreateTaskDialog::clearDue);
    dueRow->addWidget(due_, 1, Qt::AlignVCenter);
    dueRow->addWidget(clearDue_, 0, Qt::AlignVCenter);
    column->addWidget(dueFrame);
    auto* quick = new QHBoxLayout;
    const QStringList quickLabels{u"Hôm nay 17h"_s, u"Ngày mai 9h"_s, u"Ngày mai 17h"_s, u"Thứ Hai tới"_s};
    for (int i = 0; i < quickLabels.size(); ++i) {
        auto* chip = new QPushButton(quickLabels[i], this);
        chip->setStyleSheet(chipStyle(primary, border, text));
        connect(chip, &QPushButton::clicked, this, [this, i] { chooseQuickDue(i); });
        quick->addWidget(chip);
    }
    quick->addStretch(1);
    column->addLayout(quick);

    column->addWidget(heading(u"Nhắc trước hạn:"_s, this));
    reminders_ = new QButtonGroup(this);
    reminders_->setExclusive(true);
    auto* reminderRows = new QVBoxLayout;
    QHBoxLayout* reminderRow = nullptr;
    for (int i = 0; i < int(std::size(kReminders)); ++i) {
        if (i % 3 == 0) {
            reminderRow = new QHBoxLayout;
            reminderRows->addLayout(reminderRow);
        }
        auto* chip = new QPushButton(QString::fromUtf16(kReminders[i].label), this);
        chip->setCheckable(true);
        chip->setStyleSheet(chipStyle(primary, border, text));
        reminders_->addButton(chip, kReminders[i].minutes);
        reminderRow->addWidget(chip);
    }
    connect(reminders_, &QButtonGroup::idClicked, this, &CreateTaskDialog::chooseReminder);
    column->addLayout(reminderRows);

    column->addWidget(heading(u"Mức độ ưu tiên:"_s, this));
    priorities_ = new QButtonGroup(this);
    priorities_->setExclusive(true);
    auto* priorityRow = new QHBoxLayout;
    const std::pair<TaskPriority, QString> segments[] = {{TaskPriority::low, u"Thấp"_s},
        {TaskPriority::medium, u"Trung bình"_s}, {TaskPriority::high, u"Gấp / Cao"_s}};
    for (const auto& [priority, label] : segments) {
        auto* segment = new QPushButton(label, this);
        segment->setCheckable(true);
        segment->setStyleSheet(chipStyle(primary, border, text));
        priorities_->addButton(segment, int(priority));
        priorityRow->addWidget(segment, 1);
    }
    connect(priorities_, &QButtonGroup::idClicked, this,
        [this](int id) { choosePriority(static_cast<TaskPriority>(id)); });
    column->addLayout(priorityRow);

    column->addWidget(heading(u"Người thực hiện (Giao cho ai?)"_s, this));
    assignee_ = new QLineEdit(this);
    assignee_->setObjectName(u"create_task_assignee"_s);
    assignee_->setPlaceholderText(u"👤 VD: Cả nhóm, Nguyễn Văn A, @user:server..."_s);
    connect(assignee_, &QLineEdit::textChanged, this, [this](const QString& value) { fields_.assignee = value; });
    column->addWidget(assignee_);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new QPushButton(u"Hủy"_s, this);
    cancel_->setStyleSheet(cancelButtonStyle(muted));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    submit_ = new QPushButton(u"Tạo nhiệm vụ"_s, this);
    submit_->setObjectName(u"create_task_submit"_s);
    submit_->setStyleSheet(submitButtonStyle(primary));
    connect(submit_, &QPushButton::clicked, this, &CreateTaskDialog::submitTask);
    actions->addWidget(cancel_);
    actions->addWidget(submit_);
    outer->addLayout(actions);
    refresh();
    // As tall as the form while the screen allows.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().height() * 4 / 5 - 120 : 600;
    scroll->setMinimumHeight(std::clamp(body->sizeHint().height(), 120, std::max(room, 120)));
}

void CreateTaskDialog::chooseQuickDue(int chip)
{
    const QDateTime now = services_.now();
    switch (chip) {
    case 0:
        fields_.due = CreateTaskForm::quickDue(now, 0, 17);
        break;
    case 1:
        fields_.due = CreateTaskForm::quickDue(now, 1, 9);
        break;
    case 2:
        fields_.due = CreateTaskForm::quickDue(now, 1, 17);
        break;
    default:
        fields_.due = CreateTaskForm::nextMonday(now);
        break;
    }
    refresh();
}

bool CreateTaskDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && due_ && (watched == due_ || watched == due_->parent())
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        pickDueDate();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CreateTaskDialog::pickDueDate()
{
    const CreateTaskForm::PickerStart start = CreateTaskForm::pickerStart(fields_.due, services_.now());
    auto* picker = new DueDatePickerDialog(start.initial, start.first, start.last, start.time, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QDialog::accepted, this, [this, picker] {
        fields_.due = picker->chosen();
        refresh();
    });
    picker->open();
}

QCoro::Task<void> CreateTaskDialog::analyzeWithAi(QString text)
{
    if (analyzing_ || text.trimmed().isEmpty())
        co_return;
    QPointer<CreateTaskDialog> self(this);
    analyzing_ = true;
    refresh();
    const QString userId = services_.userId ? services_.userId() : QString();
    auto aiConfig = services_.aiConfig;
    auto aiClient = services_.aiClient;
    TaskAiConsent* consent = services_.consent ? services_.consent : &TaskAiConsent::instance();
    std::optional<MatrixTask> answer;
    QString refusal;
    try {
        const AIConfig config = aiConfig ? co_await aiConfig() : AIConfig{};
        // The text leaves the device only with the account's consent, which names where it goes; so it goes
        // there alone, never on to backup providers.
        const std::optional<AIConfig> only = config.forEncryptedContent(&refusal);
        const bool allowed = only && self && co_await consent->ensure(this, userId, TaskAiConsent::vendorOf(*only));
        if (allowed && self && aiClient)
            answer = co_await aiClient().extractTaskFromText(*only,
                userId.isEmpty() ? std::nullopt : std::optional<QString>(userId), text);
    } catch (...) {
        // A failed fill leaves the form as it is, without a message.
    }
    if (!self)
        co_return;
    analyzing_ = false;
    if (!refusal.isEmpty())
        notify(refusal, true);
    if (answer) {
        CreateTaskForm::mergeFill(fields_, *answer);
        title_->setText(fields_.title);
        description_->setPlainText(fields_.description);
        assignee_->setText(fields_.assignee);
        showNote(messenger_, u"✨ AI đã tự động điền thông tin nhiệm vụ!"_s, SnackBar::Style::success, 2000);
    }
    refresh();
}

void CreateTaskDialog::clearDue()
{
    fields_.due.reset();
    refresh();
}

void CreateTaskDialog::chooseReminder(int minutes)
{
    fields_.reminderMinutes = minutes;
    refresh();
}

void CreateTaskDialog::choosePriority(TaskPriority priority)
{
    fields_.priority = priority;
    refresh();
}

void CreateTaskDialog::submitTask()
{
    if (submitting_)
        return;
    if (const auto refusal = CreateTaskForm::refusalOf(fields_)) {
        notify(*refusal, true);
        return;
    }
    const QString userId = services_.userId ? services_.userId() : QString();
    const QString userName = services_.userName ? services_.userName() : QString();
    sendTask(CreateTaskForm::taskOf(fields_, userId, userName, services_.now()));
}

void CreateTaskDialog::sendTask(MatrixTask task)
{
    submitting_ = true;
    refresh();
    sendFromDialog(this, messenger_, [send = services_.send, task]() -> QCoro::Task<void> {
        if (send)
            co_await send(task);
    }, u"Đã tạo nhiệm vụ thành công!"_s, u"Lỗi tạo nhiệm vụ: "_s, [this] {
        submitting_ = false;
        refresh();
    });
}

void CreateTaskDialog::notify(const QString& text, bool error)
{
    showNote(messenger_, text, error ? SnackBar::Style::error : SnackBar::Style::success);
}

void CreateTaskDialog::refresh()
{
    const AppThemeData theme = WidgetTheme::of(this);
    if (fields_.due) {
        due_->setText(u"📅 "_s + fields_.due->toString(u"HH:mm - dd/MM/yyyy"_s));
        due_->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(AppColors::primaryOf(theme).name()));
    } else {
        due_->setText(u"📅 Chọn ngày giờ hạn chót (chạm để chọn)..."_s);
        due_->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    }
    clearDue_->setVisible(fields_.due.has_value());
    if (auto* chip = reminders_->button(fields_.reminderMinutes))
        chip->setChecked(true);
    if (auto* segment = priorities_->button(int(fields_.priority)))
        segment->setChecked(true);
    titleSpinner_->setVisible(analyzing_);
    if (aiFill_) {
        aiFill_->setEnabled(!analyzing_);
        // "&&": a button reads a single "&" as the mark of a shortcut letter.
        aiFill_->setText(analyzing_ ? u"AI đang phân tích && điền thông tin..."_s : u"✨ Nhờ AI điền thông tin tự động"_s);
        if (auto* spinner = aiFill_->findChild<BusySpinner*>())
            spinner->setVisible(analyzing_);
    }
    cancel_->setEnabled(true);
    setSubmitBusy(submit_, submitting_, u"Tạo nhiệm vụ"_s);
}

} // namespace zv
