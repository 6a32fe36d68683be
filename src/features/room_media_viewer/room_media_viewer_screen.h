#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "features/room_media_viewer/room_media_panel.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QAbstractAnimation;
class QLabel;
class QListView;
class QPropertyAnimation;
class QToolButton;

namespace zv {

class RoomMediaList;
class RoomMediaPage;
class RoomMediaStripModel;
class RoomMediaViewerServices;
class SnackBarOverlay;

// The full-window, black viewer of every picture and video of one room, one item per page, opened at one
// message: a pager (the current page and its two neighbours are built, the rest on demand), a top bar of
// actions over a strip of thumbnails, and an information panel. The list and its paging belong to the room's
// media list; the viewer keeps, for its own life, each item's quarter turns, the items that failed to load and
// whether the shown picture is zoomed (which stops swipes).
//
// The shown item is followed by its event id: media that arrive or leave around it never change what is
// shown; only when the item itself leaves does the viewer clamp its position into the list.
//
// It covers the window of its context, takes the keyboard focus (Escape closes, Control or Command + C copies)
// and deletes itself once closed. Main thread only.
class RoomMediaViewerScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kStripHeight = 52;
    static constexpr int kScrollMs = 250;
    static constexpr int kSlideMs = 250;

    // Opens the viewer over the window of `context` at the event; null without a context.
    static RoomMediaViewerScreen* open(QWidget* context, const QString& eventId, const QString& roomId,
                                       std::shared_ptr<RoomMediaViewerServices> services);

    RoomMediaViewerScreen(std::shared_ptr<RoomMediaViewerServices> services, QString roomId, QString initialEventId,
                          QWidget* parent);
    ~RoomMediaViewerScreen() override;

    const QString& roomId() const { return roomId_; }
    RoomMediaList& list() const { return *list_; }
    int currentIndex() const { return currentIndex_; }
    std::optional<TimelineMessage> currentMessage() const;
    bool showChrome() const { return showChrome_; }
    bool zoomLocked() const { return zoomLocked_; }
    int quarterTurnsOf(const QString& eventId) const { return quarterTurns_.value(eventId, 0); }
    bool hasFailed(const QString& eventId) const { return failedEventIds_.contains(eventId); }

    // The page built for an item (the current one and its neighbours); null for any other.
    RoomMediaPage* pageOf(const QString& eventId) const { return pages_.value(eventId); }
    RoomMediaPage* currentPage() const;
    QWidget* topBar() const { return topBar_; }
    QListView* strip() const { return strip_; }
    RoomMediaStripModel* stripModel() const { return stripModel_; }
    QLabel* badge() const { return badge_; }
    QLabel* emptyText() const { return empty_; }
    SnackBarOverlay* messages() const { return messages_; }
    // The panel shown over the viewer (information, confirmation); null when none is.
    RoomMediaPanel* panel() const { return panel_; }

    // Shows the item at `index` (a thumbnail, a swipe): clears the zoom lock and pages older media near the end.
    void goToPage(int index);
    // The same with the pages sliding into place (a thumbnail's tap, a swipe).
    void slideToPage(int index);
    void toggleChrome();
    void rotateCurrent();
    QCoro::Task<void> copyCurrent();
    QCoro::Task<void> shareCurrent();
    void downloadCurrent();
    QCoro::Task<void> askAiCurrent();
    void showInfoModal();
    // "Mở ngoài" of the unsupported-format card.
    QCoro::Task<void> openOutside(TimelineMessage message);
    // Closes the viewer (once) and emits closed.
    void closeViewer();

signals:
    void closed();
    // The shown item changed (paging, or the list moved it).
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTopBar();
    void buildStrip();
    void onListChanged();
    // Builds the pages the current position needs and drops the rest.
    void syncPages();
    RoomMediaPage* makePage(int index);
    void onZoomReported(RoomMediaPage* page, bool zoomed);
    void onLoadFailed(const QString& eventId);
    void retry(const QString& eventId);
    void updateChrome();
    void layoutChildren();
    void scrollToThumbnail(int index);
    void showPanel(RoomMediaPanel* panel);

    std::shared_ptr<RoomMediaViewerServices> services_;
    QString roomId_;
    std::unique_ptr<RoomMediaList> list_;
    int currentIndex_ = 0;
    QString shownEventId_;
    // The item the viewer was opened at while the list does not hold it yet (it may still be on its way); shown
    // once it arrives, unless the user moved to another item first.
    QString awaitedEventId_;
    bool showChrome_ = true;
    bool zoomLocked_ = false;
    QHash<QString, int> quarterTurns_;
    QSet<QString> failedEventIds_;
    QHash<QString, RoomMediaPage*> pages_;
    bool closing_ = false;

    QWidget* pageArea_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* topBar_ = nullptr;
    QLabel* senderName_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* badge_ = nullptr;
    QToolButton* copyButton_ = nullptr;
    QListView* strip_ = nullptr;
    RoomMediaStripModel* stripModel_ = nullptr;
    QPropertyAnimation* stripScroll_ = nullptr;
    QPointer<QAbstractAnimation> slide_;
    // The page sliding out while a slide runs: shown until it is out of sight.
    QPointer<RoomMediaPage> slidingOut_;
    SnackBarOverlay* messages_ = nullptr;
    QPointer<RoomMediaPanel> panel_;
};

} // namespace zv
