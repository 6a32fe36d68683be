#include "features/chat_room/message_list/chat_row_painter.h"

namespace zv {

namespace {

// The room's bubble painter: every row kind with its corners, cards, marks and readers.
class BubbleRowPainter final : public ChatRowPainter
{
public:
    void setTheme(const AppThemeData& theme) override { painter_.setTheme(theme); }
    void setPreferences(const ChatPreferences& preferences) override { painter_.setPreferences(preferences); }
    QSize sizeFor(const BubbleRow& row, int width) const override { return painter_.sizeFor(row, width); }
    void paint(QPainter& painter, const QRect& rect, const BubbleRow& row) const override
    {
        painter_.paint(painter, rect, row);
    }
    BubbleHit hitTest(const BubbleRow& row, const QRect& rect, const QPoint& point) const override
    {
        return painter_.hitTest(row, rect, point);
    }
    void setPointerRow(const std::optional<QString>& eventId) override { painter_.setPointerRow(eventId); }
    bool showsQuickBar(const BubbleRow& row) const override { return painter_.showsQuickBar(row); }

private:
    MessageBubblePainter painter_;
};

} // namespace

std::unique_ptr<ChatRowPainter> ChatRowPainter::create()
{
    return std::make_unique<BubbleRowPainter>();
}

} // namespace zv
