#pragma once

#include "core/matrix/rooms/room_read_state.h"
#include "core/matrix/rooms/timeline_message.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QListView;

namespace zv {

class DraggableSheet;
class ListAvatarPainter;
class ReadReceiptsSource;

// The readers of one message as list rows, in the order given.
class ReadReceiptsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        UserIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        AvatarUrlRole,
        // The reader's label (readReceiptTimeLabel) at the time of the last update.
        TimeLabelRole,
        // The id line under the name; empty when the row shows none.
        IdLineRole,
    };

    explicit ReadReceiptsModel(QObject* parent = nullptr);

    // Rows that keep their readers in the same order only change; any other list replaces them.
    void setReaders(QList<ReadReceiptInfo> readers, const QDateTime& messageTime, const QDateTime& now);
    const QList<ReadReceiptInfo>& readers() const { return readers_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<ReadReceiptInfo> readers_;
    QStringList labels_;
};

// Paints a reader: the avatar (42 px), the name and the id line, the time label and a green double check
// with "Đã xem". Every text is drawn as plain text.
class ReadReceiptRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 64;

    ReadReceiptRowDelegate(ListAvatarPainter& avatars, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ListAvatarPainter& avatars_;
};

// "Who has read this message, and when": a draggable bottom sheet with the count, the send time, a preview of
// the message and its readers, rebuilt from the source whenever receipts of the room or anyone's public-receipt
// setting change. It keeps nothing between rebuilds. While the screen that opened it is gone, or the source's
// room object is no longer the one of the opening (another account), it shows nobody.
//
// The caller refuses messages still being sent before opening it.
class ReadReceiptsSheet : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString roomId;
        TimelineMessage message;
        // A tap on a reader; without one, the shared mention actions open the user's profile.
        std::function<void(const ReadReceiptInfo&)> onOpenReader = {};
    };

    // Opens the sheet over the window of `screen`.
    static ReadReceiptsSheet* show(QWidget* screen, ReadReceiptsSource& source, Options options);

    DraggableSheet* sheet() const { return sheet_; }
    QString titleText() const;
    QString sentText() const;
    QString previewText() const;
    bool showsEmptyState() const;
    QListView* readersView() const { return list_; }
    ReadReceiptsModel* model() const { return model_; }

private:
    ReadReceiptsSheet(QWidget* screen, ReadReceiptsSource& source, Options options, DraggableSheet* sheet);

    QList<ReadReceiptInfo> currentReaders() const;
    void scheduleRefresh();
    void refresh();
    void buildUi();
    void applyColors();
    void openReader(const QModelIndex& index);

    QPointer<QWidget> screen_;
    QPointer<ReadReceiptsSource> source_;
    Options options_;
    std::shared_ptr<const void> roomHandle_;
    DraggableSheet* sheet_;
    bool refreshPending_ = false;

    QLabel* title_ = nullptr;
    QLabel* sent_ = nullptr;
    QWidget* preview_ = nullptr;
    QLabel* note_ = nullptr;
    QWidget* empty_ = nullptr;
    QListView* list_ = nullptr;
    ReadReceiptsModel* model_ = nullptr;
    ListAvatarPainter* avatars_ = nullptr;
};

} // namespace zv
