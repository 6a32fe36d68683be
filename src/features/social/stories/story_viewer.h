#pragma once

#include "core/vanu/feed_records.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVariantAnimation;

namespace zv {

class BusySpinner;
class SocialVideoPlayerWidget;
class StoryServices;
class VanuAvatar;

// The viewer of one author's stories, over the window: each story stays 6 s (15 s for a video) while its
// progress segment fills, then the next follows and the viewer closes after the last. Taps on the left 30 %
// go back, on the rest forward; the user pauses, closes, deletes an own story, reacts to another's with one of
// six emoji or answers it in a direct chat. Focus in the reply field pauses the progress; sending a reply
// freezes it. The viewer deletes itself when it closes; nothing of it survives.
class StoryViewer : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTickMs = 50;
    static constexpr int kMaxWidth = 430;
    static constexpr int kMaxHeight = 740;
    static constexpr int kBurstMs = 900;

    // Marks every story of the group viewed and shows the viewer on it over the window of `context`; null for an
    // empty group.
    static StoryViewer* open(QWidget* context, const QList<StoryItem>& group, std::shared_ptr<StoryServices> services);

    StoryViewer(QWidget* window, QList<StoryItem> stories, int initialIndex, std::shared_ptr<StoryServices> services);
    ~StoryViewer() override;

    const QList<StoryItem>& items() const { return items_; }
    int currentIndex() const { return currentIndex_; }
    double progress() const { return progress_; }
    bool isPaused() const { return isPaused_; }
    bool isSendingReply() const { return isSendingReply_; }
    std::optional<QString> burstEmoji() const { return burstEmoji_; }
    // The rounded frame the story is drawn in.
    QWidget* frame() const { return frame_; }
    QLineEdit* replyField() const { return reply_; }
    QToolButton* sendButton() const { return send_; }
    QToolButton* pauseButton() const { return pause_; }
    QToolButton* deleteButton() const { return delete_; }
    QToolButton* closeButton() const { return close_; }
    QList<QPushButton*> reactionButtons() const { return reactionButtons_; }
    SocialVideoPlayerWidget* videoPlayer() const { return video_; }
    // "<relative time> • Tin <n>/<count>".
    QString headerLine() const;

    // The ticker's step; with manual ticks (tests) nothing else advances the progress.
    void tick();
    void setManualTicks(bool manual);
    bool isTickerRunning() const { return tickerRunning_; }

    void nextStory();
    void prevStory();
    void togglePause();
    QCoro::Task<void> submitReply();
    void triggerReaction(const QString& emoji);
    QCoro::Task<void> deleteCurrent();
    void close();

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void startProgressTimer();
    void showStory();
    void place();
    void paintMedia(QPainter& painter);
    void paintOverlay(QPainter& painter);
    void tapAt(const QPointF& point);
    void loadPicture();
    void openAuthor();
    void clearBurst(quint64 burst);

    std::shared_ptr<StoryServices> services_;
    QList<StoryItem> items_;
    int currentIndex_ = 0;
    double progress_ = 0;
    bool isPaused_ = false;
    bool isSendingReply_ = false;
    std::optional<QString> burstEmoji_;
    quint64 burst_ = 0;
    double burstScale_ = 1.0;
    bool manualTicks_ = false;
    bool tickerRunning_ = false;
    bool closing_ = false;
    QTimer ticker_;
    QImage picture_;
    QString pictureFor_;
    bool pictureFailed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QWidget* frame_ = nullptr;
    QWidget* overlay_ = nullptr;
    QWidget* header_ = nullptr;
    SocialVideoPlayerWidget* video_ = nullptr;
    VanuAvatar* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* age_ = nullptr;
    QToolButton* pause_ = nullptr;
    QToolButton* delete_ = nullptr;
    QToolButton* close_ = nullptr;
    QWidget* replyBar_ = nullptr;
    QList<QPushButton*> reactionButtons_;
    QLineEdit* reply_ = nullptr;
    QToolButton* send_ = nullptr;
    BusySpinner* sendSpinner_ = nullptr;
    QVariantAnimation* burstGrowth_ = nullptr;
};

} // namespace zv
