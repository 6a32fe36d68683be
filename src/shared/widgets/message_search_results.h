#pragma once

#include "core/matrix/sync/message_search_service.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QListView;
class QProgressBar;

namespace zv {

namespace platform::state {
class ProviderContainer;
}

// The hits of one message search as list rows, newest first. Each row is keyed "search-<room id>-<event id>".
class MessageSearchHitsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        TitleRole,    // "<room name> · <sender>" for an all-rooms search, the sender alone for a room search
        SnippetRole,  // the part of the body around the first match
        TimeRole,     // the hit's time in milliseconds since the epoch
        RoomIdRole,
        EventIdRole,
    };

    explicit MessageSearchHitsModel(QObject* parent = nullptr);

    void setHits(QList<MessageSearchHit> hits, std::optional<QString> query, bool allRooms);
    const QList<MessageSearchHit>& hits() const { return hits_; }
    const std::optional<QString>& query() const { return query_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<MessageSearchHit> hits_;
    QList<QString> snippets_;
    std::optional<QString> query_;
    bool allRooms_ = true;
};

// Paints a hit: the title on one line, under it at most two lines of the snippet with every match of the
// query in the search highlight, the short relative time at the right. Every text is drawn as plain text.
class MessageSearchHitDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 76;

    // `now` gives the current time in milliseconds since the epoch (the relative times are measured to it).
    explicit MessageSearchHitDelegate(std::function<qint64()> now, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::function<qint64()> now_;
};

// The result list of a message search for the text a user types: waits until typing pauses (350 ms), searches
// one room (with "Tìm tin cũ hơn" paging further back into the room's server history) or every joined room
// (local events only, at most `limit` hits, with a note when the result may be incomplete), and hands the
// chosen hit to `onSelect`. Below two characters it shows only a hint. A failed search (or no search service,
// signed out) offers "Thử lại". A new query, another room, another search service (an account switch) and
// the widget's end drop the search under way and release what the service keeps for it.
//
// The search service comes from `messageSearchServiceProvider` of the given container. Main thread only.
class MessageSearchResults : public QWidget
{
    Q_OBJECT

public:
    using OnSelect = std::function<void(const MessageSearchHit&)>;

    static constexpr int kDebounceMs = 350;

    struct Options
    {
        QString query = {};
        std::optional<QString> roomId = {}; // none: every joined room
        int limit = 30;                     // the most hits of an all-rooms search
        OnSelect onSelect = {};
        // The list takes the height of all its rows instead of scrolling, for a page that scrolls as a whole.
        bool growWithContent = false;
    };

    MessageSearchResults(platform::state::ProviderContainer& providers, Options options, QWidget* parent = nullptr);
    ~MessageSearchResults() override;

    // A new text or room restarts the search; the limit and the callback restart nothing.
    void setQuery(const QString& query);
    void setRoomId(const std::optional<QString>& roomId);
    void setLimit(int limit) { options_.limit = limit; }
    void setOnSelect(OnSelect onSelect) { options_.onSelect = std::move(onSelect); }

    QString query() const { return options_.query; }
    std::optional<QString> roomId() const { return options_.roomId; }

    // What the list shows now.
    bool isLoading() const { return loading_; }
    bool hasSearched() const { return searched_; }
    bool hasFailed() const { return failed_; }
    bool isPartial() const { return partial_; }
    bool isExhausted() const { return exhausted_; }
    const QList<MessageSearchHit>& hits() const { return model_->hits(); }

    QListView* listView() const { return list_; }
    MessageSearchHitsModel* model() const { return model_; }
    QAbstractButton* retryButton() const { return retry_; }
    QAbstractButton* olderButton() const { return older_; }

signals:
    // A search went to the service (a fresh one or one for older results).
    void searchStarted(const QString& query, bool older);
    // The shown state changed: loading, hits, failure, paging.
    void stateChanged();

private:
    void buildUi();
    void applyColors();
    void schedule();
    QCoro::Task<void> search(quint64 generation, bool older);
    void releaseContinuation();
    void watchService();
    void refresh();
    void fitListToRows();
    void select(const QModelIndex& index);

    platform::state::ProviderContainer& providers_;
    Options options_;

    QTimer debounce_;
    quint64 generation_ = 0;
    bool loading_ = false;
    bool searched_ = false;
    bool partial_ = false;
    bool exhausted_ = true;
    bool failed_ = false;
    std::optional<QString> nextToken_;
    std::shared_ptr<MessageSearchContinuation> continuation_;
    std::shared_ptr<MessageSearchService> service_;

    QLabel* failureText_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* results_ = nullptr;
    QLabel* heading_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QWidget* failure_ = nullptr;
    QAbstractButton* retry_ = nullptr;
    QLabel* empty_ = nullptr;
    QListView* list_ = nullptr;
    MessageSearchHitsModel* model_ = nullptr;
    QLabel* partialNote_ = nullptr;
    QAbstractButton* older_ = nullptr;
};

} // namespace zv
