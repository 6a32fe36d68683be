#include "features/chat_room/message_list/chat_row_painter.h"

#include "core/utils/chat_clock_format.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kPadding = 10;
constexpr int kSide = 8;
constexpr int kQuoteHeight = 22;
constexpr int kNameHeight = 18;
constexpr int kTimeHeight = 16;
constexpr int kReceiptSize = 16;

// A plain painter of message bubbles: the sender's name in groups, a one-line reply quote, the body as plain
// text, the time and the readers. It stands in until the room's full bubble painter is linked in.
class PlainRowPainter final : public ChatRowPainter
{
public:
    void setTheme(const AppThemeData& theme) override { theme_ = theme; }
    void setPreferences(const ChatPreferences& preferences) override { preferences_ = preferences; }

    QSize sizeFor(const BubbleRow& row, int width) const override
    {
        const Geometry g = geometryOf(row, QRect(0, 0, width, 0));
        return {width, g.bubble.height() + (row.lastInGroup ? 8 : 2) + receiptsHeight(row)};
    }

    void paint(QPainter& painter, const QRect& rect, const BubbleRow& row) const override
    {
        const Geometry g = geometryOf(row, rect);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const bool mine = row.isMine();
        QColor fill = mine ? theme_.accent : theme_.surface;
        if (row.highlighted)
            fill = mine ? theme_.accent.darker(130) : QColor(0xFF, 0xE0, 0x82);
        QPainterPath path;
        path.addRoundedRect(g.bubble, 16, 16);
        painter.fillPath(path, fill);
        const QColor textColor = mine ? QColor(Qt::white) : (row.highlighted ? QColor(Qt::black) : theme_.text);
        painter.setPen(textColor);
        if (!g.name.isEmpty()) {
            painter.setFont(boldFont());
            painter.drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetrics(boldFont()).elidedText(row.message.senderName, Qt::ElideRight, g.name.width()));
        }
        if (!g.quote.isEmpty()) {
            painter.fillRect(g.quote.adjusted(0, 2, 0, -2), QColor(0, 0, 0, 30));
            painter.fillRect(QRect(g.quote.left(), g.quote.top() + 2, 3, g.quote.height() - 4), theme_.accent);
            painter.setFont(smallFont());
            const QString quote = row.replyTarget->senderName + u": "_s + row.replyTarget->body.simplified();
            painter.drawText(g.quote.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetrics(smallFont()).elidedText(quote, Qt::ElideRight, g.quote.width() - 8));
        }
        painter.setFont(bodyFont());
        painter.drawText(g.body, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, bodyOf(row));
        painter.setFont(smallFont());
        painter.setPen(mine ? QColor(255, 255, 255, 200) : theme_.mutedText);
        painter.drawText(g.time, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, timeOf(row));
        for (int i = 0; i < int(g.receipts.size()); ++i) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme_.accent.lighter(140));
            painter.drawEllipse(g.receipts[size_t(i)]);
            painter.setPen(Qt::white);
            painter.setFont(tinyFont());
            painter.drawText(g.receipts[size_t(i)], Qt::AlignCenter,
                row.receipts[size_t(i)].displayName.left(1).toUpper());
        }
        painter.restore();
    }

    BubbleHit hitTest(const BubbleRow& row, const QRect& rect, const QPoint& point) const override
    {
        const Geometry g = geometryOf(row, rect);
        if (!g.quote.isEmpty() && g.quote.contains(point) && row.message.replyToEventId)
            return {BubbleAction::replyQuote, *row.message.replyToEventId, g.quote, {}};
        for (const QRect& receipt : g.receipts) {
            if (receipt.contains(point))
                return {BubbleAction::receipts, row.message.eventId, g.receiptArea(), {}};
        }
        if (g.bubble.contains(point))
            return {BubbleAction::select, row.message.eventId, g.bubble, {}};
        return {};
    }

private:
    struct Geometry
    {
        QRect bubble, name, quote, body, time;
        std::vector<QRect> receipts;
        QRect receiptArea() const
        {
            QRect area;
            for (const QRect& r : receipts)
                area = area.united(r);
            return area;
        }
    };

    static QFont bodyFont()
    {
        QFont font;
        font.setPixelSize(14);
        return font;
    }
    static QFont boldFont()
    {
        QFont font = bodyFont();
        font.setPixelSize(12);
        font.setBold(true);
        return font;
    }
    static QFont smallFont()
    {
        QFont font;
        font.setPixelSize(11);
        return font;
    }
    static QFont tinyFont()
    {
        QFont font;
        font.setPixelSize(9);
        return font;
    }

    static QString bodyOf(const BubbleRow& row)
    {
        if (row.message.isRedacted || row.message.type == MessageType::redacted)
            return u"Tin nhắn đã được thu hồi"_s;
        return row.message.body;
    }

    QString timeOf(const BubbleRow& row) const
    {
        return ChatClockFormat::clock(row.message.timestamp, preferences_.twelveHourTime);
    }

    int receiptsHeight(const BubbleRow& row) const { return row.receipts.empty() ? 0 : kReceiptSize + 4; }

    Geometry geometryOf(const BubbleRow& row, const QRect& rect) const
    {
        Geometry g;
        const int maxBubble = qMax(80, int(rect.width() * 0.75));
        const int maxText = maxBubble - 2 * kPadding;
        const QRect textBounds = QFontMetrics(bodyFont()).boundingRect(QRect(0, 0, maxText, 100000),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, bodyOf(row));
        const bool showName = row.isGroupRoom && row.firstInGroup && !row.isMine();
        const int quoteWidth = row.replyTarget ? qMin(maxText, 220) : 0;
        const int inner = std::max({textBounds.width(), quoteWidth, 48});
        const int bubbleWidth = qMin(maxBubble, inner + 2 * kPadding);
        const int bubbleHeight = kPadding + (showName ? kNameHeight : 0) + (row.replyTarget ? kQuoteHeight : 0)
            + textBounds.height() + kTimeHeight + kPadding / 2;
        const int x = row.isMine() ? rect.right() - kSide - bubbleWidth + 1 : rect.left() + kSide;
        g.bubble = QRect(x, rect.top() + 2, bubbleWidth, bubbleHeight);
        int y = g.bubble.top() + kPadding;
        if (showName) {
            g.name = QRect(x + kPadding, y, bubbleWidth - 2 * kPadding, kNameHeight);
            y += kNameHeight;
        }
        if (row.replyTarget) {
            g.quote = QRect(x + kPadding, y, bubbleWidth - 2 * kPadding, kQuoteHeight);
            y += kQuoteHeight;
        }
        g.body = QRect(x + kPadding, y, bubbleWidth - 2 * kPadding, textBounds.height());
        y += textBounds.height();
        g.time = QRect(x + kPadding, y, bubbleWidth - 2 * kPadding, kTimeHeight);
        if (!row.receipts.empty()) {
            const int shown = qMin(int(row.receipts.size()), 5);
            int rx = row.isMine() ? g.bubble.right() - shown * (kReceiptSize + 2) : g.bubble.left();
            for (int i = 0; i < shown; ++i, rx += kReceiptSize + 2)
                g.receipts.emplace_back(rx, g.bubble.bottom() + 4, kReceiptSize, kReceiptSize);
        }
        return g;
    }

    AppThemeData theme_ = AppTheme::light();
    ChatPreferences preferences_;
};

} // namespace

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

private:
    MessageBubblePainter painter_;
};

std::unique_ptr<ChatRowPainter> ChatRowPainter::create()
{
    return std::make_unique<BubbleRowPainter>();
}

std::unique_ptr<ChatRowPainter> ChatRowPainter::createPlain()
{
    return std::make_unique<PlainRowPainter>();
}

} // namespace zv
