#include "features/chat_room/followups/followup_dialogs.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractListModel>
#include <QCalendarWidget>
#include <QLocale>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kRed = 0xEF4444;
constexpr char16_t kUndo = 0xe166;
constexpr char16_t kFlag = 0xe153;
constexpr char16_t kAlarm = 0xe855;
constexpr char16_t kTextIcon = 0xe262;
constexpr char16_t kSchedule = 0xe8b5;
constexpr char16_t kTimer = 0xe425;
constexpr char16_t kSunset = 0xe1c6;
constexpr char16_t kSunny = 0xe430;
constexpr char16_t kCalendar = 0xe878;

QString colorName(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

QLabel* plainLabel(const QString& text, QWidget* parent, double size = 13.5, int weight = 400)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(WidgetTheme::font(weight, size));
    return label;
}

// The forward dialog's rooms, filtered by the query.
class ForwardRoomsModel : public QAbstractListModel
{
public:
    explicit ForwardRoomsModel(std::vector<RoomInfo> rooms, QObject* parent)
        : QAbstractListModel(parent)
        , all_(std::move(rooms))
        , shown_(all_)
    {
    }
    void setQuery(const QString& query)
    {
        beginResetModel();
        shown_ = FollowupRules::filterForwardTargets(all_, query);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(shown_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(shown_.size()))
            return {};
        if (role == Qt::DisplayRole)
            return shown_[size_t(index.row())].name;
        return {};
    }
    const RoomInfo& room(int row) const { return shown_[size_t(row)]; }

private:
    std::vector<RoomInfo> all_;
    std::vector<RoomInfo> shown_;
};

// A room row: the 38 px avatar, the name on one line and a "Gửi" button.
class ForwardRoomDelegate : public QStyledItemDelegate
{
public:
    static constexpr int kRowHeight = 52;
    ForwardRoomDelegate(ForwardRoomsModel& model, ListAvatarPainter& avatars, QObject* parent)
        : QStyledItemDelegate(parent)
        , model_(model)
        , avatars_(avatars)
    {
    }
    static QRect sendRect(const QRect& row) { return QRect(row.right() - 64, row.top() + 12, 56, 28); }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), kRowHeight);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const AppThemeData theme = WidgetTheme::of(qobject_cast<const QWidget*>(option.widget));
        const RoomInfo& room = model_.room(index.row());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        avatars_.paint(*painter, QRectF(row.left() + 4, row.top() + 7, 38, 38), room.avatarUrl, room.name, theme,
            option.widget ? option.widget->devicePixelRatioF() : 1.0);
        const QRect send = sendRect(row);
        const QFont nameFont = WidgetTheme::font(600, 14);
        painter->setFont(nameFont);
        painter->setPen(AppColors::textPrimary(theme));
        const QRect nameRect(row.left() + 52, row.top(), send.left() - 8 - (row.left() + 52), row.height());
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QFontMetrics(nameFont).elidedText(room.name, Qt::ElideRight, nameRect.width()));
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::primaryOf(theme));
        painter->drawRoundedRect(send, 14, 14);
        painter->setFont(WidgetTheme::font(600, 12.5));
        painter->setPen(Qt::white);
        painter->drawText(send, Qt::AlignCenter, u"Gửi"_s);
        painter->restore();
    }

private:
    ForwardRoomsModel& model_;
    ListAvatarPainter& avatars_;
};

// A release on a row's "Gửi" sends to that row.
class SendClickFilter : public QObject
{
public:
    SendClickFilter(QListView* list, std::function<void(int)> onSend)
        : QObject(list)
        , list_(list)
        , onSend_(std::move(onSend))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = list_->indexAt(at);
        if (!index.isValid() || !ForwardRoomDelegate::sendRect(list_->visualRect(index)).adjusted(-4, -4, 4, 4).contains(at))
            return false;
        onSend_(index.row());
        return true;
    }

private:
    QListView* list_;
    std::function<void(int)> onSend_;
};

} // namespace

OverlayDialog::OverlayDialog(QWidget* context, const QString& title, char16_t titleGlyph, const QColor& glyphColor,
    int cardWidth, int radius)
    : QWidget(context->window())
    , cardWidth_(cardWidth)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    parentWidget()->installEventFilter(this);
    const AppThemeData theme = WidgetTheme::of(context);
    card_ = new QWidget(this);
    card_->setObjectName(u"overlay_dialog_card"_s);
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(u"#overlay_dialog_card { background: %1; border-radius: %2px; }"_s.arg(
        theme.isDark() ? u"#1E293B"_s : u"#FFFFFF"_s, QString::number(radius)));
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(20, 18, 16, 12);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    if (titleGlyph) {
        auto* icon = new QLabel(card_);
        icon->setPixmap(glyphIcon(titleGlyph, glyphColor.isValid() ? glyphColor : AppColors::primaryOf(theme), 22)
                            .pixmap(22, 22));
        head->addWidget(icon);
    }
    auto* titleLabel = plainLabel(title, card_, 16, 700);
    titleLabel->setObjectName(u"overlay_dialog_title"_s);
    head->addWidget(titleLabel, 1);
    column->addLayout(head);
    body_ = new QVBoxLayout;
    body_->setSpacing(8);
    column->addLayout(body_, 1);
    actions_ = new QHBoxLayout;
    actions_->addStretch(1);
    column->addLayout(actions_);
}

QPushButton* OverlayDialog::addAction(const QString& label, std::function<void()> action, int primaryRgb, bool keepOpen)
{
    auto* button = new QPushButton(label, card_);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(primaryRgb == 0);
    const QColor primary = AppColors::primaryOf(WidgetTheme::of(this));
    if (primaryRgb)
        button->setStyleSheet(u"QPushButton { background: %1; color: white; font-weight: 700; border: none;"
                              " border-radius: 8px; padding: 7px 16px; min-height: 0px; }"_s.arg(
                                  colorName(QColor(QRgb(primaryRgb)))));
    else
        button->setStyleSheet(u"QPushButton { background: transparent; color: %1; border: none; padding: 7px 12px;"
                              " font-weight: 600; min-height: 0px; }"_s.arg(colorName(primary)));
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action), keepOpen] {
        if (!keepOpen)
            dismiss();
        if (action)
            action();
    });
    actions_->addWidget(button);
    return button;
}

void OverlayDialog::present()
{
    setGeometry(parentWidget()->rect());
    show();
    raise();
    setFocus();
    place();
}

void OverlayDialog::dismiss()
{
    if (closing_)
        return;
    closing_ = true;
    emit dismissed();
    close();
}

void OverlayDialog::place()
{
    const int width = std::min(cardWidth_, this->width() - 32);
    card_->setFixedWidth(width);
    const int height = std::min(card_->layout()->heightForWidth(width) > 0 ? card_->layout()->heightForWidth(width)
                                                                           : card_->sizeHint().height(),
        this->height() - 32);
    card_->setFixedHeight(height);
    card_->move((this->width() - width) / 2, (this->height() - height) / 2);
}

void OverlayDialog::resizeEvent(QResizeEvent*)
{
    place();
}

bool OverlayDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void OverlayDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

void OverlayDialog::mousePressEvent(QMouseEvent* event)
{
    if (!card_->geometry().contains(event->position().toPoint()))
        dismiss();
}

void OverlayDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

OverlayDialog* MessageFollowupDialogs::eventSource(QWidget* context, const TimelineMessage& message,
    std::function<void()> onCopyId)
{
    auto* dialog = new OverlayDialog(context, u"Chi tiết sự kiện (Event Details)"_s, 0, {}, 460);
    dialog->setObjectName(u"event_source_dialog"_s);
    QWidget* card = dialog->card();
    const QStringList lines = FollowupRules::eventDetailLines(message);
    for (int i = 0; i < lines.size(); ++i) {
        QLabel* line = plainLabel(lines[i], card, 12, i == 0 ? 700 : 400);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        dialog->body()->addWidget(line);
    }
    dialog->body()->addWidget(plainLabel(u"Nội dung:"_s, card, 12, 700));
    auto* raw = new QPlainTextEdit(card);
    raw->setObjectName(u"event_source_body"_s);
    raw->setReadOnly(true);
    raw->setPlainText(message.body);
    QFont mono(u"monospace"_s);
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    raw->setFont(mono);
    const bool dark = WidgetTheme::isDark(context);
    raw->setStyleSheet(u"QPlainTextEdit { background: %1; border: none; border-radius: 8px; padding: 6px; }"_s.arg(
        dark ? u"#0F172A"_s : u"#F1F5F9"_s));
    raw->setFixedHeight(140);
    dialog->body()->addWidget(raw);
    dialog->addAction(u"Sao chép Event ID"_s, std::move(onCopyId));
    dialog->addAction(u"Đóng"_s, {});
    dialog->present();
    return dialog;
}

OverlayDialog* MessageFollowupDialogs::quickTemplate(QWidget* context, const TimelineMessage& message,
    std::function<void()> onSave)
{
    auto* dialog = new OverlayDialog(context, u"Tạo tin nhắn nhanh"_s);
    dialog->setObjectName(u"quick_template_dialog"_s);
    QWidget* card = dialog->card();
    dialog->body()->addWidget(plainLabel(u"Nội dung mẫu:"_s, card, 13, 600));
    QLabel* body = plainLabel(QString(), card, 13.5);
    body->setObjectName(u"quick_template_body"_s);
    body->setWordWrap(true);
    const bool dark = WidgetTheme::isDark(context);
    body->setStyleSheet(u"QLabel { background: %1; border-radius: 8px; padding: 8px; }"_s.arg(
        dark ? u"#0F172A"_s : u"#F1F5F9"_s));
    // At most three lines, cut with an ellipsis.
    const QFontMetrics metrics(body->font());
    const int width = 380 - 36 - 16;
    QStringList shown;
    QString rest = message.body;
    for (int line = 0; line < 3 && !rest.isEmpty(); ++line) {
        int take = 0;
        while (take < rest.size() && rest[take] != u'\n' && metrics.horizontalAdvance(rest.left(take + 1)) <= width)
            ++take;
        take = std::max(take, 1);
        QString part = rest.left(take);
        rest = rest.mid(take);
        if (rest.startsWith(u'\n'))
            rest = rest.mid(1);
        if (line == 2 && !rest.isEmpty())
            part = metrics.elidedText(part + rest.left(40), Qt::ElideRight, width);
        shown << part;
    }
    body->setText(shown.join(u'\n'));
    dialog->body()->addWidget(body);
    dialog->addAction(u"Hủy"_s, {});
    dialog->addAction(u"Lưu mẫu"_s, std::move(onSave), AppColors::primaryOf(WidgetTheme::of(context)).rgb());
    dialog->present();
    return dialog;
}

QWidget* MessageFollowupDialogs::selectableText(QWidget* context, const QString& text, std::function<void()> onCopyAll)
{
    if (text.isEmpty())
        return nullptr;
    const AppThemeData theme = WidgetTheme::of(context);
    auto* sheet = new DraggableSheet(context, {.initial = 0.6, .min = 0.3, .max = 0.9},
        theme.isDark() ? QColor(0x1E293B) : QColor(Qt::white));
    sheet->setObjectName(u"selectable_text_sheet"_s);
    auto* content = new QWidget(sheet->content());
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 4, 16, 16);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(content);
    icon->setPixmap(glyphIcon(kTextIcon, AppColors::primaryOf(theme), 20).pixmap(20, 20));
    head->addWidget(icon);
    head->addWidget(plainLabel(u"Chọn và sao chép văn bản"_s, content, 16, 700), 1);
    auto* copyAll = new QPushButton(u"Chép tất cả"_s, content);
    copyAll->setObjectName(u"selectable_text_copy_all"_s);
    copyAll->setFlat(true);
    copyAll->setStyleSheet(u"QPushButton { background: transparent; color: %1; border: none; padding: 6px 10px;"
                           " font-weight: 600; min-height: 0px; }"_s.arg(colorName(AppColors::primaryOf(theme))));
    copyAll->setCursor(Qt::PointingHandCursor);
    head->addWidget(copyAll);
    auto* close = new QToolButton(content);
    close->setAutoRaise(true);
    close->setIcon(glyphIcon(glyph::close, AppColors::textSecondary(theme), 20));
    head->addWidget(close);
    column->addLayout(head);
    QLabel* hint = plainLabel(u"Chạm giữ một từ và kéo thanh trượt để bôi đen đoạn văn bản cần sao chép."_s,
        content, 12);
    hint->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    column->addWidget(hint);
    auto* editor = new QPlainTextEdit(content);
    editor->setObjectName(u"selectable_text_body"_s);
    editor->setReadOnly(true);
    editor->setPlainText(text);
    editor->setFont(WidgetTheme::font(400, 15));
    editor->setFrameShape(QFrame::NoFrame);
    editor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    editor->setMaximumHeight(std::max(120, context->window()->height() / 2));
    column->addWidget(editor, 1);
    QObject::connect(close, &QToolButton::clicked, sheet, &DraggableSheet::dismiss);
    QObject::connect(copyAll, &QPushButton::clicked, sheet, [sheet, onCopyAll = std::move(onCopyAll)] {
        sheet->dismiss();
        if (onCopyAll)
            onCopyAll();
    });
    sheet->setContent(content);
    return sheet;
}

OverlayDialog* MessageFollowupDialogs::reminder(QWidget* context, const QDateTime& openedAt,
    std::function<void(ReminderPreset::Kind)> onPreset, std::function<void()> onCustom)
{
    auto* dialog = new OverlayDialog(context, u"Đặt nhắc hẹn tin nhắn"_s, kAlarm);
    dialog->setObjectName(u"reminder_dialog"_s);
    QWidget* card = dialog->card();
    const AppThemeData theme = WidgetTheme::of(context);
    const auto row = [&](const QString& label, char16_t glyph, std::function<void()> action, const QString& name) {
        auto* button = new QPushButton(label, card);
        button->setObjectName(name);
        button->setIcon(glyphIcon(glyph, AppColors::primaryOf(theme), 20));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(u"QPushButton { text-align: left; padding: 8px 8px; font-size: 14px; border: none;"
                              " background: transparent; color: %2; min-height: 0px; font-weight: 500; }"
                              "QPushButton:hover { background: %1; border-radius: 8px; }"_s.arg(
                                  theme.isDark() ? u"#334155"_s : u"#F1F5F9"_s, colorName(AppColors::textPrimary(theme))));
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, action = std::move(action)] {
            dialog->dismiss();
            action();
        });
        dialog->body()->addWidget(button);
    };
    for (const ReminderPreset& preset : FollowupRules::reminderPresets(openedAt)) {
        char16_t glyph = kTimer;
        if (preset.kind == ReminderPreset::Kind::in1Hour)
            glyph = kSchedule;
        else if (preset.kind == ReminderPreset::Kind::thisEvening)
            glyph = kSunset;
        else if (preset.kind == ReminderPreset::Kind::tomorrowMorning)
            glyph = kSunny;
        const ReminderPreset::Kind kind = preset.kind;
        row(preset.label, glyph, [onPreset, kind] { onPreset(kind); },
            u"reminder_preset_"_s + QString::number(int(kind)));
    }
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: %1;"_s.arg(theme.isDark() ? u"#334155"_s : u"#E2E8F0"_s));
    dialog->body()->addWidget(divider);
    row(u"Chọn ngày giờ khác…"_s, kCalendar, std::move(onCustom), u"reminder_custom"_s);
    dialog->addAction(u"Đóng"_s, {});
    dialog->present();
    return dialog;
}

OverlayDialog* MessageFollowupDialogs::pickDate(QWidget* context, const QDate& initial, const QDate& first,
    const QDate& last, std::function<void(QDate)> onPicked)
{
    auto* dialog = new OverlayDialog(context, u"Chọn ngày"_s, kCalendar, {}, 360);
    dialog->setObjectName(u"reminder_date_picker"_s);
    auto* calendar = new QCalendarWidget(dialog->card());
    calendar->setObjectName(u"reminder_calendar"_s);
    calendar->setMinimumDate(first);
    calendar->setMaximumDate(last);
    calendar->setSelectedDate(initial);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Month and day names in the app's language; the month and year stay readable on the blue navigation bar.
    calendar->setLocale(QLocale(QLocale::Vietnamese, QLocale::Vietnam));
    calendar->setStyleSheet(u"#qt_calendar_navigationbar QToolButton { color: white; }"_s);
    dialog->body()->addWidget(calendar);
    dialog->addAction(u"Hủy"_s, {});
    dialog->addAction(u"Chọn"_s, [calendar, onPicked = std::move(onPicked)] { onPicked(calendar->selectedDate()); },
        AppColors::primaryOf(WidgetTheme::of(context)).rgb());
    dialog->present();
    return dialog;
}

OverlayDialog* MessageFollowupDialogs::pickTime(QWidget* context, const QTime& initial,
    std::function<void(QTime)> onPicked)
{
    auto* dialog = new OverlayDialog(context, u"Chọn giờ"_s, kSchedule, {}, 300);
    dialog->setObjectName(u"reminder_time_picker"_s);
    auto* edit = new QTimeEdit(initial, dialog->card());
    edit->setObjectName(u"reminder_time"_s);
    edit->setDisplayFormat(u"HH:mm"_s);
    edit->setFont(WidgetTheme::font(600, 22));
    edit->setAlignment(Qt::AlignCenter);
    dialog->body()->addWidget(edit);
    dialog->addAction(u"Hủy"_s, {});
    dialog->addAction(u"Chọn"_s, [edit, onPicked = std::move(onPicked)] { onPicked(edit->time()); },
        AppColors::primaryOf(WidgetTheme::of(context)).rgb());
    dialog->present();
    return dialog;
}

OverlayDialog* MessageFollowupDialogs::forward(QWidget* context, std::vector<RoomInfo> rooms,
    std::function<void(RoomInfo)> onSend)
{
    auto* dialog = new OverlayDialog(context, u"Chuyển tiếp tin nhắn"_s, 0, {}, 400);
    dialog->setObjectName(u"forward_dialog"_s);
    QWidget* card = dialog->card();
    auto* search = new QLineEdit(card);
    search->setObjectName(u"forward_search"_s);
    search->setPlaceholderText(u"Tìm kiếm cuộc trò chuyện..."_s);
    search->addAction(glyphIcon(glyph::search, AppColors::textSecondary(WidgetTheme::of(context)), 18),
        QLineEdit::LeadingPosition);
    dialog->body()->addWidget(search);
    auto* model = new ForwardRoomsModel(std::move(rooms), dialog);
    auto* avatars = new ListAvatarPainter(dialog);
    auto* delegate = new ForwardRoomDelegate(*model, *avatars, dialog);
    QListView* list = createPaintedList(*model, delegate, *avatars, card);
    list->setObjectName(u"forward_rooms"_s);
    list->setFixedHeight(420 - 150);
    dialog->body()->addWidget(list);
    QLabel* empty = plainLabel(u"Không tìm thấy cuộc trò chuyện nào"_s, card, 13.5);
    empty->setObjectName(u"forward_empty"_s);
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(u"color: #94A3B8;"_s);
    empty->setFixedHeight(list->height());
    empty->hide();
    dialog->body()->addWidget(empty);
    const auto refresh = [model, list, empty] {
        const bool none = model->rowCount() == 0;
        list->setVisible(!none);
        empty->setVisible(none);
    };
    refresh();
    QObject::connect(search, &QLineEdit::textChanged, dialog, [model, refresh](const QString& text) {
        model->setQuery(text);
        refresh();
    });
    auto* clicks = new SendClickFilter(list, [dialog, model, onSend](int row) {
        const RoomInfo room = model->room(row);
        dialog->dismiss();
        onSend(room);
    });
    list->viewport()->installEventFilter(clicks);
    dialog->addAction(u"Đóng"_s, {});
    dialog->present();
    search->setFocus();
    return dialog;
}

OverlayDialog* MessageFollowupDialogs::confirmRecall(QWidget* context, bool own, std::function<void()> onConfirm)
{
    auto* dialog = new OverlayDialog(context, own ? u"Thu hồi tin nhắn?"_s : u"Thu hồi tin nhắn (Admin)?"_s, kUndo,
        QColor(kRed), 380, 16);
    dialog->setObjectName(u"recall_dialog"_s);
    QLabel* text = plainLabel(own ? u"Tin nhắn này sẽ được thu hồi đối với tất cả thành viên trong cuộc trò chuyện."_s
                                  : u"Với quyền Quản trị viên, bạn sẽ thu hồi tin nhắn này đối với mọi người."_s,
        dialog->card(), 13.5);
    dialog->body()->addWidget(text);
    dialog->addAction(u"Hủy"_s, {});
    dialog->addAction(u"Thu hồi"_s, std::move(onConfirm), kRed);
    dialog->present();
    return dialog;
}

OverlayDialog* MessageFollowupDialogs::confirmReport(QWidget* context, std::function<void()> onConfirm)
{
    auto* dialog = new OverlayDialog(context, u"Báo cáo tin nhắn vi phạm"_s, kFlag, QColor(kRed));
    dialog->setObjectName(u"report_dialog"_s);
    dialog->body()->addWidget(plainLabel(
        u"Bạn có chắc chắn muốn gửi báo cáo nội dung tin nhắn này tới Quản trị viên?"_s, dialog->card(), 13.5));
    dialog->addAction(u"Hủy"_s, {});
    dialog->addAction(u"Báo cáo"_s, std::move(onConfirm), kRed);
    dialog->present();
    return dialog;
}

} // namespace zv
