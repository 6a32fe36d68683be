#include "features/thread_view/thread_message_actions.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kPinSnackMs = 2000;

// Runs a task nobody waits for; its failure stays inside.
QCoro::Task<void> detached(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

QCoro::Task<void> detachedBool(QCoro::Task<bool> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QString();
    }
}

} // namespace

const QStringList& threadQuickReactions()
{
    static const QStringList reactions{u"👍"_s, u"\u2764\uFE0F"_s, u"😂"_s, u"😮"_s, u"😢"_s, u"🔥"_s};
    return reactions;
}

std::vector<ThreadActionRow> threadMessageActionRows(const TimelineMessage& message, bool recallAllowed, bool pinned)
{
    const bool isImage = message.type == MessageType::image;
    std::vector<ThreadActionRow> rows;
    rows.push_back({ThreadMessageAction::quote, u"Trích dẫn trả lời"_s});
    if (!message.body.isEmpty() || isImage)
        rows.push_back({ThreadMessageAction::copy, isImage ? u"Sao chép ảnh"_s : u"Sao chép tin nhắn"_s});
    rows.push_back({ThreadMessageAction::forward, u"Chuyển tiếp"_s});
    rows.push_back({ThreadMessageAction::pin, pinned ? u"Bỏ ghim tin nhắn"_s : u"Ghim tin nhắn"_s});
    if (recallAllowed)
        rows.push_back({ThreadMessageAction::recall, u"Thu hồi tin nhắn"_s, true});
    return rows;
}

// -- the sheet's content --

ThreadMessageActionSheet::ThreadMessageActionSheet(const std::vector<ThreadActionRow>& rows, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"thread_message_actions"_s);
    const AppThemeData theme = WidgetTheme::of(parent ? parent : this);
    const QColor text = AppColors::textPrimary(theme);
    const QColor error = theme.colorScheme.error.isValid() ? theme.colorScheme.error : QColor(0xEF4444);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 4, 12, 16);
    column->setSpacing(2);

    auto* quick = new QHBoxLayout;
    quick->setSpacing(6);
    quick->addStretch();
    QFont emojiFont = WidgetTheme::font(400, 24);
    for (const QString& emoji : threadQuickReactions()) {
        auto* button = new QToolButton(this);
        button->setText(emoji);
        button->setFont(emojiFont);
        button->setAutoRaise(true);
        button->setFixedSize(48, 48);
        button->setAccessibleName(emoji);
        connect(button, &QToolButton::clicked, this, [this, emoji] { emit reactionChosen(emoji); });
        quick->addWidget(button);
        reactions_.emplace_back(emoji, button);
    }
    addReaction_ = new QToolButton(this);
    addReaction_->setText(u"+"_s);
    addReaction_->setFont(WidgetTheme::font(500, 22));
    addReaction_->setFixedSize(40, 40);
    addReaction_->setAccessibleName(u"Thêm cảm xúc"_s);
    addReaction_->setStyleSheet(u"QToolButton { border-radius: 20px; background: %1; color: %2; }"_s.arg(
        AppColors::border(theme).name(QColor::HexArgb), text.name()));
    connect(addReaction_, &QToolButton::clicked, this, &ThreadMessageActionSheet::morePicked);
    quick->addWidget(addReaction_);
    quick->addStretch();
    column->addLayout(quick);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: %1; border: none;"_s.arg(AppColors::border(theme).name(QColor::HexArgb)));
    column->addSpacing(6);
    column->addWidget(divider);
    column->addSpacing(4);

    const QFont rowFont = WidgetTheme::font(500, 15);
    for (const ThreadActionRow& row : rows) {
        auto* button = new QPushButton(row.label, this);
        button->setFont(rowFont);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(44);
        button->setStyleSheet(u"QPushButton { text-align: left; padding-left: 12px; border: none; color: %1; }"
                              "QPushButton:hover { background: %2; border-radius: 8px; }"_s.arg(
                                  (row.destructive ? error : text).name(), AppColors::border(theme).name(QColor::HexArgb)));
        const ThreadMessageAction action = row.action;
        connect(button, &QToolButton::clicked, this, [this, action] { emit actionChosen(action); });
        column->addWidget(button);
        rows_.emplace_back(row.action, button);
    }
}

QToolButton* ThreadMessageActionSheet::reactionButton(const QString& emoji) const
{
    for (const auto& [key, button] : reactions_)
        if (key == emoji)
            return button;
    return nullptr;
}

QAbstractButton* ThreadMessageActionSheet::rowButton(ThreadMessageAction action) const
{
    for (const auto& [key, button] : rows_)
        if (key == action)
            return button;
    return nullptr;
}

QStringList ThreadMessageActionSheet::rowLabels() const
{
    QStringList labels;
    for (const auto& entry : rows_)
        labels << entry.second->text();
    return labels;
}

// -- the actions --

ThreadMessageActions::ThreadMessageActions(std::shared_ptr<ThreadActionAccess> access, QString roomId, Hooks hooks,
    QObject* parent)
    : QObject(parent)
    , access_(std::move(access))
    , roomId_(std::move(roomId))
    , hooks_(std::move(hooks))
{
}

DraggableSheet* ThreadMessageActions::showMessageActions(QWidget* page, const TimelineMessage& message, bool isOwn)
{
    const bool hasService = access_ && access_->roomServiceExists();
    const bool recallAllowed = isOwn || (hasService && access_->canRedactOthers(roomId_));
    const bool pinned = hasService && access_->isMessagePinned(roomId_, message.eventId);

    if (sheet_)
        sheet_->dismiss();
    auto* sheet = new DraggableSheet(page, {}, AppColors::surface(WidgetTheme::of(page)));
    sheet->setObjectName(u"thread_message_actions_sheet"_s);
    auto* content = new ThreadMessageActionSheet(threadMessageActionRows(message, recallAllowed, pinned),
        sheet->content());
    sheet->setContent(content);
    sheet->fitPanelToContent(DraggableSheet::Handle::shown);
    sheet_ = sheet;
    sheetContent_ = content;

    QPointer<QWidget> host(page);
    QPointer<DraggableSheet> closing(sheet);
    auto close = [closing] {
        if (closing)
            closing->dismiss();
    };
    connect(content, &ThreadMessageActionSheet::reactionChosen, this, [this, close, message](const QString& emoji) {
        close();
        sendReaction(message.eventId, emoji);
    });
    connect(content, &ThreadMessageActionSheet::morePicked, this, [this, close, host, message] {
        close();
        if (hooks_.pickEmoji && host) {
            QPointer<ThreadMessageActions> self(this);
            hooks_.pickEmoji(host, [self, eventId = message.eventId](const QString& emoji) {
                if (self)
                    self->sendReaction(eventId, emoji);
            });
        }
    });
    connect(content, &ThreadMessageActionSheet::actionChosen, this,
        [this, close, host, message](ThreadMessageAction action) {
            close();
            perform(host, action, message);
        });
    return sheet;
}

void ThreadMessageActions::sendReaction(const QString& eventId, const QString& emoji)
{
    if (!access_ || !access_->roomServiceExists())
        return;
    detached(access_->sendReaction(eventId, emoji, roomId_));
}

void ThreadMessageActions::perform(QWidget* page, ThreadMessageAction action, const TimelineMessage& message)
{
    switch (action) {
    case ThreadMessageAction::quote:
        if (hooks_.setReply)
            hooks_.setReply(message);
        break;
    case ThreadMessageAction::copy:
        if (access_)
            detachedBool(access_->copyMessage(page, message, roomId_));
        break;
    case ThreadMessageAction::forward:
        if (hooks_.openForward)
            hooks_.openForward(roomId_, message);
        break;
    case ThreadMessageAction::pin:
        togglePin(page, message.eventId);
        break;
    case ThreadMessageAction::recall:
        if (access_ && access_->roomServiceExists())
            detachedBool(access_->deleteMessage(message.eventId, roomId_));
        break;
    }
}

QCoro::Task<void> ThreadMessageActions::togglePin(QPointer<QWidget> page, QString eventId)
{
    std::shared_ptr<ThreadActionAccess> access = access_;
    const QString roomId = roomId_;
    SnackBar snack;
    snack.duration = std::chrono::milliseconds(kPinSnackMs);
    try {
        bool pinned = false;
        if (access && access->roomServiceExists())
            pinned = co_await access->togglePin(roomId, eventId);
        snack.text = pinned ? u"📌 Đã ghim tin nhắn"_s : u"📌 Đã bỏ ghim tin nhắn"_s;
    } catch (...) {
        snack.text = u"Lỗi ghim tin nhắn: "_s + failureText(std::current_exception());
        snack.style = SnackBar::Style::error;
    }
    if (page)
        SnackBarOverlay::show(page, snack);
}

} // namespace zv
