#pragma once

#include "core/matrix/rooms/room_info.h"
#include "shared/widgets/room_info_list_model.h"

#include <QCoro/QCoroTask>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace zv {

class ListAvatarPainter;
class MatrixRoomService;
class ThemeChangeWatcher;

// The rooms the picker offers out of the room list: the joined ones that are no space, in the list's order.
std::vector<RoomInfo> aiRoomPickerCandidates(const std::vector<RoomInfo>& rooms);
// The candidates whose name, folded (lower case, Vietnamese accents and đ dropped), holds the trimmed query folded
// the same way; all of them for a blank query. The order stays.
std::vector<RoomInfo> filterAIRoomPickerRooms(const std::vector<RoomInfo>& candidates, const QString& query);

// One room: the avatar (40 px, the name's initials without a picture), the name on one line cut with an
// ellipsis (plain text) and, for an encrypted room, a 16 px lock at the end.
class AIRoomPickerDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 60;
    static constexpr int kLock = 16;

    explicit AIRoomPickerDelegate(ListAvatarPainter* avatars, QObject* parent = nullptr);

    // Where the lock of a row in `rect` is drawn.
    static QRectF lockRect(const QRect& rect);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ListAvatarPainter* avatars_;
};

// The picker's content: the caller's title (bold, 16), a search field and the matching rooms, or "Không có cuộc trò
// chuyện phù hợp" when none matches. A tap on a room says which one. The rooms are the ones it was given; it does
// not follow later changes.
class AIRoomPicker : public QWidget
{
    Q_OBJECT

public:
    AIRoomPicker(const QString& title, std::vector<RoomInfo> candidates, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLineEdit* searchField() const { return search_; }
    QListView* listView() const { return list_; }
    RoomInfoListModel* model() const { return model_; }
    // Whether "Không có cuộc trò chuyện phù hợp" shows in place of the list.
    bool showsEmptyNotice() const;
    // The names listed now, in order.
    QStringList shownNames() const;

signals:
    void chosen(const zv::RoomInfo& room);

private:
    void setQuery(const QString& text);
    void applyTheme();

    std::vector<RoomInfo> candidates_;
    QString query_;
    QLabel* title_ = nullptr;
    QLineEdit* search_ = nullptr;
    QAction* searchIcon_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* empty_ = nullptr;
    QListView* list_ = nullptr;
    RoomInfoListModel* model_ = nullptr;
    ListAvatarPainter* avatars_ = nullptr;
    ThemeChangeWatcher* theme_ = nullptr;
};

// Asks the user for one chat room that an AI result should go to: a modal sheet over the window of `context`
// (the theme's surface colour, top corners rounded by 20) that opens at 70 % of the window's height and drags up
// to 95 %, titled `title`, listing the joined rooms of `rooms` (none without a room service) as the sheet opens.
// The tapped room, or none when the sheet was dismissed (or its window went). It chooses only.
QCoro::Task<std::optional<RoomInfo>> showAIRoomPicker(QWidget* context, MatrixRoomService* rooms, QString title);

} // namespace zv
