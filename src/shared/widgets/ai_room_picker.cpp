#include "shared/widgets/ai_room_picker.h"

#include "core/matrix/room_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/utils/vietnamese_text.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QAction>
#include <QFuture>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv {

std::vector<RoomInfo> aiRoomPickerCandidates(const std::vector<RoomInfo>& rooms)
{
    std::vector<RoomInfo> candidates;
    for (const RoomInfo& room : rooms) {
        if (!room.isSpace && room.membership == matrix::Membership::Join)
            candidates.push_back(room);
    }
    return candidates;
}

std::vector<RoomInfo> filterAIRoomPickerRooms(const std::vector<RoomInfo>& candidates, const QString& query)
{
    const QString folded = VietnameseText::fold(query.trimmed());
    if (folded.isEmpty())
        return candidates;
    std::vector<RoomInfo> shown;
    for (const RoomInfo& room : candidates) {
        if (VietnameseText::fold(room.name).contains(folded))
            shown.push_back(room);
    }
    return shown;
}

// -- the delegate --

AIRoomPickerDelegate::AIRoomPickerDelegate(ListAvatarPainter* avatars, QObject* parent)
    : QStyledItemDelegate(parent), avatars_(avatars)
{
}

QSize AIRoomPickerDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), kRowHeight);
}

QRectF AIRoomPickerDelegate::lockRect(const QRect& rect)
{
    return QRectF(rect.right() + 1 - 16 - kLock, rect.center().y() + 0.5 - kLock / 2.0, kLock, kLock);
}

void AIRoomPickerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    qreal nameEnd = option.rect.right() + 1 - 16;
    if (index.data(RoomInfoListModel::EncryptedRole).toBool()) {
        const QRectF lock = lockRect(option.rect);
        drawIconGlyph(*painter, lock, glyph::lock, AppColors::textSecondary(WidgetTheme::of(option.widget)), kLock);
        nameEnd = lock.left() - 10;
    }
    paintRoomRow(*painter, option, index, avatars_, nameEnd);
    painter->restore();
}

// -- the content --

AIRoomPicker::AIRoomPicker(const QString& title, std::vector<RoomInfo> candidates, QWidget* parent)
    : QWidget(parent), candidates_(std::move(candidates))
{
    setObjectName(u"ai_room_picker"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 8);
    column->setSpacing(12);

    title_ = new QLabel(title, this);
    title_->setObjectName(u"ai_room_picker_title"_s);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(WidgetTheme::font(700, 16));
    title_->setContentsMargins(16, 0, 16, 0);
    column->addWidget(title_);

    search_ = new QLineEdit(this);
    search_->setObjectName(u"ai_room_picker_search"_s);
    search_->setPlaceholderText(u"Tìm cuộc trò chuyện..."_s);
    search_->setMinimumHeight(38);
    searchIcon_ = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::textChanged, this, &AIRoomPicker::setQuery);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    stack_ = new QStackedWidget(this);
    model_ = new RoomInfoListModel(this);
    avatars_ = new ListAvatarPainter(this);
    list_ = createPaintedList(*model_, new AIRoomPickerDelegate(avatars_), *avatars_, stack_);
    list_->setObjectName(u"ai_room_picker_list"_s);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < model_->rowCount())
            emit chosen(model_->roomAt(index.row()));
    });
    stack_->addWidget(list_);
    empty_ = new QLabel(u"Không có cuộc trò chuyện phù hợp"_s, stack_);
    empty_->setObjectName(u"ai_room_picker_empty"_s);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(WidgetTheme::font(400, 14));
    stack_->addWidget(empty_);
    column->addWidget(stack_, 1);

    theme_ = new ThemeChangeWatcher(this, [this] { applyTheme(); });
    applyTheme();
    setQuery(QString());
}

bool AIRoomPicker::showsEmptyNotice() const
{
    return stack_->currentWidget() == empty_;
}

QStringList AIRoomPicker::shownNames() const
{
    QStringList names;
    for (int row = 0; row < model_->rowCount(); ++row)
        names.append(model_->roomAt(row).name);
    return names;
}

void AIRoomPicker::setQuery(const QString& text)
{
    query_ = text.trimmed();
    std::vector<RoomInfo> shown = filterAIRoomPickerRooms(candidates_, query_);
    const bool none = shown.empty();
    model_->setRooms(std::move(shown));
    stack_->setCurrentWidget(none ? static_cast<QWidget*>(empty_) : list_);
}

void AIRoomPicker::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    title_->setStyleSheet(u"color: %1;"_s.arg(text.name()));
    empty_->setStyleSheet(u"color: %1;"_s.arg(muted.name()));
    searchIcon_->setIcon(glyphIcon(glyph::search, muted, 20));
    search_->setStyleSheet(u"QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                           u" padding: 0 8px; font-size: 14px; }"
                           u" QLineEdit:focus { border: 1px solid %4; }"_s
                               .arg(AppColors::background(theme).name(), text.name(), AppColors::border(theme).name(),
                                    AppColors::primaryOf(theme).name()));
    for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
        if (auto* sheet = qobject_cast<DraggableSheet*>(above)) {
            sheet->setPanelColor(AppColors::surface(theme));
            break;
        }
    }
    list_->viewport()->update();
    theme_->markApplied();
}

// -- the sheet --

QCoro::Task<std::optional<RoomInfo>> showAIRoomPicker(QWidget* context, MatrixRoomService* rooms, QString title)
{
    if (!context)
        co_return std::nullopt;
    std::vector<RoomInfo> candidates;
    if (rooms)
        candidates = aiRoomPickerCandidates(rooms->getRooms());
    auto* sheet = new DraggableSheet(context, DraggableSheetSize{0.7, 0.7, 0.95},
                                     AppColors::surface(WidgetTheme::of(context)));
    sheet->setObjectName(u"ai_room_picker_sheet"_s);
    auto* picker = new AIRoomPicker(title, std::move(candidates), sheet->content());
    sheet->setContent(picker);
    picker->searchField()->setFocus(Qt::PopupFocusReason);

    // Ends on the sheet's close, or with the sheet itself when its window goes first.
    auto choice = std::make_shared<std::optional<RoomInfo>>();
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    const auto end = [ended] {
        if (!ended->future().isFinished())
            ended->finish();
    };
    QObject::connect(picker, &AIRoomPicker::chosen, sheet, [choice, sheet = QPointer<DraggableSheet>(sheet)](
                                                               const RoomInfo& room) {
        *choice = room;
        if (sheet)
            sheet->dismiss();
    });
    QObject::connect(sheet, &DraggableSheet::closed, sheet, end);
    QObject::connect(sheet, &QObject::destroyed, end);
    QFuture<void> finished = ended->future();
    co_await finished;
    co_return *choice;
}

} // namespace zv
