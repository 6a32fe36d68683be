#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace zv {

class RightPaneRoomAccess;
class ThreadViewAccess;

// The pinned messages of the pane's room as cards, in pin order: the sender, the short relative time, the body in
// three lines (or "[Tệp đính kèm]"), a cross that unpins and a tap that makes the conversation jump to the
// message. Pins whose messages the client does not hold, or that were recalled, are only counted in the closing
// line. Rebuilt on every change of the pins or the timeline; a refused unpin says why. Main thread only.
class PanePinnedView final : public QWidget
{
    Q_OBJECT

public:
    struct Sources
    {
        std::shared_ptr<RightPaneRoomAccess> room;
        std::shared_ptr<ThreadViewAccess> threads;
        std::function<qint64()> nowMs;
        // Posts the jump to a message of the room.
        std::function<void(const QString& eventId)> jumpTo;
    };

    // The messages shown for the pinned ids: the timeline's over the cache's, else one looked up by id; recalled
    // and unknown ones are left out.
    static std::vector<TimelineMessage> pinnedMessages(const QStringList& pinnedIds,
        const std::vector<TimelineMessage>& cached, const std::vector<TimelineMessage>& timeline,
        const std::function<std::optional<TimelineMessage>(const QString&)>& byId);
    // The name a card shows: the sender's, or the readable form of the sender id when the name is raw.
    static QString senderLabel(const TimelineMessage& message);

    PanePinnedView(Sources sources, QString roomId, QWidget* parent = nullptr);
    ~PanePinnedView() override;

    void refresh();
    QLabel* header() const { return header_; }
    QLabel* olderLine() const { return older_; }
    QLabel* emptyLine() const { return empty_; }
    const std::vector<TimelineMessage>& shown() const { return shown_; }
    std::vector<QWidget*> cards() const { return cards_; }

    QCoro::Task<void> unpin(QString eventId);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();
    QWidget* buildCard(const TimelineMessage& message);

    Sources sources_;
    QString roomId_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<TimelineMessage> shown_;
    std::vector<QWidget*> cards_;
    QVBoxLayout* column_ = nullptr;
    QLabel* header_ = nullptr;
    QLabel* pinIcon_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* emptyIcon_ = nullptr;
    QWidget* emptyBox_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* older_ = nullptr;
};

} // namespace zv
