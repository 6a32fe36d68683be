#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zv {

class GlyphButton;

// The room's pinned messages that can be shown, in the pinned list's order: each id becomes the message of the
// open timeline's state, else of the room's cached list, else of `lookup`; ids that give none and recalled
// messages are left out. No ids (the pinned list has no value yet or failed) gives none.
std::vector<TimelineMessage> resolvePinnedMessages(const std::optional<QStringList>& pinnedIds,
    const std::vector<TimelineMessage>& cached, const std::vector<TimelineMessage>& timeline,
    const std::function<std::optional<TimelineMessage>(const QString& eventId)>& lookup);

// What the banner shows of the resolved pins: the last of them, the count in the title and the list button's
// tooltip.
struct PinnedBannerContent
{
    QString eventId;
    QString title;
    QString sender;
    QString preview;
    QString listTooltip;
    int count = 0;

    friend bool operator==(const PinnedBannerContent&, const PinnedBannerContent&) = default;
};

// None without resolved pins.
std::optional<PinnedBannerContent> pinnedBannerContent(const std::vector<TimelineMessage>& resolved);

// The compact two-line bar above the message list while the room has pinned messages: a pin in a tinted
// circle, "Tin nhắn đã ghim" or "Đã ghim (n)" with the sender, the last pin's one-line preview, and a list
// button. A tap on the text asks to jump to that message; the button asks for the list of pinned messages.
class PinnedMessagesBanner : public QWidget
{
    Q_OBJECT

public:
    explicit PinnedMessagesBanner(QWidget* parent = nullptr);

    // Shows the content, or hides the bar without one.
    void setContent(const std::optional<PinnedBannerContent>& content);
    const std::optional<PinnedBannerContent>& content() const { return content_; }
    GlyphButton* listButton() const { return list_; }
    QSize sizeHint() const override;

signals:
    void jumpRequested(const QString& eventId);
    void openListRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeButton();

    std::optional<PinnedBannerContent> content_;
    GlyphButton* list_ = nullptr;
};

} // namespace zv
