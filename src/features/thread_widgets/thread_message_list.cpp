#include "features/thread_widgets/thread_message_list.h"

#include "features/thread_widgets/thread_composer.h"
#include "features/thread_widgets/thread_glyphs.h"

#include "core/matrix/threads/thread_message_grouping.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/utils/chat_clock_format.h"
#include "features/chat_cards/message_send_state.h"
#include "features/chat_room/bubbles/bubble_glyphs.h"
#include "features/chat_room/bubbles/bubble_media_embed.h"
#include "features/chat_room/bubbles/bubble_text_layout.h"
#include "features/chat_room/bubbles/message_bubble_painter.h"
#include "features/chat_room/bubbles/message_bubble_rules.h"
#include "features/chat_room/reactions/reaction_chips.h"
#include "features/media_send/reply_media_thumbnail.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/sender_account_status_badge.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QContextMenuEvent>
#include <QPaintEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace zv {

namespace g = bubble_glyph;

namespace {

constexpr qreal kEdge = 8;
constexpr qreal kAvatar = 28;
constexpr qreal kAvatarColumn = 36;
constexpr qreal kPadH = 12;
constexpr qreal kPadV = 8;
constexpr qreal kMaxBubble = 480;
constexpr qreal kPictureWidth = 280;
constexpr qreal kPictureHeight = 240;
constexpr qreal kCardWidth = 240;
constexpr qreal kCardHeight = 52;
constexpr qreal kQuoteHeight = 38;
constexpr qreal kQuoteThumb = 32;
constexpr qreal kChipHeight = 20;
constexpr int kLongPressMs = 500;
// Row layouts kept: the rows around the viewport many times over; sizes are kept for every row.
constexpr int kLayoutCacheSize = 400;
constexpr qsizetype kSizeCacheSize = 50'000;

QFont font(int weight, qreal size, bool italic = false)
{
    QFont f = WidgetTheme::font(weight, size);
    f.setItalic(italic);
    return f;
}

qreal advance(const QFont& f, const QString& text)
{
    return QFontMetricsF(f).horizontalAdvance(text);
}

void drawLine(QPainter& painter, const QRectF& box, const QFont& f, const QColor& color, const QString& text,
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    painter.setFont(f);
    painter.setPen(color);
    painter.drawText(box, int(align) | Qt::TextSingleLine,
        QFontMetricsF(f).elidedText(text, Qt::ElideRight, box.width()));
}

QPainterPath bubblePath(const QRectF& box, bool mine)
{
    // Every corner 16 px except the bottom corner on the sender's side, 4 px.
    const qreal big = 16;
    const qreal small = 4;
    const qreal tl = big, tr = big;
    const qreal br = mine ? small : big;
    const qreal bl = mine ? big : small;
    QPainterPath path;
    path.moveTo(box.left() + tl, box.top());
    path.lineTo(box.right() - tr, box.top());
    path.quadTo(box.right(), box.top(), box.right(), box.top() + tr);
    path.lineTo(box.right(), box.bottom() - br);
    path.quadTo(box.right(), box.bottom(), box.right() - br, box.bottom());
    path.lineTo(box.left() + bl, box.bottom());
    path.quadTo(box.left(), box.bottom(), box.left(), box.bottom() - bl);
    path.lineTo(box.left(), box.top() + tl);
    path.quadTo(box.left(), box.top(), box.left() + tl, box.top());
    path.closeSubpath();
    return path;
}

QSizeF fitted(QSizeF size, qreal maxWidth, qreal maxHeight)
{
    if (size.isEmpty())
        size = QSizeF(maxWidth, maxWidth * 0.75);
    return size.scaled(QSizeF(qMin(maxWidth, size.width()), qMin(maxHeight, size.height())), Qt::KeepAspectRatio);
}

// What a reply's bubble holds besides header and quote: a picture, or an attachment card, and the text under it
// (the caption of media, else the body).
struct BubbleContentOf
{
    bool picture = false;
    bool card = false;
    QString text;
};

BubbleContentOf contentOf(const TimelineMessage& m)
{
    BubbleContentOf content;
    content.picture = ThreadMessagePainter::showsPicture(m);
    content.card = !content.picture && ThreadMessagePainter::showsCard(m);
    content.text = content.picture || content.card ? MessageBubbleRules::captionOf(m, false).value_or(QString())
                                                   : m.body;
    return content;
}

size_t contentHash(const TimelineMessage& m)
{
    size_t seed = qHashMulti(0, m.body, m.senderName, m.senderAvatar.value_or(QString()), int(m.type),
        m.timestamp.toMSecsSinceEpoch(), int(m.status), m.replyToEventId.value_or(QString()), m.isRedacted,
        m.mediaUrl.value_or(u"\u0001"_s), m.filename.value_or(u"\u0001"_s), m.fileSize.value_or(-1));
    seed = qHashMulti(seed, m.mediaWidth.value_or(0), m.mediaHeight.value_or(0), m.myReactions.join(u'\u0001'));
    for (auto it = m.reactions.cbegin(); it != m.reactions.cend(); ++it)
        seed = qHashMulti(seed, it.key(), it.value());
    return seed;
}

} // namespace

// -- the model --

ThreadMessageListModel::ThreadMessageListModel(QObject* parent) : QAbstractListModel(parent) {}

std::vector<ThreadMessageRow> ThreadMessageListModel::flatten(const std::vector<TimelineMessage>& messages)
{
    // A quote shows the answered reply: its content counts towards the quoting row's.
    QHash<QString, size_t> hashes;
    hashes.reserve(qsizetype(messages.size()));
    for (const TimelineMessage& message : messages)
        hashes.insert(message.eventId, contentHash(message));
    std::vector<ThreadMessageRow> rows;
    rows.reserve(messages.size());
    for (ThreadMessageGroup& group : ThreadMessageGrouping::group(messages)) {
        const bool notice = !group.showAvatar && !group.showSenderName;
        const size_t count = group.messages.size();
        for (size_t i = 0; i < count; ++i) {
            rows.push_back({std::move(group.messages[i]), i == 0, i + 1 == count, notice});
            ThreadMessageRow& row = rows.back();
            row.contentHash = hashes.value(row.message.eventId);
            if (row.message.replyToEventId)
                row.contentHash = qHashMulti(row.contentHash, hashes.value(*row.message.replyToEventId, 1));
        }
    }
    return rows;
}

void ThreadMessageListModel::setMessages(std::vector<TimelineMessage> messages)
{
    std::vector<ThreadMessageRow> rows = flatten(messages);
    const size_t old = rows_.size();
    bool appended = rows.size() > old;
    for (size_t i = 0; appended && i < old; ++i)
        appended = rows[i].message.eventId == rows_[i].message.eventId;
    if (!appended) {
        beginResetModel();
        messages_ = std::move(messages);
        rows_ = std::move(rows);
        rowOfEvent_.clear();
        for (int i = 0; i < int(rows_.size()); ++i)
            rowOfEvent_.insert(rows_[i].message.eventId, i);
        endResetModel();
        return;
    }
    // The rows already shown keep their identity: only their place in their group and their content can change.
    int firstChanged = -1;
    int lastChanged = -1;
    for (size_t i = 0; i < old; ++i) {
        const ThreadMessageRow& before = rows_[i];
        const ThreadMessageRow& after = rows[i];
        if (before.firstInGroup != after.firstInGroup || before.lastInGroup != after.lastInGroup
            || before.notice != after.notice || before.contentHash != after.contentHash) {
            if (firstChanged < 0)
                firstChanged = int(i);
            lastChanged = int(i);
        }
    }
    beginInsertRows({}, int(old), int(rows.size()) - 1);
    messages_ = std::move(messages);
    rows_ = std::move(rows);
    for (int i = int(old); i < int(rows_.size()); ++i)
        rowOfEvent_.insert(rows_[i].message.eventId, i);
    endInsertRows();
    if (firstChanged >= 0)
        emit dataChanged(index(firstChanged), index(lastChanged));
}

QModelIndex ThreadMessageListModel::indexOfEvent(const QString& eventId) const
{
    const auto it = rowOfEvent_.constFind(eventId);
    return it == rowOfEvent_.cend() ? QModelIndex() : index(*it);
}

const TimelineMessage* ThreadMessageListModel::messageById(const QString& eventId) const
{
    for (const TimelineMessage& message : messages_) {
        if (message.eventId == eventId)
            return &message;
    }
    return nullptr;
}

int ThreadMessageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ThreadMessageListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const ThreadMessageRow& row = rows_[size_t(index.row())];
    switch (role) {
    case EventIdRole:
        return row.message.eventId;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.notice ? row.message.body : row.message.senderName + u": "_s + row.message.body;
    default:
        return {};
    }
}

// -- the painter --

struct ThreadMessagePainter::Layout
{
    QSize size;
    bool highlighted = false;
    bool notice = false;
    QRectF pill;
    QString pillText;

    bool mine = false;
    QRectF bubble;
    QRectF avatar;
    QRectF name;
    QString nameText;
    QRectF badge;
    QString badgeText;

    QRectF quote;
    QString quoteTarget;
    QString quoteName;
    QString quoteText;
    const TimelineMessage* quoted = nullptr;
    QRectF quoteThumb;

    QRectF picture;
    QRectF card;
    QString cardName;
    QString cardSize;
    char16_t cardGlyph = g::file;

    std::shared_ptr<BubbleTextLayout> text;
    QPointF textAt;

    QRectF time;
    QString timeText;
    QRectF mark;
    MessageSendState::Face face;
    QRectF retry;
    struct Chip
    {
        QRectF rect;
        QString emoji;
        QString label;
        bool mine = false;
    };
    std::vector<Chip> chips;
};

struct ThreadMessagePainter::Private
{
    ListAvatarPainter* avatars = nullptr;
    Inputs inputs;
    std::shared_ptr<ThreadMessageServices> services;
    std::shared_ptr<ReplyThumbnailSource> thumbnails;
    const ThreadMessageListModel* model = nullptr;
    QSet<QString> retrying;
    qreal devicePixelRatio = 1.0;
    // By event id and everything the row shows (RowKey).
    mutable QHash<std::pair<QString, size_t>, std::shared_ptr<const Layout>> layouts;
    mutable QHash<std::pair<QString, size_t>, QSize> sizes;
    // Thumbnails of quoted media replies by event id; a null image while its bytes are being fetched.
    mutable QHash<QString, QImage> quoteThumbs;
    mutable Metrics metrics;
    std::function<void()> repaint;
    // Cleared when the painter goes; thumbnail fetches check it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    std::pair<QString, size_t> keyOf(const ThreadMessageRow& row, int width) const
    {
        const TimelineMessage& m = row.message;
        const bool highlighted = inputs.highlightedEventId && *inputs.highlightedEventId == m.eventId;
        size_t seed = qHashMulti(row.contentHash, width, row.firstInGroup, row.lastInGroup, row.notice, highlighted);
        if (highlighted)
            seed = qHashMulti(seed, inputs.highlightQuery.value_or(QString()));
        if (m.isMe && !retrying.isEmpty())
            seed = qHashMulti(seed, retrying.contains(m.eventId));
        if (showsPicture(m))
            seed = qHashMulti(seed, BubbleMediaEmbeds::revision(inputs.roomId, m));
        return {m.eventId, seed};
    }
};

ThreadMessagePainter::ThreadMessagePainter(ListAvatarPainter* avatars) : d_(std::make_unique<Private>())
{
    d_->avatars = avatars;
}

ThreadMessagePainter::~ThreadMessagePainter()
{
    *d_->alive = false;
}

void ThreadMessagePainter::setDevicePixelRatio(qreal ratio)
{
    if (qFuzzyCompare(ratio, d_->devicePixelRatio))
        return;
    d_->devicePixelRatio = ratio;
    clearCache();
}

void ThreadMessagePainter::setRepaint(std::function<void()> repaint)
{
    d_->repaint = std::move(repaint);
}

QRectF ThreadMessagePainter::pictureRect(const ThreadMessageRow& row, const QRect& rect) const
{
    const QRectF box = layoutOf(row, rect.width())->picture;
    return box.isNull() ? box : box.translated(rect.topLeft());
}

void ThreadMessagePainter::setTheme(const AppThemeData& theme)
{
    if (theme == theme_)
        return;
    theme_ = theme;
    clearCache();
}

void ThreadMessagePainter::setInputs(const Inputs& inputs)
{
    d_->inputs = inputs;
    // Quotes and highlights depend on them: every row is measured again.
    clearCache();
}

void ThreadMessagePainter::setServices(std::shared_ptr<ThreadMessageServices> services)
{
    d_->services = std::move(services);
    clearCache();
}

void ThreadMessagePainter::setThumbnailSource(std::shared_ptr<ReplyThumbnailSource> source)
{
    d_->thumbnails = std::move(source);
    d_->quoteThumbs.clear();
}

void ThreadMessagePainter::setMessages(const ThreadMessageListModel* model)
{
    d_->model = model;
}

void ThreadMessagePainter::setRetrying(const QSet<QString>& eventIds)
{
    d_->retrying = eventIds;
}

void ThreadMessagePainter::clearCache()
{
    d_->layouts.clear();
    d_->sizes.clear();
    d_->metrics = {};
}

int ThreadMessagePainter::cachedLayoutCount() const
{
    return int(d_->layouts.size());
}

QString ThreadMessagePainter::formatKilobytes(qint64 bytes)
{
    return QString::number(double(bytes) / 1024.0, 'f', 1) + u" KB"_s;
}

bool ThreadMessagePainter::isImageFile(const std::optional<QString>& name)
{
    if (!name)
        return false;
    const QString lower = name->toLower();
    for (const char16_t* suffix : {u".png", u".jpg", u".jpeg", u".webp", u".gif", u".heic"}) {
        if (lower.endsWith(QStringView(suffix)))
            return true;
    }
    return false;
}

bool ThreadMessagePainter::showsPicture(const TimelineMessage& m)
{
    return m.mediaUrl.has_value() && (m.type == MessageType::image || isImageFile(m.filename));
}

bool ThreadMessagePainter::showsCard(const TimelineMessage& m)
{
    return m.mediaUrl.has_value() && !showsPicture(m)
        && (m.type == MessageType::file || m.type == MessageType::video || m.type == MessageType::audio);
}

std::vector<std::pair<QString, int>> ThreadMessagePainter::shownReactions(const TimelineMessage& m)
{
    std::vector<std::pair<QString, int>> shown;
    for (auto it = m.reactions.cbegin(); it != m.reactions.cend() && shown.size() < 3; ++it)
        shown.emplace_back(it.key(), it.value());
    return shown;
}

std::shared_ptr<const ThreadMessagePainter::Layout> ThreadMessagePainter::layoutOf(const ThreadMessageRow& row,
    int width) const
{
    const auto key = d_->keyOf(row, width);
    if (const auto it = d_->layouts.constFind(key); it != d_->layouts.cend())
        return *it;
    if (d_->layouts.size() >= kLayoutCacheSize)
        d_->layouts.clear();
    auto layout = std::make_shared<const Layout>(build(row, width));
    d_->layouts.insert(key, layout);
    // Sizes of replies that changed since stay behind; a long session starts over now and then.
    if (d_->sizes.size() > kSizeCacheSize)
        d_->sizes.clear();
    d_->sizes.insert(key, layout->size);
    return layout;
}

QSize ThreadMessagePainter::sizeFor(const ThreadMessageRow& row, int width) const
{
    const auto key = d_->keyOf(row, width);
    if (const auto it = d_->sizes.constFind(key); it != d_->sizes.cend())
        return *it;
    return QSize(width, estimateHeight(row, width));
}

QSize ThreadMessagePainter::measure(const ThreadMessageRow& row, int width) const
{
    return layoutOf(row, width)->size;
}

bool ThreadMessagePainter::isMeasured(const ThreadMessageRow& row, int width) const
{
    return d_->sizes.contains(d_->keyOf(row, width));
}

const ThreadMessagePainter::Metrics& ThreadMessagePainter::metrics() const
{
    if (d_->metrics.valid)
        return d_->metrics;
    Metrics& m = d_->metrics;
    // The body text's line height and mean character width, from the text layout itself: one line, and a
    // sentence of everyday Vietnamese laid out on one line.
    const QString sample = u"Mình gửi bản nháp hợp đồng rồi, mọi người xem giúp phần điều khoản thanh toán nhé."_s;
    BubbleTextLayout::Inputs inputs;
    inputs.text = u"Ag"_s;
    inputs.expanded = true;
    m.bodyLine = BubbleTextLayout(inputs, theme_, d_->devicePixelRatio, 10'000).size().height();
    inputs.text = sample;
    m.bodyChar = BubbleTextLayout(inputs, theme_, d_->devicePixelRatio, 10'000).size().width() / sample.size();
    m.name = QFontMetricsF(font(700, 12)).height();
    m.notice = QFontMetricsF(font(400, 11, true)).height();
    m.valid = true;
    return m;
}

int ThreadMessagePainter::estimateHeight(const ThreadMessageRow& row, int width) const
{
    const Metrics& metric = metrics();
    const TimelineMessage& m = row.message;
    if (row.notice)
        return int(std::ceil(4 + metric.notice + 8 + 4));
    const qreal column = m.isMe ? 0 : kAvatarColumn;
    const qreal maxBubble = qMax<qreal>(120, qMin(kMaxBubble, width - kEdge * 2 - column - 40));
    const qreal inner = maxBubble - kPadH * 2;
    qreal y = kPadV;
    if (!m.isMe && row.firstInGroup)
        y += metric.name + 2;
    if (m.replyToEventId && !m.replyToEventId->isEmpty() && *m.replyToEventId != d_->inputs.threadRootId)
        y += kQuoteHeight + 6;
    const auto [picture, card, text] = contentOf(m);
    if (picture)
        y += fitted(QSizeF(m.mediaWidth.value_or(0), m.mediaHeight.value_or(0)), qMin(inner, kPictureWidth),
                 kPictureHeight).height() + 6;
    else if (card)
        y += kCardHeight + 6;
    if (!text.isEmpty()) {
        // Lines by paragraph, each wrapped at the mean character width.
        const qreal perLine = qMax<qreal>(1, std::floor(inner / qMax<qreal>(1, metric.bodyChar)));
        int lines = 0;
        qsizetype start = 0;
        while (start <= text.size()) {
            qsizetype end = text.indexOf(u'\n', start);
            if (end < 0)
                end = text.size();
            lines += qMax(1, int(std::ceil(qreal(end - start) / perLine)));
            start = end + 1;
        }
        y += lines * metric.bodyLine;
    }
    y += 4 + qMax<qreal>(16, kChipHeight) + kPadV;
    return int(std::ceil(y + (row.lastInGroup ? 12 : 4)));
}

ThreadMessagePainter::Layout ThreadMessagePainter::build(const ThreadMessageRow& row, int width) const
{
    Layout L;
    const TimelineMessage& m = row.message;
    const qreal W = width;
    const bool dark = theme_.isDark();
    L.highlighted = d_->inputs.highlightedEventId && *d_->inputs.highlightedEventId == m.eventId;
    const qreal below = row.lastInGroup ? 12 : 4;

    if (row.notice) {
        L.notice = true;
        L.pillText = m.body;
        const QFont f = font(400, 11, true);
        const qreal textWidth = qMin(advance(f, m.body), W - 48);
        const qreal h = QFontMetricsF(f).height() + 8;
        L.pill = QRectF((W - textWidth - 20) / 2, 4, textWidth + 20, h);
        L.size = QSize(width, int(std::ceil(L.pill.bottom() + 4)));
        return L;
    }

    L.mine = m.isMe;
    const bool first = row.firstInGroup;
    const qreal column = L.mine ? 0 : kAvatarColumn;
    const qreal maxBubble = qMax<qreal>(120, qMin(kMaxBubble, W - kEdge * 2 - column - 40));
    const qreal inner = maxBubble - kPadH * 2;
    qreal contentWidth = 0;
    qreal y = kPadV;

    // Header: the sender's name with the account status badge, others' first reply only.
    if (!L.mine && first) {
        L.nameText = m.senderName;
        const QFont nameFont = font(700, 12);
        const qreal nameHeight = QFontMetricsF(nameFont).height();
        if (d_->services) {
            if (auto label = d_->services->senderAccountStatusLabel(d_->inputs.roomId, m.senderId); label
                && !label->trimmed().isEmpty())
                L.badgeText = label->trimmed();
        }
        const qreal badgeWidth = L.badgeText.isEmpty() ? 0 : advance(font(600, 10), L.badgeText) + 14;
        const qreal nameWidth = qMin(advance(nameFont, m.senderName), inner - (badgeWidth ? badgeWidth + 6 : 0));
        L.name = QRectF(0, y, nameWidth, nameHeight);
        if (badgeWidth)
            L.badge = QRectF(nameWidth + 6, y + (nameHeight - 16) / 2, badgeWidth, 16);
        contentWidth = qMax(contentWidth, nameWidth + (badgeWidth ? badgeWidth + 6 : 0));
        y += nameHeight + 2;
    }

    // The quote of the answered reply; answering the root shows none.
    if (m.replyToEventId && !m.replyToEventId->isEmpty() && *m.replyToEventId != d_->inputs.threadRootId) {
        L.quoteTarget = *m.replyToEventId;
        L.quoted = d_->model ? d_->model->messageById(*m.replyToEventId) : nullptr;
        if (L.quoted) {
            L.quoteName = L.quoted->senderName;
            L.quoteText = ThreadComposer::formatReplyQuoteText(*L.quoted);
        } else {
            L.quoteName = u"Tin nhắn đã trả lời"_s;
            L.quoteText = u"Chạm để xem tin nhắn gốc"_s;
        }
        const bool thumb = L.quoted && MessageBubbleRules::isMediaMessage(*L.quoted);
        const qreal natural = 3 + 8 + 16 + qMax(advance(font(700, 11), L.quoteName), advance(font(400, 11.5), L.quoteText))
            + 10 + (thumb ? kQuoteThumb + 6 : 0);
        const qreal quoteWidth = qMin(inner, qMax<qreal>(140, natural));
        L.quote = QRectF(0, y, quoteWidth, kQuoteHeight);
        if (thumb)
            L.quoteThumb = QRectF(quoteWidth - kQuoteThumb - 3, y + (kQuoteHeight - kQuoteThumb) / 2, kQuoteThumb,
                kQuoteThumb);
        contentWidth = qMax(contentWidth, quoteWidth);
        y += kQuoteHeight + 6;
    }

    // Content: a picture or a card, then the text (the caption under media).
    const auto [picture, card, text] = contentOf(m);
    if (picture) {
        QSizeF natural(m.mediaWidth.value_or(0), m.mediaHeight.value_or(0));
        if (BubbleMediaEmbed* embed = BubbleMediaEmbeds::of(BubbleContent::image))
            natural = embed->sizeFor(d_->inputs.roomId, m, qMin(inner, kPictureWidth));
        const QSizeF box = fitted(natural, qMin(inner, kPictureWidth), kPictureHeight);
        L.picture = QRectF(0, y, box.width(), box.height());
        contentWidth = qMax(contentWidth, box.width());
        y += box.height() + 6;
    } else if (card) {
        L.cardName = m.filename.value_or(QString()).isEmpty() ? m.body : *m.filename;
        L.cardSize = m.fileSize ? formatKilobytes(*m.fileSize) : QString();
        L.cardGlyph = m.type == MessageType::video ? g::videocam
                      : m.type == MessageType::audio ? threadglyph::audiotrack
                                                     : threadglyph::description;
        const qreal cardWidth = qMin(inner, kCardWidth);
        L.card = QRectF(0, y, cardWidth, kCardHeight);
        contentWidth = qMax(contentWidth, cardWidth);
        y += kCardHeight + 6;
    }
    if (!text.isEmpty()) {
        BubbleTextLayout::Inputs inputs;
        inputs.text = text;
        inputs.roomId = d_->inputs.roomId;
        inputs.isMe = L.mine || dark;
        inputs.expanded = true;
        if (L.highlighted)
            inputs.searchQuery = d_->inputs.highlightQuery;
        L.text = std::make_shared<BubbleTextLayout>(inputs, theme_, d_->devicePixelRatio, inner);
        L.textAt = QPointF(0, y);
        contentWidth = qMax(contentWidth, L.text->size().width());
        y += L.text->size().height();
    }

    // Footer: time, send mark, reaction chips.
    y += 4;
    const QFont timeFont = font(400, 10);
    const qreal lineHeight = qMax<qreal>(16, kChipHeight);
    qreal x = 0;
    L.timeText = ChatClockFormat::clockForActiveAccount(m.timestamp);
    L.time = QRectF(x, y, advance(timeFont, L.timeText), lineHeight);
    x = L.time.right();
    if (L.mine) {
        bool seen = false;
        bool hasRetry = false;
        if (d_->services) {
            seen = d_->services->isSeen(d_->inputs.roomId, m.eventId);
            hasRetry = d_->services->retryAction(d_->inputs.roomId, m.eventId).has_value();
        }
        L.face = MessageSendState::faceOf(m.status, seen, d_->retrying.contains(m.eventId), hasRetry);
        L.mark = QRectF(x + 4, y + (lineHeight - 14) / 2, 14, 14);
        x = L.mark.right();
        if (L.face.offersRetry) {
            L.retry = QRectF(x + 4, y, advance(font(600, 10), u"Gửi lại"_s) + 8, lineHeight);
            x = L.retry.right();
        }
    }
    for (const auto& [emoji, count] : shownReactions(m)) {
        Layout::Chip chip;
        chip.emoji = emoji;
        chip.mine = m.myReactions.contains(emoji);
        chip.label = count > 1 ? emoji + u' ' + QString::number(count) : emoji;
        const QFont f = ReactionChips::emojiFont(13, chip.mine ? QFont::Bold : QFont::Normal);
        const qreal chipWidth = advance(f, chip.label) + 14;
        if (x + 6 + chipWidth > inner && x > 0) {
            // A full line wraps the chips under the time.
            y += lineHeight + 4;
            x = -6;
        }
        chip.rect = QRectF(x + 6, y, chipWidth, kChipHeight);
        x = chip.rect.right();
        L.chips.push_back(chip);
        contentWidth = qMax(contentWidth, x);
    }
    contentWidth = qMax(contentWidth, x);
    y += lineHeight;
    const qreal bubbleWidth = qMin(maxBubble, contentWidth + kPadH * 2);
    const qreal bubbleHeight = y + kPadV;

    // Place the bubble and move every content rectangle into it.
    const qreal left = L.mine ? W - kEdge - bubbleWidth : kEdge + kAvatarColumn;
    L.bubble = QRectF(left, 0, bubbleWidth, bubbleHeight);
    const QPointF origin(left + kPadH, 0);
    auto place = [&](QRectF& r) {
        if (!r.isNull())
            r.translate(origin);
    };
    place(L.name);
    place(L.badge);
    place(L.quote);
    place(L.quoteThumb);
    place(L.picture);
    place(L.card);
    place(L.time);
    place(L.mark);
    place(L.retry);
    for (Layout::Chip& chip : L.chips)
        chip.rect.translate(origin);
    L.textAt += origin;
    if (!L.mine && first)
        L.avatar = QRectF(kEdge, 0, kAvatar, kAvatar);
    L.size = QSize(width, int(std::ceil(bubbleHeight + below)));
    return L;
}

void ThreadMessagePainter::paint(QPainter& painter, const QRect& rect, const ThreadMessageRow& row) const
{
    const auto layout = layoutOf(row, rect.width());
    const Layout& L = *layout;
    const TimelineMessage& m = row.message;
    const bool dark = theme_.isDark();
    const QColor primary = AppColors::primaryOf(theme_);
    const QColor muted = AppColors::textSecondary(theme_);
    painter.save();
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (L.highlighted) {
        QColor tint = primary;
        tint.setAlphaF(0.18);
        painter.fillRect(QRectF(0, 0, rect.width(), rect.height()), tint);
    }
    if (L.notice) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 12));
        painter.drawRoundedRect(L.pill, L.pill.height() / 2, L.pill.height() / 2);
        drawLine(painter, L.pill.adjusted(10, 0, -10, 0), font(400, 11, true), muted, L.pillText, Qt::AlignCenter);
        painter.restore();
        return;
    }

    if (!L.avatar.isNull() && d_->avatars)
        d_->avatars->paint(painter, L.avatar, m.senderAvatar, m.senderName, theme_, d_->devicePixelRatio);

    const QColor fill = L.mine ? primary : (dark ? QColor(0x2A2F3A) : QColor(0xEEF1F5));
    const QColor ink = L.mine ? QColor(Qt::white) : (dark ? QColor(0xE5E7EB) : QColor(0x1F2937));
    const QColor soft = L.mine ? QColor(255, 255, 255, 190) : muted;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(bubblePath(L.bubble, L.mine));

    if (!L.name.isNull()) {
        drawLine(painter, L.name, font(700, 12), dark ? QColor(0x93C5FD) : primary, L.nameText);
        if (!L.badge.isNull()) {
            const QColor badge = SenderAccountStatusBadge::isAlertText(L.badgeText) ? QColor(0xEF4444) : muted;
            QColor ground = badge;
            ground.setAlphaF(0.14);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ground);
            painter.drawRoundedRect(L.badge, 8, 8);
            drawLine(painter, L.badge, font(600, 10), badge, L.badgeText, Qt::AlignCenter);
        }
    }

    if (!L.quote.isNull()) {
        QColor ground = L.mine ? QColor(255, 255, 255, 36) : (dark ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 10));
        QPainterPath block;
        block.addRoundedRect(L.quote, 8, 8);
        painter.fillPath(block, ground);
        painter.save();
        painter.setClipPath(block);
        painter.fillRect(QRectF(L.quote.left(), L.quote.top(), 3, L.quote.height()),
            L.mine ? QColor(Qt::white) : primary);
        painter.restore();
        const qreal textRight = L.quoteThumb.isNull() ? L.quote.right() - 8 : L.quoteThumb.left() - 6;
        const QRectF top(L.quote.left() + 11, L.quote.top() + 3, textRight - L.quote.left() - 11, 16);
        drawIconGlyph(painter, QRectF(top.left(), top.top(), 14, 16), g::reply, L.mine ? ink : primary, 13);
        drawLine(painter, top.adjusted(16, 0, 0, 0), font(700, 11), L.mine ? ink : primary, L.quoteName);
        drawLine(painter, QRectF(top.left(), top.bottom(), top.width(), 17), font(400, 11.5), soft, L.quoteText);
        if (!L.quoteThumb.isNull() && L.quoted) {
            ReplyThumbnailFace face;
            face.isVideo = L.quoted->type == MessageType::video;
            const QString id = L.quoted->eventId;
            if (const auto it = d_->quoteThumbs.constFind(id); it != d_->quoteThumbs.cend()) {
                face.picture = *it;
                face.loading = it->isNull();
            } else if (d_->thumbnails) {
                if (const auto bytes = d_->thumbnails->memoryMedia(id)) {
                    face.picture = decodeReplyThumbnail(*bytes, kQuoteThumb);
                    d_->quoteThumbs.insert(id, face.picture);
                } else {
                    d_->quoteThumbs.insert(id, QImage());
                    face.loading = true;
                    auto fetch = [](std::shared_ptr<ReplyThumbnailSource> source, QString roomId, TimelineMessage quoted,
                                     Private* d, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
                        const QString eventId = quoted.eventId;
                        const auto bytes = co_await fetchReplyThumbnailBytes(source, roomId, quoted);
                        if (!*alive)
                            co_return;
                        const QImage image = bytes ? decodeReplyThumbnail(*bytes, kQuoteThumb) : QImage();
                        // A miss keeps a one-pixel mark so that it is not asked again and shows the kind icon.
                        d->quoteThumbs.insert(eventId, image.isNull() ? QImage(1, 1, QImage::Format_ARGB32) : image);
                        if (d->repaint)
                            d->repaint();
                    };
                    fetch(d_->thumbnails, d_->inputs.roomId, *L.quoted, d_.get(), d_->alive);
                }
            }
            if (face.picture.width() <= 1)
                face.picture = QImage();
            paintReplyThumbnail(painter, L.quoteThumb, face, dark);
        }
    }

    if (!L.picture.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(L.picture, 8, 8);
        painter.save();
        painter.setClipPath(clip);
        if (BubbleMediaEmbed* embed = BubbleMediaEmbeds::of(BubbleContent::image)) {
            embed->paint(painter, L.picture, d_->inputs.roomId, m, theme_);
        } else {
            painter.fillRect(L.picture, dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 16));
            drawIconGlyph(painter, L.picture, threadglyph::image, soft, 32);
        }
        painter.restore();
    }

    if (!L.card.isNull()) {
        QPainterPath cardPath;
        cardPath.addRoundedRect(L.card, 10, 10);
        painter.fillPath(cardPath, L.mine ? QColor(255, 255, 255, 36) : (dark ? QColor(255, 255, 255, 14) : QColor(Qt::white)));
        const QRectF icon(L.card.left() + 8, L.card.top() + 8, 36, 36);
        QPainterPath tile;
        tile.addRoundedRect(icon, 8, 8);
        QColor tileColor = L.mine ? QColor(Qt::white) : primary;
        tileColor.setAlphaF(0.18);
        painter.fillPath(tile, tileColor);
        drawIconGlyph(painter, icon, L.cardGlyph, L.mine ? ink : primary, 20);
        const qreal textLeft = icon.right() + 8;
        const qreal textWidth = L.card.right() - 34 - textLeft;
        if (L.cardSize.isEmpty()) {
            drawLine(painter, QRectF(textLeft, L.card.top(), textWidth, L.card.height()), font(600, 13), ink, L.cardName);
        } else {
            drawLine(painter, QRectF(textLeft, L.card.top() + 8, textWidth, 18), font(600, 13), ink, L.cardName);
            drawLine(painter, QRectF(textLeft, L.card.top() + 27, textWidth, 16), font(400, 11), soft, L.cardSize);
        }
        drawIconGlyph(painter, QRectF(L.card.right() - 30, L.card.top(), 24, L.card.height()), g::download,
            L.mine ? ink : primary, 20);
    }

    if (L.text) {
        painter.save();
        painter.setPen(ink);
        L.text->paint(painter, L.textAt);
        painter.restore();
    }

    drawLine(painter, L.time, font(400, 10), soft, L.timeText);
    if (!L.mark.isNull()) {
        char16_t glyph = g::done;
        QColor color = soft;
        switch (L.face.mark) {
        case MessageSendState::Mark::spinner:
            glyph = g::schedule;
            break;
        case MessageSendState::Mark::failed:
            glyph = g::error;
            color = QColor(0xFCA5A5);
            break;
        case MessageSendState::Mark::sent:
            break;
        case MessageSendState::Mark::seen:
            glyph = g::doneAll;
            color = QColor(Qt::white);
            break;
        }
        drawIconGlyph(painter, L.mark, glyph, color, 14);
        if (!L.retry.isNull())
            drawLine(painter, L.retry, font(600, 10), QColor(0xFECACA), u"Gửi lại"_s, Qt::AlignCenter);
    }
    for (const Layout::Chip& chip : L.chips) {
        painter.setPen(chip.mine ? QPen(primary, 1) : Qt::NoPen);
        painter.setBrush(L.mine ? QColor(255, 255, 255, 40) : (dark ? QColor(255, 255, 255, 20) : QColor(Qt::white)));
        painter.drawRoundedRect(chip.rect, chip.rect.height() / 2, chip.rect.height() / 2);
        drawLine(painter, chip.rect, ReactionChips::emojiFont(13, chip.mine ? QFont::Bold : QFont::Normal), ink,
            chip.label, Qt::AlignCenter);
    }
    painter.restore();
}

ThreadMessageHit ThreadMessagePainter::hitTest(const ThreadMessageRow& row, const QRect& rect, const QPoint& point) const
{
    const auto layout = layoutOf(row, rect.width());
    const Layout& L = *layout;
    const QPointF p = QPointF(point - rect.topLeft());
    if (L.notice)
        return {};
    for (const Layout::Chip& chip : L.chips) {
        if (chip.rect.contains(p))
            return {ThreadMessageHit::Action::reaction, chip.emoji};
    }
    if (!L.retry.isNull() && L.retry.contains(p))
        return {ThreadMessageHit::Action::retry, row.message.eventId};
    if (!L.avatar.isNull() && L.avatar.contains(p))
        return {ThreadMessageHit::Action::avatar, row.message.senderId};
    if (!L.quote.isNull() && L.quote.contains(p))
        return {ThreadMessageHit::Action::quote, L.quoteTarget};
    if (!L.card.isNull() && L.card.contains(p))
        return {ThreadMessageHit::Action::card, row.message.eventId};
    if (!L.picture.isNull() && L.picture.contains(p))
        return {ThreadMessageHit::Action::media, row.message.eventId};
    if (L.bubble.contains(p))
        return {ThreadMessageHit::Action::bubble, row.message.eventId};
    return {};
}

// -- the view --

class ThreadMessageList::Delegate final : public QStyledItemDelegate
{
public:
    Delegate(ThreadMessageList& list) : QStyledItemDelegate(&list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int width = list_.viewport()->width();
        Q_UNUSED(option);
        return list_.painter().sizeFor(list_.model_->rows()[size_t(index.row())], width);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        list_.painter().paint(*painter, option.rect, list_.model_->rows()[size_t(index.row())]);
    }

private:
    ThreadMessageList& list_;
};

ThreadMessageList::ThreadMessageList(QWidget* parent)
    : QListView(parent), model_(new ThreadMessageListModel(this)), avatars_(new ListAvatarPainter(this)),
      painter_(std::make_unique<ThreadMessagePainter>(avatars_)), delegate_(new Delegate(*this)),
      longPress_(new QTimer(this))
{
    setObjectName(u"thread_message_list"_s);
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    painter_->setMessages(model_);
    painter_->setDevicePixelRatio(devicePixelRatioF());
    painter_->setRepaint([this] { viewport()->update(); });
    longPress_->setSingleShot(true);
    longPress_->setInterval(kLongPressMs);
    connect(longPress_, &QTimer::timeout, this, [this] {
        longPressFired_ = true;
        activateAt(pressAt_, true, false);
    });
    connect(avatars_, &ListAvatarPainter::pictureArrived, viewport(), qOverload<>(&QWidget::update));
    applyTheme();
}

ThreadMessageList::~ThreadMessageList() = default;

void ThreadMessageList::setRoom(const QString& roomId, const QString& threadRootId)
{
    inputs_.roomId = roomId;
    inputs_.threadRootId = threadRootId;
    painter_->setInputs(inputs_);
    scheduleDelayedItemsLayout();
}

void ThreadMessageList::setMessages(std::vector<TimelineMessage> messages)
{
    model_->setMessages(std::move(messages));
    setVisible(model_->rowCount() > 0);
}

void ThreadMessageList::setHighlight(const std::optional<QString>& eventId, const std::optional<QString>& query)
{
    inputs_.highlightedEventId = eventId;
    inputs_.highlightQuery = query;
    painter_->setInputs(inputs_);
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void ThreadMessageList::setServices(std::shared_ptr<ThreadMessageServices> services)
{
    services_ = services;
    painter_->setServices(std::move(services));
    scheduleDelayedItemsLayout();
}

void ThreadMessageList::setThumbnailSource(std::shared_ptr<ReplyThumbnailSource> source)
{
    painter_->setThumbnailSource(std::move(source));
    viewport()->update();
}

bool ThreadMessageList::scrollToEvent(const QString& eventId)
{
    const QModelIndex index = model_->indexOfEvent(eventId);
    if (!index.isValid())
        return false;
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    return true;
}

QRect ThreadMessageList::rowRect(const QString& eventId) const
{
    const QModelIndex index = model_->indexOfEvent(eventId);
    return index.isValid() ? visualRect(index) : QRect();
}

void ThreadMessageList::activateAt(const QPoint& point, bool longPress, bool doubleTap)
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return;
    const ThreadMessageRow& row = model_->rows()[size_t(index.row())];
    const TimelineMessage message = row.message;
    const ThreadMessageHit hit = painter_->hitTest(row, visualRect(index), point);
    if (hit.action == ThreadMessageHit::Action::none)
        return;
    if (longPress) {
        emit messageLongPressed(message, message.isMe);
        return;
    }
    if (doubleTap) {
        if (hit.action != ThreadMessageHit::Action::reaction && hit.action != ThreadMessageHit::Action::quote)
            emit replyToRequested(message.eventId);
        return;
    }
    switch (hit.action) {
    case ThreadMessageHit::Action::reaction:
        emit reactRequested(message.eventId, hit.payload);
        break;
    case ThreadMessageHit::Action::quote:
        emit replyToRequested(hit.payload);
        break;
    case ThreadMessageHit::Action::avatar:
        emit profileRequested(message.senderId, message.senderName, message.senderAvatar, inputs_.roomId);
        break;
    case ThreadMessageHit::Action::card:
        if (services_)
            services_->downloadAndSave(this, message.eventId,
                message.filename.value_or(QString()).isEmpty() ? message.body : *message.filename, message.mediaUrl,
                inputs_.roomId);
        break;
    case ThreadMessageHit::Action::retry:
        retry(message.eventId);
        break;
    case ThreadMessageHit::Action::media:
        if (BubbleMediaEmbed* embed = BubbleMediaEmbeds::of(BubbleContent::image)) {
            const QRectF box = painter_->pictureRect(row, visualRect(index));
            if (const auto media = embed->hitTest(inputs_.roomId, message, box, QPointF(point) - box.topLeft()))
                embed->activate(this, inputs_.roomId, message, *media);
        }
        break;
    default:
        break;
    }
}

void ThreadMessageList::retry(const QString& eventId)
{
    if (!services_ || retrying_.contains(eventId))
        return;
    auto action = services_->retryAction(inputs_.roomId, eventId);
    if (!action)
        return;
    // The mark runs the retry once however often it is pressed, and reports a failure.
    auto* state = new MessageSendState(MessageStatus::error, false, action, this);
    retrying_.insert(eventId);
    painter_->setRetrying(retrying_);
    scheduleDelayedItemsLayout();
    QPointer<ThreadMessageList> self(this);
    connect(state, &MessageSendState::retryFailed, this, [this](const QString& text) {
        SnackBarOverlay::show(window(), SnackBar{.text = text, .style = SnackBar::Style::error,
            .duration = std::chrono::milliseconds(MessageSendState::kFailureMessageMs)});
    });
    connect(state, &MessageSendState::changed, this, [self, state, eventId] {
        if (!self || state->isRetrying())
            return;
        self->retrying_.remove(eventId);
        self->painter_->setRetrying(self->retrying_);
        self->scheduleDelayedItemsLayout();
        state->deleteLater();
    });
    state->retry();
}

int ThreadMessageList::contentsHeight() const
{
    if (model_->rowCount() == 0)
        return 0;
    // The laid-out height while a layout exists; summed from the rows before the first one.
    if (!contentsSize().isEmpty())
        return contentsSize().height();
    const int width = viewport()->width();
    int height = 0;
    for (const ThreadMessageRow& row : model_->rows())
        height += painter_->sizeFor(row, width).height();
    return height;
}

void ThreadMessageList::setFitsContents(bool fits)
{
    fitsContents_ = fits;
    if (fits) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFixedHeight(contentsHeight() + frameWidth() * 2);
    }
}

bool ThreadMessageList::measureRowsIn(const QRect& area)
{
    const int width = viewport()->width();
    const auto& rows = model_->rows();
    bool measuredAny = false;
    // Measuring can move rows into the area (a row above it grew shorter): a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        bool changed = false;
        QModelIndex index = indexAt(QPoint(1, qMax(0, area.top())));
        if (!index.isValid() && !rows.empty() && area.top() <= 0)
            index = model_->index(0);
        for (int i = index.isValid() ? index.row() : int(rows.size()); i < int(rows.size()); ++i) {
            const QRect rect = visualRect(model_->index(i));
            if (rect.top() > area.bottom())
                break;
            const ThreadMessageRow& row = rows[size_t(i)];
            if (painter_->isMeasured(row, width))
                continue;
            const int estimate = painter_->sizeFor(row, width).height();
            measuredAny = true;
            changed = painter_->measure(row, width).height() != estimate || changed;
        }
        if (!changed)
            break;
        // Lay out again with the measured heights; a list at its newest reply stays there.
        QScrollBar* bar = verticalScrollBar();
        const bool atEnd = bar->value() >= bar->maximum() && bar->maximum() > 0;
        doItemsLayout();
        if (atEnd)
            bar->setValue(bar->maximum());
    }
    return measuredAny;
}

void ThreadMessageList::paintEvent(QPaintEvent* event)
{
    measureRowsIn(event->rect());
    QListView::paintEvent(event);
}

void ThreadMessageList::updateGeometries()
{
    QListView::updateGeometries();
    const int height = contentsHeight();
    if (height == lastContentsHeight_)
        return;
    lastContentsHeight_ = height;
    // A list that cannot scroll by itself shows all its rows: its height follows them.
    if (fitsContents_ || verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        setFixedHeight(height + frameWidth() * 2);
    emit contentsHeightChanged(height);
}

void ThreadMessageList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressAt_ = event->position().toPoint();
        longPressFired_ = false;
        longPress_->start();
    }
    event->accept();
}

void ThreadMessageList::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = longPress_->isActive();
    longPress_->stop();
    if (event->button() == Qt::LeftButton && wasPressed && !longPressFired_)
        activateAt(event->position().toPoint(), false, false);
    event->accept();
}

void ThreadMessageList::mouseDoubleClickEvent(QMouseEvent* event)
{
    longPress_->stop();
    if (event->button() == Qt::LeftButton)
        activateAt(event->position().toPoint(), false, true);
    event->accept();
}

void ThreadMessageList::contextMenuEvent(QContextMenuEvent* event)
{
    // A right click is the desktop's long press.
    activateAt(event->pos(), true, false);
    event->accept();
}

void ThreadMessageList::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyTheme();
}

void ThreadMessageList::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    scheduleDelayedItemsLayout();
}

void ThreadMessageList::applyTheme()
{
    painter_->setTheme(WidgetTheme::of(this));
    scheduleDelayedItemsLayout();
    viewport()->update();
}

} // namespace zv
