#include "features/calls/room_call_history_sheet.h"

#include "core/theme/app_colors.h"
#include "features/calls/call_history_card.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/widget_theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kRowHeight = int(CallHistoryCard::kHeight) + 8;

ProjectedCallHistory callOf(const QModelIndex& index)
{
    return index.data(Qt::UserRole).value<ProjectedCallHistory>();
}

class CallHistoryDelegate : public QStyledItemDelegate
{
public:
    explicit CallHistoryDelegate(CallHistoryListView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRectF box = QRectF(option.rect).adjusted(2, 4, -2, -4);
        // The window's theme: the list's own transparent style would read as a dark palette.
        CallHistoryCard::paint(*painter, box, callOf(index), WidgetTheme::of(view_->window()), view_->offersCallBack());
    }

private:
    CallHistoryListView* view_;
};

} // namespace

void CallHistoryListModel::setCalls(std::vector<ProjectedCallHistory> calls)
{
    if (calls == calls_)
        return;
    beginResetModel();
    calls_ = std::move(calls);
    endResetModel();
}

int CallHistoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(calls_.size());
}

QVariant CallHistoryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(calls_.size()))
        return {};
    const ProjectedCallHistory& call = calls_[std::size_t(index.row())];
    switch (role) {
    case Qt::UserRole:
        return QVariant::fromValue(call);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return CallHistoryCard::accessibleText(call);
    default:
        return {};
    }
}

CallHistoryListView::CallHistoryListView(QWidget* parent)
    : QListView(parent), model_(new CallHistoryListModel(this))
{
    setModel(model_);
    setItemDelegate(new CallHistoryDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QListView { background: transparent; }"_s);
}

void CallHistoryListView::setCallBack(std::function<void(const ProjectedCallHistory&)> onCallBack)
{
    onCallBack_ = std::move(onCallBack);
    viewport()->update();
}

QRect CallHistoryListView::callBackRect(int row) const
{
    const QModelIndex index = model_->index(row, 0);
    if (!index.isValid())
        return {};
    const ProjectedCallHistory call = callOf(index);
    if (!CallHistoryCard::showsCallBack(call, offersCallBack()))
        return {};
    const QRectF box = QRectF(visualRect(index)).adjusted(2, 4, -2, -4);
    return CallHistoryCard::callBackRect(call, box).toAlignedRect();
}

void CallHistoryListView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !onCallBack_)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || !callBackRect(index.row()).contains(event->position().toPoint()))
        return;
    const ProjectedCallHistory call = callOf(index);
    // Copied: the action may close the list.
    const auto action = onCallBack_;
    action(call);
}

RoomCallHistorySheet* RoomCallHistorySheet::show(QWidget* page, Actions actions)
{
    auto* sheet = new DraggableSheet(page, DraggableSheetSize{0.7, 0.3, 0.9}, AppColors::surface(WidgetTheme::of(page)));
    sheet->setObjectName(u"room_call_history_sheet"_s);
    auto* content = new RoomCallHistorySheet(std::move(actions), sheet->content(), sheet);
    sheet->setContent(content);
    return content;
}

RoomCallHistorySheet::RoomCallHistorySheet(Actions actions, QWidget* parent, DraggableSheet* sheet)
    : QWidget(parent), sheet_(sheet), actions_(std::move(actions))
{
    setObjectName(u"room_call_history_content"_s);
    const AppThemeData theme = WidgetTheme::of(parent ? parent : this);
    const auto label = [this](const QString& text, const QFont& font, const QColor& color, const QString& name) {
        auto* made = new QLabel(text, this);
        made->setObjectName(name);
        made->setTextFormat(Qt::PlainText);
        made->setWordWrap(true);
        made->setFont(font);
        made->setStyleSheet(u"color: %1;"_s.arg(color.name()));
        return made;
    };
    const auto textButton = [this, &theme](const QString& text, const QString& name) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(WidgetTheme::font(QFont::DemiBold, 14));
        button->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 6px 12px; }"
                              u"QPushButton:disabled { color: %2; }"_s.arg(AppColors::primaryOf(theme).name(),
                                                                          AppColors::textSecondary(theme).name()));
        return button;
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 16);
    column->setSpacing(8);
    column->addWidget(label(u"Lịch sử cuộc gọi"_s, WidgetTheme::font(QFont::DemiBold, 22), AppColors::textPrimary(theme),
                            u"call_history_title"_s));
    column->addWidget(label(u"Chỉ gồm sự kiện Matrix đã tải của phòng này; lịch sử có thể chưa đầy đủ."_s,
                            WidgetTheme::font(QFont::Normal, 13), AppColors::textSecondary(theme), u"call_history_note"_s));
    empty_ = label(u"Chưa có cuộc gọi trong phần đã tải"_s, WidgetTheme::font(QFont::Medium, 14),
                   AppColors::textSecondary(theme), u"call_history_empty"_s);
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(empty_);

    list_ = new CallHistoryListView(this);
    list_->setObjectName(u"call_history_list"_s);
    QPointer<RoomCallHistorySheet> self(this);
    list_->setCallBack([self](const ProjectedCallHistory& call) {
        if (self && self->actions_.callAgain)
            self->actions_.callAgain(call);
    });
    column->addWidget(list_, 1);

    failure_ = label(u"Không tải được tin cũ hơn. Vui lòng thử lại."_s, WidgetTheme::font(QFont::Normal, 13),
                     theme.isDark() ? QColor(0xFC, 0xA5, 0xA5) : QColor(0xDC, 0x26, 0x26), u"call_history_failure"_s);
    failure_->setAlignment(Qt::AlignCenter);
    column->addWidget(failure_);
    loadOlder_ = textButton(u"Tải tin cũ hơn"_s, u"call_history_load_older"_s);
    retry_ = textButton(u"Thử lại"_s, u"call_history_retry"_s);
    column->addWidget(loadOlder_, 0, Qt::AlignHCenter);
    column->addWidget(retry_, 0, Qt::AlignHCenter);
    connect(loadOlder_, &QPushButton::clicked, this, [this] { loadOlder(); });
    connect(retry_, &QPushButton::clicked, this, [this] { loadOlder(); });
    setRecords({}, false);
}

void RoomCallHistorySheet::setRecords(std::vector<ProjectedCallHistory> records, bool hasMore)
{
    const bool empty = records.empty();
    list_->callModel()->setCalls(std::move(records));
    hasMore_ = hasMore;
    list_->setVisible(!empty);
    empty_->setVisible(empty);
    updateFooter();
}

void RoomCallHistorySheet::updateFooter()
{
    const QString busy = u"Đang tải…"_s;
    failure_->setVisible(failed_);
    retry_->setVisible(failed_);
    retry_->setEnabled(!loading_);
    retry_->setText(loading_ ? busy : u"Thử lại"_s);
    loadOlder_->setVisible(!failed_ && hasMore_);
    loadOlder_->setEnabled(!loading_);
    loadOlder_->setText(loading_ ? busy : u"Tải tin cũ hơn"_s);
}

QCoro::Task<void> RoomCallHistorySheet::loadOlder()
{
    if (loading_ || !hasMore_ || !actions_.loadOlder)
        co_return;
    QPointer<RoomCallHistorySheet> self(this);
    loading_ = true;
    failed_ = false;
    updateFooter();
    bool failed = false;
    try {
        co_await actions_.loadOlder();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    failed_ = failed;
    loading_ = false;
    updateFooter();
}

} // namespace zv
