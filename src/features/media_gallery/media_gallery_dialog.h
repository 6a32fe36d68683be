#pragma once

#include "features/media_gallery/media_gallery_cell_images.h"
#include "features/media_gallery/media_gallery_delegate.h"
#include "features/media_gallery/media_gallery_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace zv {

class GlyphButton;

namespace platform::state {
class ProviderContainer;
}

// "Kho lưu trữ & Tiện ích phòng": the room's archive, sorting the messages the client already holds for one room
// (the room service's cached list followed by the room's live timeline) into five counted tabs: pictures and
// videos, files, links, polls and tasks. It loads no history of its own and redraws on every change of the
// room's timeline, which it keeps open while it shows.
//
// From it the user opens the room media viewer (the archive stays open beneath), jumps to a message in the chat
// (the archive closes and posts the chat's jump request), copies and opens links, toggles tasks (the room
// service's status update, not awaited) and creates polls and tasks. It shows as a modal card over the window;
// a press outside the card, Escape, the close button, a jump and the two create buttons close it.
//
// Without a room service only the live timeline's messages are listed and task toggles do nothing. Main thread
// only.
class MediaGalleryDialog : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kTitle = "Kho lưu trữ & Tiện ích phòng";
    static constexpr int kContentWidth = 640;
    static constexpr int kContentHeight = 480;
    // Scrolling to within this distance of a paged list's end shows the next step.
    static constexpr int kNearEnd = 100;

    // What the archive reaches beyond the room service, the room's timeline and the chat's jump request (all
    // three read from `providers`). An empty action leaves its control disabled.
    struct Dependencies
    {
        platform::state::ProviderContainer& providers;
        // The full-window viewer of the room's pictures and videos, starting at the event.
        std::function<void(QWidget* context, const QString& eventId, const QString& roomId)> openRoomMediaViewer = {};
        std::function<void(QWidget* context, const QString& roomId)> showCreatePollDialog = {};
        std::function<void(QWidget* context, const QString& roomId)> showCreateTaskDialog = {};
        // Opens an address in the system browser; whether it opened. The platform's URL launcher when empty.
        std::function<bool(const QUrl& url)> openUrl = {};
        // How the photo cells fetch their pictures.
        MediaGalleryCellImages::Environment cellImages = {};
        // The time relative texts and poll deadlines are measured from; the current time when empty.
        std::function<QDateTime()> now = {};
    };

    // Opens the archive over `context`'s window on the tab `initialTabIndex` (clamped to 0..4).
    static MediaGalleryDialog* open(QWidget* context, Dependencies dependencies, QString roomId,
        int initialTabIndex = 0);
    // The same; completes when the archive closes.
    static QCoro::Task<void> show(QWidget* context, Dependencies dependencies, QString roomId, int initialTabIndex = 0);

    ~MediaGalleryDialog() override;

    const QString& roomId() const { return roomId_; }
    const MediaGalleryLists& lists() const { return lists_; }
    MediaGalleryTab currentTab() const;
    void setCurrentTab(MediaGalleryTab tab);
    QTabBar* tabBar() const { return tabBar_; }
    QWidget* card() const { return card_; }
    MediaGalleryModel* model(MediaGalleryTab tab) const { return pages_[size_t(tab)].model; }
    QListView* view(MediaGalleryTab tab) const { return pages_[size_t(tab)].view; }
    // The tab's empty state; shown instead of its list while the list is empty.
    QWidget* emptyState(MediaGalleryTab tab) const { return pages_[size_t(tab)].empty; }
    MediaGalleryCellImages* cellImages() const { return images_; }

    // What the press of a row's part does (the delegate's hits).
    void activate(MediaGalleryTab tab, int row, MediaGalleryHit hit);
    // Rebuilds every list from the messages in memory.
    void redraw();
    // Closes the archive (once); closed() follows.
    void dismiss();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Page
    {
        MediaGalleryModel* model = nullptr;
        MediaGalleryDelegate* delegate = nullptr;
        QListView* view = nullptr;
        QWidget* empty = nullptr;
        QStackedWidget* stack = nullptr;
    };

    MediaGalleryDialog(QWidget* window, Dependencies dependencies, QString roomId, MediaGalleryTab tab);

    void build(MediaGalleryTab tab);
    QWidget* buildHeader();
    void buildPage(MediaGalleryTab tab);
    QWidget* buildEmptyState(MediaGalleryTab tab);
    void followWindow();
    void placeCard();
    void updateCellSide();
    void applyColors();
    void onScrolled(MediaGalleryTab tab);
    // Hands the tab's list to its model.
    void fillModel(MediaGalleryTab tab);
    // Runs a change of the page's model and scrolls back to where the page was.
    void keepScrollPosition(Page& page, const std::function<void()>& change);
    void jumpToMessage(const QString& eventId);
    void copyToClipboard(const QString& url);
    void openLink(const QString& url);
    void toggleTask(const TimelineMessage& message);
    // Closes the archive, then opens a create dialog for the room over the window.
    void closeThenCreate(const std::function<void(QWidget*, const QString&)>& create);
    QString tabText(MediaGalleryTab tab) const;

    QPointer<QWidget> window_;
    Dependencies dependencies_;
    QString roomId_;
    MediaGalleryLists lists_;
    bool dismissed_ = false;

    QWidget* card_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    GlyphButton* close_ = nullptr;
    QTabBar* tabBar_ = nullptr;
    QStackedWidget* tabs_ = nullptr;
    std::array<Page, 5> pages_{};
    MediaGalleryCellImages* images_ = nullptr;
};

} // namespace zv
