#pragma once

#include "core/matrix/threads/thread_summary.h"
#include "core/theme/app_theme.h"

#include <QRectF>
#include <QWidget>

class QPainter;

namespace zv {

class ListAvatarPainter;

// The compact bar under a thread root: "<n> phản hồi", the newest reply's sender (avatar and name) and preview,
// and "Mới" while the thread holds a reply the user has not read. It computes nothing beyond what it shows: the
// facts come from the thread's summary. The widget serves hosts made of widgets; painted lists (the
// conversation) draw the same bar through paint() and answer taps on its rectangle themselves.
class ThreadSummaryBar final : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kHeight = 30;
    static const QString kToolTip;

    // What one line of the bar shows, laid out.
    struct Face
    {
        QString count;
        // The trimmed sender name and preview; either may be empty.
        QString name;
        QString preview;
        bool showAvatar = false;
        bool unread = false;
    };
    static Face faceOf(const ThreadSummary& summary);
    // The summary a root message carries by itself (its reply count and "<name>: <text>" of the newest reply),
    // for a root whose thread the summaries do not know yet. Without read facts it never reads unread.
    static ThreadSummary summaryOfRoot(const TimelineMessage& root);
    // "Mở luồng thảo luận: <n> phản hồi".
    static QString accessibleLabel(const ThreadSummary& summary);
    // The bar drawn into `box`; `avatars` paints the sender's picture (a placeholder without it).
    static void paint(QPainter& painter, const QRectF& box, const ThreadSummary& summary, const AppThemeData& theme,
        ListAvatarPainter* avatars, qreal devicePixelRatio);
    // The width the bar's contents take at most (count, avatar, line and marker).
    static qreal naturalWidth(const ThreadSummary& summary);

    explicit ThreadSummaryBar(QWidget* parent = nullptr);
    ~ThreadSummaryBar() override;

    void setSummary(const ThreadSummary& summary);
    const ThreadSummary& summary() const { return summary_; }
    // The dark look; follows the application's theme until set.
    void setDark(bool isDark);

    QSize sizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ThreadSummary summary_;
    std::optional<bool> dark_;
    ListAvatarPainter* avatars_;
};

} // namespace zv
