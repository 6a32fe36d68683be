#pragma once

#include "features/chat_room/contact_card/contact_card.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QListView;

namespace zv {

class DraggableSheet;
class ListAvatarPainter;

// The candidates of the contact sheet that match the search, in the candidates' order. Each candidate's name and
// id are folded (lower case, no accents) once, so a keystroke over tens of thousands of candidates costs plain
// substring tests, and a query that grew searches only the last matches. Folding waits until the sheet has shown
// its first rows: it runs in slices from the event loop, and the first query folds whatever is left.
class ContactListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit ContactListModel(std::vector<ContactCardEntry> contacts, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Keeps the candidates that match the trimmed query (ContactCards::matches).
    void setQuery(const QString& query);
    const QString& query() const { return query_; }
    int totalCount() const { return int(contacts_.size()); }
    const ContactCardEntry& entryAt(int row) const { return contacts_[shown_[size_t(row)]]; }
    // How many candidates are folded so far (all of them once a query was set or the slices ran).
    size_t foldedCount() const { return folded_.size(); }

    // Candidates folded per slice of the event loop.
    static constexpr size_t kFoldSlice = 4096;

private:
    // Folds the candidates up to `end` (at most all of them) that are not folded yet.
    void foldUpTo(size_t end);
    void foldSlice();

    std::vector<ContactCardEntry> contacts_;
    // Each candidate's folded name and id, joined by a separator no query holds.
    std::vector<QString> folded_;
    std::vector<size_t> shown_;
    QString query_;
    QString foldedQuery_;
};

// One painted candidate row: avatar, bold name (with the "Trong phòng" badge for members of the room), the id
// under it, and the insert and send buttons at the end. A click on a button or on the row is reported.
class ContactRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 60;
    static constexpr int kAvatar = 36;
    static constexpr int kButton = 36;

    enum class Target
    {
        row,
        insert,
        send,
    };

    ContactRowDelegate(const ContactListModel& model, ListAvatarPainter& avatars, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // Where a point of a row of `rect` lands.
    static Target targetAt(const QRect& rect, const QPoint& point);
    static QRect insertButtonRect(const QRect& rect);
    static QRect sendButtonRect(const QRect& rect);

signals:
    void chosen(int row, bool sendNow);

private:
    const ContactListModel& model_;
    ListAvatarPainter& avatars_;
};

// The contact sheet: a header with the number of candidates, a search field and the matching candidates. Choosing
// a candidate closes the sheet first, then hands it over with whether to send it now or insert it into the
// composer. The list is a snapshot taken when the sheet opens.
class SendContactSheet final : public QWidget
{
    Q_OBJECT

public:
    // More candidates than this give the search field the keyboard focus on opening.
    static constexpr int kFocusSearchAbove = 5;

    using OnSelected = std::function<void(const ContactCardEntry& entry, bool sendNow)>;

    // Opens over the window of `page`.
    static SendContactSheet* show(QWidget* page, std::vector<ContactCardEntry> contacts, OnSelected onSelected);

    DraggableSheet* sheet() const { return sheet_; }
    QLineEdit* searchField() const { return search_; }
    QListView* listView() const { return list_; }
    ContactListModel* model() const { return model_; }
    QLabel* emptyLabel() const { return empty_; }
    QLabel* countLabel() const { return count_; }
    // Shown while the query is not empty.
    QAction* clearAction() const { return clear_; }
    // Chooses the row as its buttons do.
    void choose(int row, bool sendNow);

    // The text shown where no candidate matches.
    static QString emptyText(const QString& query);

private:
    SendContactSheet(DraggableSheet* sheet, std::vector<ContactCardEntry> contacts, OnSelected onSelected);
    void applyColors();
    void updateEmpty();

    DraggableSheet* sheet_;
    OnSelected onSelected_;
    ContactListModel* model_ = nullptr;
    ListAvatarPainter* avatars_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* count_ = nullptr;
    QLineEdit* search_ = nullptr;
    QAction* clear_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* empty_ = nullptr;
};

} // namespace zv
