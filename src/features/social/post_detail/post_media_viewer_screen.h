#pragma once

#include "features/social/post_detail/post_detail_screen.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace zv {

// One picture of the viewer: fitted to the page, zoomed between 0.5 and 4 with the wheel (or + and -) and
// panned by dragging; a spinner mark while it loads and a broken-image mark when it failed.
class ZoomableImageView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kMinScale = 0.5;
    static constexpr double kMaxScale = 4.0;

    explicit ZoomableImageView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    void setFailed();
    bool isLoaded() const { return !image_.isNull(); }
    bool hasFailed() const { return failed_; }
    double scale() const { return scale_; }
    // Multiplies the zoom, held in [0.5, 4].
    void zoomBy(double factor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage image_;
    bool failed_ = false;
    double scale_ = 1.0;
    QPointF offset_;
    QPointF dragFrom_;
};

// The pictures and videos of one post from the feed state, one page at a time from the start index ("3/5"),
// on black. Only the page on screen holds a player, so a video plays only while it is shown. A post the feed
// does not hold, or one without media, shows "Không có nội dung đa phương tiện để hiển thị".
class PostMediaViewerScreen final : public QWidget
{
    Q_OBJECT

public:
    PostMediaViewerScreen(PostScreenDependencies dependencies, QString postId, int initialIndex = 0,
        QWidget* parent = nullptr);
    ~PostMediaViewerScreen() override;

    int currentIndex() const { return currentIndex_; }
    int itemCount() const { return int(urls_.size()); }
    QString title() const;
    bool showsEmptyState() const;
    // The page on screen (a ZoomableImageView or a video player).
    QWidget* currentPage() const { return page_; }
    bool currentIsVideo() const;
    void showPage(int index);
    void next() { showPage(currentIndex_ + 1); }
    void previous() { showPage(currentIndex_ - 1); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    FeedNotifier& feed() const;
    void applyState();
    void buildPage();
    static QCoro::Task<void> loadImage(QPointer<ZoomableImageView> view, FeedPictures::Fetch fetch, QString url);

    PostScreenDependencies deps_;
    QString postId_;
    int currentIndex_ = 0;
    QStringList urls_;
    QStringList types_;
    QLabel* title_ = nullptr;
    QWidget* bar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* pager_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* prev_ = nullptr;
    QWidget* next_ = nullptr;
    QString builtFor_;
};

} // namespace zv
