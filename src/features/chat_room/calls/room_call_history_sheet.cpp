#include "features/chat_room/calls/room_call_history_sheet.h"

#include "core/theme/app_colors.h"
#include "features/chat_media/media_ai_sheet_parts.h"
#include "features/chat_room/ai_tools/ai_tools_glyphs.h"
#include "features/chat_room/ai_tools/room_ai_views.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString outcomeText(CallHistoryOutcome outcome)
{
    switch (outcome) {
    case CallHistoryOutcome::ended:
        return u"Đã kết thúc"_s;
    case CallHistoryOutcome::missed:
        return u"Cuộc gọi nhỡ"_s;
    case CallHistoryOutcome::rejected:
        return u"Bị từ chối"_s;
    case CallHistoryOutcome::canceled:
        return u"Đã hủy"_s;
    case CallHistoryOutcome::interrupted:
        return u"Bị gián đoạn"_s;
    case CallHistoryOutcome::unanswered:
        return u"Không trả lời"_s;
    case CallHistoryOutcome::unknown:
        break;
    }
    return {};
}

} // namespace

QString RoomCallHistorySheet::recordLine(const ProjectedCallHistory& record)
{
    QString line = record.isVideo.value_or(false) ? u"Cuộc gọi video"_s : u"Cuộc gọi thoại"_s;
    if (record.direction == CallHistoryDirection::outgoing)
        line += u" đi"_s;
    else if (record.direction == CallHistoryDirection::incoming)
        line += u" đến"_s;
    const QString outcome = outcomeText(record.outcome);
    if (!outcome.isEmpty())
        line += u" · "_s + outcome;
    if (record.startedAt.isValid())
        line += u" · "_s + record.startedAt.toLocalTime().toString(u"HH:mm dd/MM/yyyy"_s);
    return line;
}

RoomCallHistorySheet* RoomCallHistorySheet::show(QWidget* page, Actions actions)
{
    auto* sheet = new DraggableSheet(page, DraggableSheetSize{0.7, 0.3, 0.9}, AppColors::surface(WidgetTheme::of(page)));
    sheet->setObjectName(u"room_call_history_sheet"_s);
    auto* content = new RoomCallHistorySheet(sheet, std::move(actions));
    sheet->setContent(content);
    return content;
}

RoomCallHistorySheet::RoomCallHistorySheet(DraggableSheet* sheet, Actions actions)
    : QWidget(sheet->content())
    , sheet_(sheet)
    , actions_(std::move(actions))
{
    setObjectName(u"room_call_history_content"_s);
    const AppThemeData theme = WidgetTheme::of(sheet);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 16);
    column->setSpacing(8);
    column->addWidget(roomaiview::titleRow(this, aiglyph::history, u"Lịch sử cuộc gọi"_s, u"call_history_title"_s));
    column->addWidget(roomaiview::plainLabel(u"Chỉ gồm sự kiện Matrix đã tải của phòng này; lịch sử có thể chưa đầy đủ."_s, this,
        WidgetTheme::font(QFont::Normal, 12.5), AppColors::textSecondary(theme)));

    list_ = new QListWidget(this);
    list_->setObjectName(u"call_history_list"_s);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    list_->setIconSize(QSize(22, 22));
    list_->setSpacing(2);
    QPalette listPalette = list_->palette();
    listPalette.setColor(QPalette::Base, AppColors::surface(theme));
    listPalette.setColor(QPalette::Text, AppColors::textPrimary(theme));
    list_->setPalette(listPalette);
    column->addWidget(list_, 1);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = list_->row(item);
        if (row < 0 || row >= int(records_.size()) || !actions_.callAgain)
            return;
        const ProjectedCallHistory record = records_[std::size_t(row)];
        actions_.callAgain(record);
    });

    empty_ = roomaiview::plainLabel(u"Chưa có cuộc gọi trong phần đã tải"_s, this, WidgetTheme::font(QFont::Medium, 14),
        AppColors::textSecondary(theme));
    empty_->setObjectName(u"call_history_empty"_s);
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(empty_, 1);

    failure_ = roomaiview::plainLabel(u"Không tải được tin cũ hơn. Vui lòng thử lại."_s, this, WidgetTheme::font(QFont::Normal, 13),
        QColor(theme.isDark() ? 0xFCA5A5 : 0xDC2626));
    failure_->setObjectName(u"call_history_failure"_s);
    failure_->setAlignment(Qt::AlignCenter);
    column->addWidget(failure_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    loadOlder_ = mediaAiButton(this, u"Tải tin cũ hơn"_s, u"call_history_load_older"_s, MediaAiButtonKind::outlined);
    retry_ = mediaAiButton(this, u"Thử lại"_s, u"call_history_retry"_s, MediaAiButtonKind::outlined);
    buttons->addWidget(loadOlder_);
    buttons->addWidget(retry_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(loadOlder_, &QPushButton::clicked, this, [this] { loadOlder(); });
    connect(retry_, &QPushButton::clicked, this, [this] { loadOlder(); });
    setRecords({}, false);
}

void RoomCallHistorySheet::setRecords(std::vector<ProjectedCallHistory> records, bool hasMore)
{
    records_ = std::move(records);
    hasMore_ = hasMore;
    list_->clear();
    const QColor primary = AppColors::primaryOf(WidgetTheme::of(this));
    for (const ProjectedCallHistory& record : records_) {
        auto* item = new QListWidgetItem(glyphIcon(record.isVideo.value_or(false) ? aiglyph::videocam : aiglyph::call,
            record.outcome == CallHistoryOutcome::missed ? QColor(0xDC, 0x26, 0x26) : primary, 22), recordLine(record));
        item->setSizeHint(QSize(0, 44));
        list_->addItem(item);
    }
    list_->setVisible(!records_.empty());
    empty_->setVisible(records_.empty());
    updateFooter();
}

void RoomCallHistorySheet::updateFooter()
{
    loadOlder_->setVisible(hasMore_ && !failed_);
    loadOlder_->setEnabled(!loading_);
    loadOlder_->setText(loading_ ? u"Đang tải…"_s : u"Tải tin cũ hơn"_s);
    failure_->setVisible(failed_);
    retry_->setVisible(failed_);
    retry_->setEnabled(!loading_);
}

QCoro::Task<void> RoomCallHistorySheet::loadOlder()
{
    if (loading_ || !actions_.loadOlder)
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
    loading_ = false;
    failed_ = failed;
    updateFooter();
}

} // namespace zv
