#include "features/chat_room/bubbles/message_bubble_painter.h"

#include "features/chat_cards/compact_read_receipt_avatars.h"
#include "features/chat_cards/decryption_failure_bubble.h"
#include "features/chat_cards/message_send_state.h"
#include "features/chat_room/reactions/quick_reaction_bar.h"
#include "features/chat_room/reactions/reaction_chips.h"
#include "features/chat_room/bubbles/bubble_reply_thumbnail.h"
#include "features/voice_views/voice_face_states.h"
#include "features/voice_views/voice_player_face.h"

#include "core/ai/smart_date_keyword_detector.h"
#include "core/matrix/matrix_poll.h"
#include "core/matrix/matrix_task.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/theme/vanu_colors.h"
#include "core/ui_logic/shared_component_colors.h"
#include "core/utils/chat_clock_format.h"
#include "core/utils/contact_link_hosts.h"
#include "features/chat_room/bubbles/bubble_glyphs.h"
#include "features/chat_room/bubbles/bubble_media_embed.h"
#include "features/thread_widgets/thread_summary_bar.h"
#include "features/chat_room/bubbles/bubble_text_layout.h"
#include "features/chat_room/bubbles/message_bubble_rules.h"
#include "features/chat_room/bubbles/message_preview_text.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/shared_widget_services.h"
#include "shared/widgets/widget_theme.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QHash>
#include <QStaticText>
#include <QTextLayout>

#include <array>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace cc = component_colors;
namespace g = bubble_glyph;

constexpr qreal kSide = 10;
constexpr qreal kAvatar = 32;
constexpr qreal kAvatarGap = 8;
constexpr qreal kReceiptGap = 5;
constexpr qreal kTimeLineHeight = 16;
// How far the quick-reaction bar reaches past the bubble's right edge.
constexpr qreal kQuickBarOverhang = 6;
constexpr qreal kCardPadding = 10;
constexpr qreal kNoticeMaxWidth = 560;
constexpr qreal kTaskChipHeight = 18;
constexpr qreal kTaskChipPadding = 8;

QString taskChipText()
{
    return QStringLiteral("Tạo việc / Lịch hẹn (AI)");
}

QFont font(int weight, double size, bool italic = false)
{
    QFont f = WidgetTheme::font(weight, size, 0);
    f.setItalic(italic);
    return f;
}

// One line of plain text shaped when the row is laid out, so painting the row again shapes nothing.
struct ShapedLine
{
    QStaticText text;
    QFont font;

    bool isEmpty() const { return text.text().isEmpty(); }
};

// Short texts recur from row to row (times, names, marks): their shaped lines and advances are kept by font and
// text, so that laying out a row coming into view shapes only what is new. Dropped with the row layouts.
struct FontText
{
    QFont font;
    QString text;

    bool operator==(const FontText&) const = default;
};

size_t qHash(const FontText& k, size_t seed = 0)
{
    return qHashMulti(seed, k.font, k.text);
}

// Enough for the texts of many screens of rows; the whole set goes when it is full.
constexpr qsizetype kKeptTexts = 4096;

QHash<FontText, QStaticText>& keptShapes()
{
    static QHash<FontText, QStaticText> kept;
    return kept;
}

QHash<FontText, qreal>& keptAdvances()
{
    static QHash<FontText, qreal> kept;
    return kept;
}

ShapedLine shapedLine(const QString& text, const QFont& f)
{
    ShapedLine line;
    line.font = f;
    FontText key{f, text};
    QHash<FontText, QStaticText>& kept = keptShapes();
    if (const auto it = kept.constFind(key); it != kept.constEnd()) {
        line.text = *it;
        return line;
    }
    line.text.setTextFormat(Qt::PlainText);
    line.text.setText(text);
    line.text.prepare(QTransform(), f);
    if (kept.size() >= kKeptTexts)
        kept.clear();
    kept.insert(std::move(key), line.text);
    return line;
}

// Draws the line in `box`, placed as QPainter::drawText would place it with `align`.
void drawShaped(QPainter& painter, const ShapedLine& line, const QRectF& box, Qt::Alignment align, const QColor& color)
{
    if (line.isEmpty())
        return;
    painter.setFont(line.font);
    painter.setPen(color);
    const QSizeF size = line.text.size();
    qreal x = box.left();
    if (align & Qt::AlignHCenter)
        x = box.left() + (box.width() - size.width()) / 2;
    else if (align & Qt::AlignRight)
        x = box.right() - size.width();
    painter.drawStaticText(QPointF(x, box.top() + (box.height() - size.height()) / 2), line.text);
}

// Plain text broken into at most `maxLines` lines of `width`, the last one elided.
struct PlainLines
{
    QStringList lines;
    std::vector<ShapedLine> shaped;
    QFont font;
    qreal lineHeight = 0;
    qreal width = 0;

    qreal height() const { return lines.size() * lineHeight; }
};

PlainLines plainLines(const QString& text, const QFont& f, qreal width, int maxLines)
{
    PlainLines result;
    result.font = f;
    const QFontMetricsF metrics(f);
    result.lineHeight = std::ceil(metrics.height());
    const QString flat = QString(text).replace(u'\n', u' ');
    QTextLayout layout(flat, f);
    layout.beginLayout();
    while (result.lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(1, width));
        const bool last = result.lines.size() == maxLines - 1;
        QString piece = flat.mid(line.textStart(), last ? -1 : line.textLength());
        if (last)
            piece = metrics.elidedText(piece.trimmed(), Qt::ElideRight, width);
        result.lines << piece.trimmed();
        result.width = std::max(result.width, std::min(width, metrics.horizontalAdvance(result.lines.back())));
    }
    layout.endLayout();
    result.width = std::ceil(result.width);
    result.shaped.reserve(size_t(result.lines.size()));
    for (const QString& line : result.lines)
        result.shaped.push_back(shapedLine(line, f));
    return result;
}

void drawLines(QPainter& painter, const PlainLines& lines, const QPointF& topLeft, const QColor& color,
               Qt::Alignment align = Qt::AlignLeft, qreal boxWidth = -1, bool underline = false)
{
    const qreal width = boxWidth < 0 ? lines.width : boxWidth;
    for (size_t i = 0; i < lines.shaped.size(); ++i) {
        const QRectF box(topLeft.x(), topLeft.y() + qreal(i) * lines.lineHeight, width, lines.lineHeight);
        if (underline) {
            ShapedLine line = lines.shaped[i];
            line.font.setUnderline(true);
            drawShaped(painter, line, box, align, color);
        } else {
            drawShaped(painter, lines.shaped[i], box, align, color);
        }
    }
}

qreal advance(const QFont& f, const QString& text)
{
    FontText key{f, text};
    QHash<FontText, qreal>& kept = keptAdvances();
    if (const auto it = kept.constFind(key); it != kept.constEnd())
        return *it;
    const qreal width = std::ceil(QFontMetricsF(f).horizontalAdvance(text));
    if (kept.size() >= kKeptTexts)
        kept.clear();
    kept.insert(std::move(key), width);
    return width;
}

QPainterPath roundedPath(const QRectF& r, const MessageBubbleRules::Corners& c)
{
    QPainterPath path;
    path.moveTo(r.left() + c.topLeft, r.top());
    path.lineTo(r.right() - c.topRight, r.top());
    path.arcTo(QRectF(r.right() - 2 * c.topRight, r.top(), 2 * c.topRight, 2 * c.topRight), 90, -90);
    path.lineTo(r.right(), r.bottom() - c.bottomRight);
    path.arcTo(QRectF(r.right() - 2 * c.bottomRight, r.bottom() - 2 * c.bottomRight, 2 * c.bottomRight, 2 * c.bottomRight), 0, -90);
    path.lineTo(r.left() + c.bottomLeft, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * c.bottomLeft, 2 * c.bottomLeft, 2 * c.bottomLeft), 270, -90);
    path.lineTo(r.left(), r.top() + c.topLeft);
    path.arcTo(QRectF(r.left(), r.top(), 2 * c.topLeft, 2 * c.topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

bool offersKeyRequest(const TimelineMessage& m)
{
    return DecryptionFailureBubble::faceOf(DecryptionFailureBubble::kindOf(m.decryptionFailureKind)).tappable;
}

} // namespace

// A card drawn inside a bubble: file, forwarded file, location, undecryptable view, recalled line and the
// stand-ins of media, calls, polls and tasks.
struct BubbleCard
{
    QRectF rect;
    bool boxed = true;
    QColor fill;
    bool border = false;
    char16_t icon = 0;
    qreal iconSize = 24;
    QRectF iconRect;
    QColor iconColor;
    QColor iconCircle;
    QString topLine;
    QRectF topLineRect;
    PlainLines title;
    QPointF titleAt;
    QColor titleColor;
    PlainLines subtitle;
    QPointF subtitleAt;
    QColor subtitleColor;
    bool subtitleUnderline = false;
    char16_t trailing = 0;
    QRectF trailingRect;
    QColor trailingColor;
    // The "Hỏi AI" button of file cards, before the trailing one.
    bool askAi = false;
    QRectF askAiRect;
    // A voice message: the player's face, this wide, inside the card's padding.
    bool voice = false;
    qreal voiceWidth = 0;
};

struct MessageBubblePainter::Layout
{
    BubbleContent content = BubbleContent::text;
    BubbleClassification classification;
    qreal height = 0;
    bool mine = false;
    bool highlighted = false;

    // The notice pill.
    QRectF pill;
    QRectF pillIcon;
    char16_t pillGlyph = 0;
    QColor pillIconColor;
    PlainLines pillText;
    QRectF pillTextRect;
    QString pillClock;
    ShapedLine pillClockLine;
    QRectF pillClockRect;

    // The sender.
    QRectF avatar;
    std::optional<QString> avatarUrl;
    QString senderName;
    ShapedLine senderLine;
    QRectF senderRect;
    QColor senderColor;
    QString statusLabel;
    QRectF statusRect;

    QRectF bubble;
    MessageBubbleRules::Corners corners;
    bool boxed = true;

    // The reply quote.
    QRectF quote;
    QString quoteHeader;
    ShapedLine quoteHeaderLine;
    QColor quoteHeaderColor;
    PlainLines quoteText;
    // The replied-to media message's thumbnail at the quote's right end.
    QRectF quoteThumb;

    std::shared_ptr<BubbleTextLayout> text;
    QPointF textAt;
    BubbleCard card;
    bool hasCard = false;
    std::shared_ptr<BubbleTextLayout> caption;
    QPointF captionAt;
    // The chip that makes a task or an appointment of an own text, under the text.
    QRectF taskChip;
    // The content drawn by an installed media view, and its box.
    BubbleMediaEmbed* embed = nullptr;
    QRectF embedRect;

    // The time line.
    bool timeLine = false;
    QRectF editedRect;
    ShapedLine editedLine;
    QRectF timeRect;
    QString timeText;
    ShapedLine timeLine_;
    QRectF markRect;
    char16_t markGlyph = 0;
    QColor markColor;
    QRectF retryRect;
    QRectF lockRect;

    CompactReadReceiptAvatars::Row receipts;

    QRectF thread;
    ThreadSummary threadSummary;

    // The reaction chips under the bubble.
    ReactionChipRow chips;
    QPointF chipsAt;
    // The quick-reaction bar over the bubble's lower corner.
    QuickReactionBar::Layout quickBar;
    QPointF quickBarAt;

    // Hit regions in the order they are tried: controls, then text targets, then tooltips, then selection.
    std::vector<BubbleHit> controls;
    std::vector<BubbleHit> tips;
    std::optional<QRectF> selectRegion;
};

class MessageBubblePainter::Cache
{
public:
    struct Entry
    {
        std::shared_ptr<const Layout> layout;
    };
    QCache<QString, Entry> layouts{kLayoutCacheSize};

    struct TextEntry
    {
        BubbleTextLayout::Inputs inputs;
        qreal maxWidth = 0;
        // The room's member state the mention pills were named from.
        quint64 memberStateVersion = 0;
        std::shared_ptr<BubbleTextLayout> layout;
    };
    QCache<QString, TextEntry> texts{kTextCacheSize};
};

QString BubbleHit::key() const
{
    switch (action) {
    case BubbleAction::fileAskAi:
        return u"file_ai_button_"_s + payload;
    case BubbleAction::forwardedFileAskAi:
        return u"forwarded_file_ai_button_"_s + payload;
    case BubbleAction::createTask:
        return u"task_intent_chip_"_s + payload;
    default:
        return {};
    }
}

MessageBubblePainter::MessageBubblePainter(ListAvatarPainter* avatars)
    : now_([] { return QDateTime::currentDateTime(); })
    , mapsHost_(ContactLinkHosts::mapsBaseUrl())
    , cache_(std::make_unique<Cache>())
{
    if (!avatars) {
        ownAvatars_ = std::make_unique<ListAvatarPainter>();
        avatars = ownAvatars_.get();
    }
    avatars_ = avatars;
}

MessageBubblePainter::~MessageBubblePainter() = default;

void MessageBubblePainter::setTheme(const AppThemeData& theme)
{
    if (theme_ == theme)
        return;
    theme_ = theme;
    clearCache();
}

void MessageBubblePainter::setAppearance(const AppearanceSettings& appearance)
{
    if (appearance_ == appearance)
        return;
    appearance_ = appearance;
    clearCache();
}

void MessageBubblePainter::setPreferences(const ChatPreferences& preferences)
{
    const auto same = [](const ChatPreferences& a, const ChatPreferences& b) {
        return a.enableBigEmoji == b.enableBigEmoji && a.alwaysShowTimestamps == b.alwaysShowTimestamps
               && a.twelveHourTime == b.twelveHourTime;
    };
    const bool changed = !same(preferences_, preferences);
    preferences_ = preferences;
    if (changed)
        clearCache();
}

void MessageBubblePainter::setDevicePixelRatio(qreal ratio)
{
    if (qFuzzyCompare(devicePixelRatio_, ratio))
        return;
    devicePixelRatio_ = ratio;
    clearCache();
}

void MessageBubblePainter::setClock(std::function<QDateTime()> now)
{
    now_ = std::move(now);
    systemClock_ = false;
    clearCache();
}

QDate MessageBubblePainter::today() const
{
    if (!systemClock_)
        return now_().date();
    const qint64 at = QDateTime::currentMSecsSinceEpoch();
    if (!today_.isValid() || at < todayReadAt_ || at - todayReadAt_ >= 1000) {
        today_ = now_().date();
        todayReadAt_ = at;
    }
    return today_;
}

void MessageBubblePainter::setMapsHost(const QString& host)
{
    if (mapsHost_ == host)
        return;
    mapsHost_ = host;
    clearCache();
}

void MessageBubblePainter::clearCache()
{
    cache_->layouts.clear();
    cache_->texts.clear();
    keptShapes().clear();
    keptAdvances().clear();
    ReactionChips::clearPictures();
}

int MessageBubblePainter::cachedLayoutCount() const
{
    return int(cache_->layouts.count());
}

namespace {

// A time as the row shows it: a local time by its wall time (its instant asks the C library, which checks the
// zone file on disk), any other by its instant.
size_t timeHash(const QDateTime& time, size_t seed)
{
    if (time.timeSpec() == Qt::LocalTime)
        return qHashMulti(seed, time.date().toJulianDay(), time.time().msecsSinceStartOfDay());
    return qHashMulti(seed, time.toMSecsSinceEpoch(), int(time.timeSpec()));
}

size_t fingerprint(const BubbleRow& row, const QDate& today)
{
    const TimelineMessage& m = row.message;
    size_t seed = qHashMulti(0, m.body, int(m.type), int(m.status), m.senderName, m.senderAvatar.value_or(QString()),
                             m.isRedacted, m.isEncrypted, m.isMe, m.isSystemNotice, m.editedEventId.value_or(QString()));
    seed = qHashMulti(seed, m.replyToEventId.value_or(QString()), m.threadReplyCount, m.threadLatestReply.value_or(QString()),
                      m.filename.value_or(QString()), m.fileSize.value_or(-1), m.mediaUrl.value_or(QString()),
                      int(m.decryptionFailureKind.value_or(DecryptionFailureKind::unknown)),
                      m.decryptionFailureKind.has_value(), m.callHistory.has_value());
    seed = timeHash(m.timestamp, seed);
    seed = qHashMulti(seed, m.poll ? m.poll->question : QString(), m.task ? m.task->title : QString(), row.roomId, row.firstInGroup,
                      row.lastInGroup, row.sameMinuteAsNext, row.isGroupRoom, row.senderStatusLabel.value_or(QString()),
                      row.highlighted, row.searchQuery.value_or(QString()));
    seed = qHashMulti(seed, row.selected, row.textExpanded, row.canRetry, row.retrying, today.toJulianDay());
    if (m.type == MessageType::audio)
        seed = qHashMulti(seed, VoiceFaceStates::instance().heightKey(m.eventId));
    for (const BubbleReceipt& receipt : row.receipts)
        seed = qHashMulti(seed, receipt.userId, receipt.displayName, receipt.avatarUrl.value_or(QString()));
    for (auto it = m.reactions.cbegin(); it != m.reactions.cend(); ++it)
        seed = qHashMulti(seed, it.key(), it.value(), m.reactionUsers.value(it.key()).join(u'\n'));
    seed = qHashMulti(seed, m.myReactions.join(u'\n'));
    if (row.replyTarget)
        seed = qHashMulti(seed, row.replyTarget->eventId, row.replyTarget->body, row.replyTarget->senderName,
                          int(row.replyTarget->type), row.replyTarget->isRedacted,
                          row.replyTarget->mediaUrl.value_or(QString()), BubbleReplyThumbnails::installed() != nullptr);
    if (row.threadSummary)
        seed = qHash(*row.threadSummary, seed);
    return seed;
}

} // namespace

std::shared_ptr<const MessageBubblePainter::Layout> MessageBubblePainter::layoutOf(const BubbleRow& row, int width) const
{
    const QString key = row.message.id + u'|' + row.message.eventId + u'|' + QString::number(width) + u'|'
                        + QString::number(fingerprint(row, today()), 16) + u'|'
                        + QString::number(BubbleMediaEmbeds::revision(row.roomId, row.message), 16);
    if (Cache::Entry* entry = cache_->layouts.object(key))
        return entry->layout;
    auto layout = std::make_shared<const Layout>(build(row, width));
    cache_->layouts.insert(key, new Cache::Entry{layout});
    return layout;
}

std::shared_ptr<BubbleTextLayout> MessageBubblePainter::textLayoutOf(const QString& key,
    const BubbleTextLayout::Inputs& inputs, qreal maxWidth) const
{
    quint64 memberStateVersion = 0;
    if (const auto source = SharedWidgetServices::participantsSource(); source && !inputs.roomId.isEmpty())
        memberStateVersion = source->participantsOf(inputs.roomId).memberStateVersion;
    if (Cache::TextEntry* entry = cache_->texts.object(key); entry && entry->maxWidth == maxWidth
        && entry->memberStateVersion == memberStateVersion && entry->inputs == inputs)
        return entry->layout;
    auto layout = std::make_shared<BubbleTextLayout>(inputs, theme_, devicePixelRatio_, maxWidth);
    cache_->texts.insert(key, new Cache::TextEntry{inputs, maxWidth, memberStateVersion, layout});
    return layout;
}

QSize MessageBubblePainter::sizeFor(const BubbleRow& row, int width) const
{
    return QSize(width, int(std::ceil(layoutOf(row, width)->height)));
}

MessageBubblePainter::Layout MessageBubblePainter::build(const BubbleRow& row, int width) const
{
    const TimelineMessage& m = row.message;
    const bool dark = theme_.isDark();
    const QColor primary = AppColors::primaryOf(theme_);
    const QColor muted = AppColors::textSecondary(theme_);
    const qreal W = width;

    Layout L;
    L.mine = m.isMe;
    L.highlighted = row.highlighted;
    L.classification = MessageBubbleRules::classify(m, preferences_.enableBigEmoji);
    L.content = MessageBubbleRules::contentOf(m, L.classification);
    const bool compact = appearance_.isCompactMode;
    const qreal topGap = row.firstInGroup ? (compact ? 2 : 4) : 0.5;
    const qreal bottomGap = row.lastInGroup ? (compact ? 2 : 4) : 0.5;

    if (L.content == BubbleContent::noticePill) {
        if (m.body.trimmed().isEmpty())
            return L;
        const NoticeClass kind = MessageBubbleRules::noticeClassOf(m.body);
        L.pillGlyph = kind == NoticeClass::joined ? g::personAdd
                      : kind == NoticeClass::left ? g::personRemove
                      : kind == NoticeClass::profile ? g::badge
                                                    : g::info;
        L.pillIconColor = kind == NoticeClass::joined ? QColor(0x10B981)
                          : kind == NoticeClass::left ? QColor(0xEF4444)
                                                      : (dark ? QColor(0x93C5FD) : primary);
        L.pillClock = ChatClockFormat::clock(m.timestamp.toLocalTime(), preferences_.twelveHourTime);
        const QFont clockFont = font(400, 9.5);
        const qreal clockWidth = advance(clockFont, L.pillClock);
        const qreal maxWidth = std::max<qreal>(0, std::min(kNoticeMaxWidth, W - 32));
        const qreal textMax = std::max<qreal>(20, maxWidth - 12 - 12 - 6 - 6 - clockWidth - 12);
        L.pillText = plainLines(MessageBubbleRules::noticeText(m.body), font(500, 11), textMax, 6);
        const qreal inner = std::max<qreal>(L.pillText.height(), 14);
        const qreal pillWidth = 12 + 12 + 6 + L.pillText.width + 6 + clockWidth + 12;
        L.pill = QRectF((W - pillWidth) / 2, topGap + 2, pillWidth, inner + 12);
        L.pillIcon = QRectF(L.pill.left() + 12, L.pill.center().y() - 6, 12, 12);
        L.pillTextRect = QRectF(L.pillIcon.right() + 6, L.pill.top() + 6, L.pillText.width, L.pillText.height());
        L.pillClockRect = QRectF(L.pillTextRect.right() + 6, L.pill.top(), clockWidth, L.pill.height());
        L.pillClockLine = shapedLine(L.pillClock, clockFont);
        L.height = L.pill.bottom() + 2 + bottomGap;
        return L;
    }

    const BubbleClassification& c = L.classification;
    const bool group = row.isGroupRoom && !L.mine;
    const qreal avatarColumn = group ? kAvatar + kAvatarGap : 0;
    const int readers = int(row.receipts.size());
    const qreal receiptsWidth = CompactReadReceiptAvatars::layout(readers).bounds.width();
    const qreal receiptsColumn = readers == 0 ? 0 : receiptsWidth + kReceiptGap;
    const qreal maxBubble = std::max<qreal>(
        0, std::min(MessageBubbleRules::maxBubbleWidth(W), W - 2 * kSide - avatarColumn - receiptsColumn));
    const bool bigEmoji = L.content == BubbleContent::bigEmoji;
    const bool tightInset = L.content == BubbleContent::image || L.content == BubbleContent::undecryptable
                            || L.content == BubbleContent::file
                            || (L.mine && (L.content == BubbleContent::voice || L.content == BubbleContent::video));
    const qreal insetH = bigEmoji ? 0 : tightInset ? 4 : 12;
    const qreal insetV = bigEmoji ? 0 : tightInset ? 4 : 6;
    const bool noMinimum = L.content == BubbleContent::image || L.content == BubbleContent::undecryptable
                           || L.content == BubbleContent::file || L.content == BubbleContent::voice
                           || L.content == BubbleContent::video;
    const qreal minBubble = bigEmoji || noMinimum ? 0 : 84;
    const qreal innerMax = std::max<qreal>(1, maxBubble - 2 * insetH);

    qreal y = topGap;
    if (group && row.firstInGroup) {
        L.senderName = m.senderName;
        L.senderColor = MessageBubbleRules::getUserColor(m.senderName, primary);
        const QFont nameFont = font(700, 12.5);
        const qreal nameHeight = std::ceil(QFontMetricsF(nameFont).height());
        qreal nameWidth = std::min(advance(nameFont, m.senderName), maxBubble);
        if (row.senderStatusLabel && !row.senderStatusLabel->trimmed().isEmpty()) {
            L.statusLabel = row.senderStatusLabel->trimmed();
            const qreal statusWidth = advance(font(600, 10), L.statusLabel) + 12;
            nameWidth = std::min(nameWidth, std::max<qreal>(0, maxBubble - 6 - statusWidth));
            L.statusRect = QRectF(kSide + avatarColumn + nameWidth + 6, y + 1, statusWidth, nameHeight - 2);
        }
        L.senderRect = QRectF(kSide + avatarColumn, y, nameWidth, nameHeight);
        L.senderLine = shapedLine(QFontMetricsF(nameFont).elidedText(m.senderName, Qt::ElideRight, nameWidth), nameFont);
        L.avatar = QRectF(kSide, y, kAvatar, kAvatar);
        L.avatarUrl = m.senderAvatar;
        y += nameHeight + 2;
    }

    // The content, measured at the widest the bubble allows.
    const qreal cardWidth = std::min<qreal>(innerMax, 300);
    const QColor cardFill = L.mine ? (dark ? QColor(255, 255, 255, 31) : QColor(0xC7DEFF))
                                   : (dark ? QColor(0x1E293B) : QColor(0xF3F4F6));
    QSizeF contentSize;
    BubbleCard& card = L.card;
    const auto cardRow = [&](char16_t icon, const QColor& iconColor, const QColor& circle, const QString& title,
                             int titleLines, const QString& subtitle, qreal fixedWidth, int subtitleLines = 2) {
        L.hasCard = true;
        card.fill = cardFill;
        card.icon = icon;
        card.iconColor = iconColor;
        card.iconCircle = circle;
        const qreal iconBox = circle.isValid() ? 40 : card.iconSize + 4;
        const qreal trailingBox = (card.trailing ? 32 : 0) + (card.askAi ? 32 : 0);
        const qreal textWidth = std::max<qreal>(20, fixedWidth - 2 * kCardPadding - iconBox - 10 - trailingBox);
        card.title = plainLines(title, font(600, 13.5), textWidth, titleLines);
        if (!subtitle.isEmpty())
            card.subtitle = plainLines(subtitle, font(400, 11), textWidth, subtitleLines);
        qreal top = kCardPadding;
        if (!card.topLine.isEmpty()) {
            card.topLineRect = QRectF(kCardPadding, top, fixedWidth - 2 * kCardPadding, 16);
            top += 16 + 8;
        }
        const qreal textHeight = card.title.height() + (card.subtitle.lines.isEmpty() ? 0 : 2 + card.subtitle.height());
        const qreal rowHeight = std::max(iconBox, textHeight);
        card.iconRect = QRectF(kCardPadding, top + (rowHeight - iconBox) / 2, iconBox, iconBox);
        card.titleAt = QPointF(card.iconRect.right() + 10, top + (rowHeight - textHeight) / 2);
        card.subtitleAt = QPointF(card.titleAt.x(), card.titleAt.y() + card.title.height() + 2);
        if (card.trailing)
            card.trailingRect = QRectF(fixedWidth - kCardPadding - 32, top + (rowHeight - 32) / 2, 32, 32);
        if (card.askAi)
            card.askAiRect = QRectF(fixedWidth - kCardPadding - (card.trailing ? 64 : 32), top + (rowHeight - 32) / 2, 32, 32);
        card.rect = QRectF(0, 0, fixedWidth, top + rowHeight + kCardPadding);
        contentSize = card.rect.size();
    };
    card.titleColor = cc::bodyText(dark);
    card.subtitleColor = muted;

    L.embed = BubbleMediaEmbeds::of(L.content);
    if (L.embed)
        contentSize = L.embed->sizeFor(row.roomId, m, innerMax);
    else switch (L.content) {
    case BubbleContent::text:
    case BubbleContent::bigEmoji: {
        BubbleTextLayout::Inputs inputs;
        inputs.text = m.body;
        inputs.roomId = row.roomId;
        inputs.isMe = L.mine;
        if (row.highlighted)
            inputs.searchQuery = row.searchQuery;
        inputs.expanded = row.textExpanded;
        if (bigEmoji)
            inputs.pixelSize = kBigEmojiSize;
        L.text = textLayoutOf(m.id + u'|' + m.eventId + u"|text"_s, inputs, innerMax);
        contentSize = L.text->size();
        break;
    }
    case BubbleContent::redacted: {
        L.hasCard = true;
        card.boxed = false;
        card.icon = g::block;
        card.iconSize = 13;
        card.iconColor = dark ? QColor(255, 255, 255, 97) : QColor(0x94A3B8);
        card.title = plainLines(u"Tin nhắn đã được thu hồi"_s, font(400, 12.5, true), innerMax - 19, 1);
        card.titleColor = card.iconColor;
        const qreal h = std::max<qreal>(16, card.title.height());
        card.iconRect = QRectF(0, (h - 13) / 2, 13, 13);
        card.titleAt = QPointF(19, (h - card.title.height()) / 2);
        card.rect = QRectF(0, 0, 19 + card.title.width, h);
        contentSize = card.rect.size();
        break;
    }
    case BubbleContent::undecryptable: {
        const auto face = DecryptionFailureBubble::faceOf(DecryptionFailureBubble::kindOf(m.decryptionFailureKind));
        const QColor tint = DecryptionFailureBubble::colourOf(face, dark);
        card.border = true;
        cardRow(face.icon, tint, QColor(), face.title, 1, face.line, std::min<qreal>(innerMax, 280), 5);
        card.fill = QColor(tint.red(), tint.green(), tint.blue(), dark ? 36 : 24);
        break;
    }
    case BubbleContent::file: {
        card.trailing = g::download;
        card.askAi = !m.eventId.isEmpty();
        card.trailingColor = dark ? QColor(0x93C5FD) : primary;
        const QString name = m.filename && !m.filename->isEmpty() ? *m.filename : m.body;
        cardRow(g::file, dark ? QColor(0x93C5FD) : primary, QColor(), name, 1,
                MessageBubbleRules::fileSizeText(m.fileSize).value_or(QString()), cardWidth);
        break;
    }
    case BubbleContent::forwardedFile: {
        const ForwardedFile file = MessageBubbleRules::parseForwardedFile(m.body);
        card.border = true;
        card.trailing = g::download;
        card.askAi = !m.eventId.isEmpty() && file.link.has_value();
        card.trailingColor = dark ? QColor(0x93C5FD) : primary;
        if (!file.forwarder.isEmpty())
            card.topLine = u"Chuyển tiếp từ "_s + file.forwarder;
        cardRow(g::file, dark ? QColor(0x93C5FD) : primary, withAlpha(primary, 0.14), file.name, 1,
                u"Nhấn để tải về máy"_s, cardWidth);
        break;
    }
    case BubbleContent::location: {
        const LocationCard location = MessageBubbleRules::parseLocation(m.body, mapsHost_);
        card.trailing = g::openInNew;
        card.trailingColor = muted;
        card.subtitleUnderline = true;
        cardRow(g::locationOn, QColor(0xEF4444), QColor(0xEF, 0x44, 0x44, 31), location.title, 2, location.subtitle,
                cardWidth);
        break;
    }
    case BubbleContent::voice: {
        L.hasCard = true;
        card.fill = cardFill;
        card.voice = true;
        card.voiceWidth = std::clamp<qreal>(innerMax - 2 * kCardPadding, VoicePlayerFace::kMinWidth,
                                            VoicePlayerFace::kMaxWidth);
        const VoicePlayerFaceState face = VoiceFaceStates::instance().stateFor(m, L.mine);
        card.rect = QRectF(0, 0, card.voiceWidth + 2 * kCardPadding,
                           VoicePlayerFace::sizeFor(face, card.voiceWidth).height() + 2 * kCardPadding);
        contentSize = card.rect.size();
        break;
    }
    case BubbleContent::image:
    case BubbleContent::video:
    case BubbleContent::poll:
    case BubbleContent::task:
    case BubbleContent::callCard: {
        const char16_t icon = L.content == BubbleContent::image   ? g::image
                              : L.content == BubbleContent::video ? g::videocam
                              : L.content == BubbleContent::poll  ? g::poll
                              : L.content == BubbleContent::task  ? g::task
                                                                  : g::call;
        QString title = L.content == BubbleContent::callCard
                            ? (m.body.trimmed().isEmpty() ? u"Cuộc gọi"_s : m.body.trimmed())
                            : MessagePreviewText::formatPinnedPreviewText(m);
        if (L.content == BubbleContent::task)
            title = m.task && !m.task->title.trimmed().isEmpty() ? m.task->title.trimmed()
                                                                 : MessagePreviewText::formatReplyQuoteText(m);
        cardRow(icon, dark ? QColor(0x93C5FD) : primary, withAlpha(primary, 0.14), title, 2, QString(),
                std::min<qreal>(innerMax, 260));
        break;
    }
    case BubbleContent::noticePill:
        break;
    }

    if ((L.content == BubbleContent::image || L.content == BubbleContent::video || L.content == BubbleContent::file)
        && c.caption && !c.caption->isEmpty()) {
        BubbleTextLayout::Inputs inputs;
        inputs.text = *c.caption;
        inputs.roomId = row.roomId;
        inputs.isMe = L.mine;
        if (row.highlighted && (L.mine || L.content == BubbleContent::file))
            inputs.searchQuery = row.searchQuery;
        L.caption = textLayoutOf(m.id + u'|' + m.eventId + u"|caption"_s, inputs, std::max<qreal>(1, innerMax - 16));
    }

    // The reply quote's header and text.
    const bool hasQuote = !bigEmoji && (row.replyTarget || (m.replyToEventId && !m.replyToEventId->isEmpty()));
    QString quoteJump = m.replyToEventId.value_or(QString());
    if (quoteJump.isEmpty() && row.replyTarget)
        quoteJump = row.replyTarget->eventId;

    // The time line's pieces, left to right.
    L.timeLine = !bigEmoji && MessageBubbleRules::showsTimeLine(m, c, row.lastInGroup, row.sameMinuteAsNext,
                                                                !row.receipts.empty(), preferences_.alwaysShowTimestamps);
    qreal timeLineWidth = 0;
    const QFont timeFont = font(400, 11);
    const QFont editedFont = font(400, 11, true);
    const QString edited = m.editedEventId && !MessageBubbleRules::isRecalled(m) ? u"(đã chỉnh sửa) "_s : QString();
    if (L.timeLine) {
        L.timeText = MessageBubbleRules::formatBubbleTimestamp(m.timestamp, row.lastInGroup, now_(),
                                                               preferences_.twelveHourTime);
        timeLineWidth = advance(editedFont, edited) + advance(timeFont, L.timeText);
        if (L.mine) {
            timeLineWidth += 3 + 14;
            if (MessageSendState::faceOf(m.status, row.readByOthers, row.retrying, row.canRetry).offersRetry)
                timeLineWidth += 4 + advance(font(600, 11), u"Gửi lại"_s) + 8;
        }
        if (m.isEncrypted)
            timeLineWidth += 3 + 10;
    }

    // The quick-reaction bar lies over the bubble's lower right corner, across the time line's height: the time
    // line ends 4 px left of it so the time stays readable, and a short bubble widens to make that room.
    const bool quickBar = appearance_.showQuickReactions && (row.lastInGroup || row.selected) && !m.isRedacted
                          && m.type != MessageType::redacted;
    if (quickBar)
        L.quickBar = QuickReactionBar::layout(m.myReactions, row.selected);
    const qreal timeLineReserve =
        quickBar && L.timeLine ? std::max<qreal>(0, L.quickBar.width - kQuickBarOverhang - insetH + 4) : 0;

    const qreal quoteMin = hasQuote ? std::min<qreal>(innerMax, 200) : 0;
    const qreal captionWidth = L.caption ? L.caption->size().width() + 16 : 0;
    // Only the user's own texts offer to become a task, never another member's.
    const bool taskChip = L.mine && L.content == BubbleContent::text && m.type == MessageType::text && !m.isRedacted
                          && SmartDateKeywordDetector::hasTaskOrDateIntent(m.body);
    const qreal taskChipWidth =
        taskChip ? kTaskChipPadding + 12 + 4 + advance(font(700, 10), taskChipText()) + kTaskChipPadding : 0;
    qreal inner = std::max({contentSize.width(), timeLineWidth + timeLineReserve, quoteMin, captionWidth,
                            std::min(taskChipWidth, innerMax)});
    inner = std::min(inner, innerMax);
    qreal bubbleWidth = std::min(std::max(inner + 2 * insetH, minBubble), maxBubble);
    inner = std::max<qreal>(0, bubbleWidth - 2 * insetH);

    const qreal bubbleLeft = L.mine ? W - kSide - bubbleWidth : kSide + avatarColumn;
    qreal cy = y + insetV;
    const qreal innerLeft = bubbleLeft + insetH;
    if (hasQuote) {
        const bool present = bool(row.replyTarget);
        // A replied-to picture or video shows its thumbnail at the quote's right end.
        const bool thumb = present && BubbleReplyThumbnails::installed() && !row.replyTarget->isRedacted
                           && MessageBubbleRules::isMediaMessage(*row.replyTarget);
        const qreal thumbRoom = thumb ? BubbleReplyThumbnails::kSide + 8 : 0;
        L.quoteHeader = present ? row.replyTarget->senderName : u"Tin nhắn đã trả lời"_s;
        L.quoteHeaderColor = present ? MessageBubbleRules::getUserColor(row.replyTarget->senderName, primary) : primary;
        L.quoteText = plainLines(present ? MessagePreviewText::formatReplyQuoteText(*row.replyTarget)
                                         : u"Chạm để xem tin nhắn gốc"_s,
                                 font(400, 11.5), std::max<qreal>(20, inner - 2.5 - 16 - thumbRoom), 2);
        qreal quoteHeight = 6 + 15 + 2 + L.quoteText.height() + 6;
        if (thumb)
            quoteHeight = std::max<qreal>(quoteHeight, BubbleReplyThumbnails::kSide + 2 * 6);
        L.quote = QRectF(innerLeft, cy, inner, quoteHeight);
        if (thumb)
            L.quoteThumb = QRectF(L.quote.right() - 6 - BubbleReplyThumbnails::kSide,
                                  L.quote.center().y() - BubbleReplyThumbnails::kSide / 2, BubbleReplyThumbnails::kSide,
                                  BubbleReplyThumbnails::kSide);
        const QFont headerFont = font(600, 11);
        L.quoteHeaderLine = shapedLine(
            QFontMetricsF(headerFont)
                .elidedText(L.quoteHeader, Qt::ElideRight, L.quote.width() - 2.5 - 8 - 16 - 6 - thumbRoom),
            headerFont);
        cy += quoteHeight + 5;
        if (!quoteJump.isEmpty())
            L.controls.push_back({BubbleAction::replyQuote, quoteJump, L.quote.toAlignedRect(), {}});
    }
    const qreal contentLeft = L.mine && !L.hasCard ? innerLeft + inner - contentSize.width() : innerLeft;
    if (L.text)
        L.textAt = QPointF(L.mine ? innerLeft + inner - contentSize.width() : innerLeft, cy);
    if (L.hasCard)
        card.rect.moveTopLeft(QPointF(contentLeft, cy));
    if (L.embed)
        L.embedRect = QRectF(QPointF(contentLeft, cy), contentSize);
    if (L.hasCard && card.voice)
        L.controls.push_back({BubbleAction::voice, m.eventId,
                              card.rect.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding)
                                  .toAlignedRect(),
                              {}});
    cy += contentSize.height();
    if (L.caption) {
        cy += 6;
        L.captionAt = QPointF(innerLeft + 8, cy);
        cy += L.caption->size().height();
    }
    if (taskChip) {
        cy += 4;
        const qreal chipWidth = std::min(taskChipWidth, inner);
        L.taskChip = QRectF(innerLeft + inner - chipWidth, cy, chipWidth, kTaskChipHeight);
        L.controls.push_back({BubbleAction::createTask, m.eventId, L.taskChip.toAlignedRect(), taskChipText()});
        cy += kTaskChipHeight;
    }
    if (L.timeLine) {
        cy += 2;
        qreal x = std::max(innerLeft, innerLeft + inner - timeLineReserve - timeLineWidth);
        const qreal h = kTimeLineHeight;
        if (!edited.isEmpty()) {
            L.editedRect = QRectF(x, cy, advance(editedFont, edited), h);
            L.editedLine = shapedLine(edited, editedFont);
            x = L.editedRect.right();
        }
        L.timeRect = QRectF(x, cy, advance(timeFont, L.timeText), h);
        L.timeLine_ = shapedLine(L.timeText, timeFont);
        x = L.timeRect.right();
        L.tips.push_back({BubbleAction::none, {}, L.timeRect.toAlignedRect(),
                          m.timestamp.toLocalTime().toString(u"HH:mm:ss - dd/MM/yyyy"_s)});
        if (L.mine) {
            L.markRect = QRectF(x + 3, cy + 1, 14, 14);
            x = L.markRect.right();
            const auto face = MessageSendState::faceOf(m.status, row.readByOthers, row.retrying, row.canRetry);
            const QString tip = face.toolTip;
            switch (face.mark) {
            case MessageSendState::Mark::spinner:
                L.markGlyph = g::schedule;
                L.markColor = muted;
                break;
            case MessageSendState::Mark::failed:
                L.markGlyph = g::error;
                L.markColor = QColor(0xEF4444);
                break;
            case MessageSendState::Mark::sent:
                L.markGlyph = g::done;
                L.markColor = muted;
                break;
            case MessageSendState::Mark::seen:
                L.markGlyph = g::doneAll;
                L.markColor = dark ? QColor(0x93C5FD) : primary;
                break;
            }
            L.tips.push_back({BubbleAction::none, {}, L.markRect.toAlignedRect(), tip});
            if (face.offersRetry) {
                L.retryRect = QRectF(x + 4, cy, advance(font(600, 11), u"Gửi lại"_s) + 8, h);
                x = L.retryRect.right();
                L.controls.push_back({BubbleAction::retry, m.eventId, L.retryRect.toAlignedRect(), u"Gửi lại"_s});
            }
        }
        if (m.isEncrypted)
            L.lockRect = QRectF(x + 3, cy + 3, 10, 10);
        cy += h;
    }
    const qreal bubbleBottom = cy + insetV;
    L.bubble = QRectF(bubbleLeft, y, bubbleWidth, bubbleBottom - y);
    L.boxed = !bigEmoji && L.content != BubbleContent::undecryptable;
    L.corners = MessageBubbleRules::corners(appearance_.bubbleRadius, L.mine, row.firstInGroup, row.lastInGroup);
    qreal bottom = L.bubble.bottom();

    if (readers > 0) {
        const qreal left = L.mine ? L.bubble.left() - kReceiptGap - receiptsWidth : L.bubble.right() + kReceiptGap;
        L.receipts = CompactReadReceiptAvatars::layout(
            readers, QPointF(left, L.bubble.bottom() - CompactReadReceiptAvatars::kAvatarSize));
        L.controls.push_back({BubbleAction::receipts, m.eventId, L.receipts.bounds.adjusted(-2, -2, 2, 2).toAlignedRect(),
                              u"Xác nhận đọc"_s});
    }

    if (!m.reactions.isEmpty()) {
        L.chips = ReactionChips::layout(m, maxBubble);
        const qreal left = L.mine ? L.bubble.right() - L.chips.size.width() : L.bubble.left();
        L.chipsAt = QPointF(left, bottom + ReactionChips::kTopGap);
        bottom = L.chipsAt.y() + L.chips.size.height();
        for (const ReactionChip& chip : L.chips.chips)
            L.controls.push_back({BubbleAction::reaction, chip.key, chip.rect.translated(L.chipsAt).toAlignedRect(),
                                  chip.toolTip});
    }

    if (quickBar) {
        const qreal right = std::min<qreal>(L.bubble.right() + kQuickBarOverhang, W - 1);
        const qreal barBottom = !m.reactions.isEmpty() ? L.bubble.bottom()
                                : row.lastInGroup      ? L.bubble.bottom() + 8
                                                       : L.bubble.bottom() - 2;
        L.quickBarAt = QPointF(right - L.quickBar.width, barBottom - QuickReactionBar::kCircle);
        bottom = std::max(bottom, barBottom);
        for (const QuickReactionBar::Control& control : L.quickBar.controls)
            L.controls.insert(L.controls.begin(), BubbleHit{BubbleAction::quickReaction, control.payload,
                control.rect.translated(L.quickBarAt).toAlignedRect(), control.toolTip});
    }

    if (m.threadReplyCount > 0 || (row.threadSummary && row.threadSummary->replyCount > 0)) {
        L.threadSummary = row.threadSummary ? *row.threadSummary : ThreadSummaryBar::summaryOfRoot(m);
        const qreal natural = ThreadSummaryBar::naturalWidth(L.threadSummary);
        const qreal barWidth = std::min(maxBubble, std::max<qreal>({bubbleWidth, 220, natural}));
        const qreal left = L.mine ? W - kSide - barWidth : kSide + avatarColumn;
        L.thread = QRectF(left, bottom + 4, barWidth, ThreadSummaryBar::kHeight);
        bottom = L.thread.bottom();
        L.controls.push_back({BubbleAction::thread, m.eventId, L.thread.toAlignedRect(), ThreadSummaryBar::kToolTip});
    }

    if (!L.avatar.isNull())
        L.controls.push_back({BubbleAction::senderAvatar, m.senderId, L.avatar.toAlignedRect(), m.senderName});
    if (L.hasCard) {
        const QRect cardRect = card.rect.toAlignedRect();
        const QRect button = card.trailingRect.translated(card.rect.topLeft()).toAlignedRect();
        const QRect askAi = card.askAiRect.translated(card.rect.topLeft()).toAlignedRect();
        if (card.askAi && L.content == BubbleContent::file)
            L.controls.push_back({BubbleAction::fileAskAi, m.eventId, askAi, u"Hỏi AI"_s});
        if (card.askAi && L.content == BubbleContent::forwardedFile)
            L.controls.push_back({BubbleAction::forwardedFileAskAi, m.eventId, askAi, u"Hỏi AI"_s});
        switch (L.content) {
        case BubbleContent::file:
            if (c.hasMedia) {
                L.controls.push_back({BubbleAction::fileDownload, *m.mediaUrl, button, u"Tải tệp về máy"_s});
                L.controls.push_back({BubbleAction::fileDownload, *m.mediaUrl, cardRect, {}});
            }
            break;
        case BubbleContent::forwardedFile:
            if (const auto link = MessageBubbleRules::parseForwardedFile(m.body).link) {
                L.controls.push_back({BubbleAction::forwardedFileDownload, *link, button, u"Tải tệp về máy"_s});
                L.controls.push_back({BubbleAction::forwardedFileDownload, *link, cardRect, {}});
            }
            break;
        case BubbleContent::location: {
            const LocationCard location = MessageBubbleRules::parseLocation(m.body, mapsHost_);
            if (location.link)
                L.controls.push_back({BubbleAction::location, location.link->toString(), cardRect, location.linkHost});
            break;
        }
        case BubbleContent::undecryptable:
            if (offersKeyRequest(m))
                L.controls.push_back({BubbleAction::keyRequest, m.eventId, cardRect, {}});
            break;
        default:
            break;
        }
    }
    if (MessageBubbleRules::isTapSelectable(m, c) && !bigEmoji)
        L.selectRegion = L.bubble;

    L.height = bottom + bottomGap;
    return L;
}

void MessageBubblePainter::paint(QPainter& painter, const QRect& rect, const BubbleRow& row) const
{
    const auto layout = layoutOf(row, rect.width());
    const Layout& L = *layout;
    if (L.height <= 0)
        return;
    const bool dark = theme_.isDark();
    const QColor primary = AppColors::primaryOf(theme_);
    const QColor muted = AppColors::textSecondary(theme_);
    const TimelineMessage& m = row.message;

    painter.save();
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    if (L.highlighted) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(primary, 0.18));
        painter.drawRoundedRect(QRectF(0, 0, rect.width(), L.height), 16, 16);
    }

    if (L.content == BubbleContent::noticePill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10));
        painter.drawRoundedRect(L.pill, 12, 12);
        drawIconGlyph(painter, L.pillIcon, L.pillGlyph, L.pillIconColor, 12);
        drawLines(painter, L.pillText, L.pillTextRect.topLeft(), cc::bodyText(dark), Qt::AlignHCenter, L.pillText.width);
        drawShaped(painter, L.pillClockLine, L.pillClockRect, Qt::AlignLeft, withAlpha(muted, 0.8));
        painter.restore();
        return;
    }

    if (!L.avatar.isNull())
        avatars_->paint(painter, L.avatar, L.avatarUrl, m.senderName, theme_, devicePixelRatio_);
    if (!L.senderRect.isNull()) {
        drawShaped(painter, L.senderLine, L.senderRect, Qt::AlignLeft, L.senderColor);
        if (!L.statusRect.isNull()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(muted, 0.16));
            painter.drawRoundedRect(L.statusRect, 6, 6);
            painter.setFont(font(600, 10));
            painter.setPen(muted);
            painter.drawText(L.statusRect, Qt::AlignCenter | Qt::TextSingleLine, L.statusLabel);
        }
    }

    if (L.boxed) {
        const QPainterPath path = roundedPath(L.bubble, L.corners);
        QColor fill = L.mine ? withAlpha(primary, dark ? 0.22 : 0.10) : AppColors::surface(theme_);
        if (L.highlighted) {
            fill = withAlpha(primary, dark ? 0.38 : 0.22);
            for (int spread = 6; spread >= 1; spread -= 2) {
                painter.setPen(QPen(withAlpha(primary, 0.30 / (spread + 1)), spread * 2));
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(path);
            }
        }
        painter.setBrush(fill);
        if (L.highlighted)
            painter.setPen(QPen(primary, 2));
        else
            painter.setPen(QPen(dark ? QColor(255, 255, 255, 20) : (L.mine ? QColor(0xD4E5FF) : QColor(0xE2E8F0)), 1));
        painter.drawPath(path);
    }

    if (!L.quote.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 9));
        painter.drawRoundedRect(L.quote, 6, 6);
        painter.setBrush(withAlpha(primary, 0.8));
        painter.drawRect(QRectF(L.quote.left(), L.quote.top(), 2.5, L.quote.height()));
        const qreal left = L.quote.left() + 2.5 + 8;
        drawIconGlyph(painter, QRectF(left, L.quote.top() + 6, 12, 15), g::reply, L.quoteHeaderColor, 12);
        const qreal headerWidth = L.quote.right() - left - 16 - 6 - (L.quoteThumb.isNull() ? 0 : L.quoteThumb.width() + 8);
        drawShaped(painter, L.quoteHeaderLine, QRectF(left + 16, L.quote.top() + 6, headerWidth, 15), Qt::AlignLeft,
                   L.quoteHeaderColor);
        drawLines(painter, L.quoteText, QPointF(left, L.quote.top() + 6 + 15 + 2), muted);
        if (!L.quoteThumb.isNull() && row.replyTarget)
            if (BubbleReplyThumbnails* thumbnails = BubbleReplyThumbnails::installed())
                thumbnails->paint(painter, L.quoteThumb, row.roomId, *row.replyTarget, dark);
    }

    if (L.text)
        L.text->paint(painter, L.textAt);
    if (L.embed)
        L.embed->paint(painter, L.embedRect, row.roomId, m, theme_);

    if (L.hasCard && L.card.voice) {
        const BubbleCard& card = L.card;
        painter.setPen(Qt::NoPen);
        painter.setBrush(card.fill);
        painter.drawRoundedRect(card.rect, 12, 12);
        if (!VoiceFaceStates::instance().isLive(m.eventId))
            VoicePlayerFace::paint(painter, card.rect.topLeft() + QPointF(kCardPadding, kCardPadding), card.voiceWidth,
                                   VoiceFaceStates::instance().stateFor(m, L.mine), theme_);
    } else if (L.hasCard) {
        const BubbleCard& card = L.card;
        const QPointF origin = card.rect.topLeft();
        if (card.boxed && card.fill.isValid()) {
            painter.setBrush(card.fill);
            painter.setPen(card.border ? QPen(dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 20), 1) : QPen(Qt::NoPen));
            painter.drawRoundedRect(card.rect, 12, 12);
        }
        if (!card.topLineRect.isNull()) {
            const QRectF line = card.topLineRect.translated(origin);
            const QColor color = dark ? QColor(0x93C5FD) : primary;
            drawIconGlyph(painter, QRectF(line.left(), line.top(), 14, 16), g::reply, color, 14);
            const QFont f = font(500, 11.5);
            painter.setFont(f);
            painter.setPen(color);
            painter.drawText(line.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             QFontMetricsF(f).elidedText(card.topLine, Qt::ElideRight, line.width() - 18));
        }
        const QRectF icon = card.iconRect.translated(origin);
        if (card.iconCircle.isValid() && card.iconCircle.alpha() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(card.iconCircle);
            painter.drawEllipse(icon);
        }
        drawIconGlyph(painter, icon, card.icon, card.iconColor, int(card.iconSize));
        drawLines(painter, card.title, card.titleAt + origin, card.titleColor);
        if (!card.subtitle.lines.isEmpty())
            drawLines(painter, card.subtitle, card.subtitleAt + origin, card.subtitleColor, Qt::AlignLeft, -1,
                      card.subtitleUnderline);
        if (card.trailing)
            drawIconGlyph(painter, card.trailingRect.translated(origin), card.trailing, card.trailingColor,
                          card.trailing == g::openInNew ? 16 : 20);
        if (card.askAi)
            drawIconGlyph(painter, card.askAiRect.translated(origin), g::sparkles, card.trailingColor, 20);
    }

    if (L.caption)
        L.caption->paint(painter, L.captionAt);

    if (!L.taskChip.isNull()) {
        const QColor green(0x10B981);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(green, 0.12));
        painter.drawRoundedRect(L.taskChip, kTaskChipHeight / 2, kTaskChipHeight / 2);
        const QRectF icon(L.taskChip.left() + kTaskChipPadding, L.taskChip.center().y() - 6, 12, 12);
        drawIconGlyph(painter, icon, g::sparkles, green, 12);
        const QRectF label(icon.right() + 4, L.taskChip.top(), L.taskChip.right() - kTaskChipPadding - icon.right() - 4,
                           L.taskChip.height());
        const QFont chipFont = font(700, 10);
        painter.setFont(chipFont);
        painter.setPen(green);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(chipFont).elidedText(taskChipText(), Qt::ElideRight, label.width()));
    }

    if (L.timeLine) {
        const QColor timeColor = withAlpha(muted, 0.9);
        if (!L.editedRect.isNull())
            drawShaped(painter, L.editedLine, L.editedRect, Qt::AlignLeft, timeColor);
        drawShaped(painter, L.timeLine_, L.timeRect, Qt::AlignLeft, timeColor);
        if (L.markGlyph)
            drawIconGlyph(painter, L.markRect, L.markGlyph, L.markColor, 14);
        if (!L.retryRect.isNull()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(QColor(0xEF4444), 0.12));
            painter.drawRoundedRect(L.retryRect, 6, 6);
            painter.setFont(font(600, 11));
            painter.setPen(QColor(0xEF4444));
            painter.drawText(L.retryRect, Qt::AlignCenter | Qt::TextSingleLine, u"Gửi lại"_s);
        }
        if (!L.lockRect.isNull())
            drawIconGlyph(painter, L.lockRect, g::lock, timeColor, 10);
    }

    if (!L.receipts.circles.empty()) {
        std::array<CompactReadReceiptAvatars::Reader, CompactReadReceiptAvatars::kShown> readers;
        const size_t shown = std::min(L.receipts.circles.size(), row.receipts.size());
        for (size_t i = 0; i < shown; ++i)
            readers[i] = {row.receipts[i].displayName, row.receipts[i].avatarUrl};
        CompactReadReceiptAvatars::paint(painter, L.receipts, std::span(readers.data(), shown), *avatars_, theme_,
            devicePixelRatio_);
    }

    ReactionChips::paint(painter, L.chipsAt, L.chips, theme_);
    if (showsQuickBar(row))
        QuickReactionBar::paint(painter, L.quickBarAt, L.quickBar, theme_);

    if (!L.thread.isNull())
        ThreadSummaryBar::paint(painter, L.thread, L.threadSummary, theme_, avatars_, devicePixelRatio_);
    painter.restore();
}

void MessageBubblePainter::setPointerRow(const std::optional<QString>& eventId)
{
    followsPointer_ = true;
    pointerRow_ = eventId;
}

bool MessageBubblePainter::showsQuickBar(const BubbleRow& row) const
{
    return !followsPointer_ || row.selected || (pointerRow_ && *pointerRow_ == row.message.eventId);
}

BubbleHit MessageBubblePainter::hitTest(const BubbleRow& row, const QRect& rect, const QPoint& point) const
{
    const auto layout = layoutOf(row, rect.width());
    const Layout& L = *layout;
    const QPoint local = point - rect.topLeft();
    // The quick-reaction bar lies over the bubble's corner, above whatever the bubble shows there; while it is
    // not shown, what lies under it answers.
    const bool quickBar = showsQuickBar(row);
    for (const BubbleHit& hit : L.controls) {
        if (quickBar && hit.action == BubbleAction::quickReaction && hit.region.contains(local))
            return hit;
    }
    if (L.embed && L.embedRect.contains(local)) {
        if (std::optional<BubbleHit> hit = L.embed->hitTest(row.roomId, row.message, L.embedRect, local))
            return *hit;
    }
    for (const BubbleHit& hit : L.controls) {
        if (hit.action != BubbleAction::quickReaction && hit.region.contains(local))
            return hit;
    }
    const auto textHit = [&](const std::shared_ptr<BubbleTextLayout>& text, const QPointF& at) -> std::optional<BubbleHit> {
        if (!text)
            return std::nullopt;
        const QRectF box(at, text->size());
        if (!box.contains(local))
            return std::nullopt;
        const BubbleTextLayout::Target target = text->targetAt(QPointF(local) - at);
        if (target.toggle)
            return BubbleHit{BubbleAction::foldToggle, row.message.eventId,
                             text->toggleRect().translated(at).toAlignedRect(), text->toggleLabel()};
        switch (target.kind) {
        case MessageDocument::TapTarget::link:
            return BubbleHit{BubbleAction::link, target.value, box.toAlignedRect(), target.value};
        case MessageDocument::TapTarget::pill:
            return BubbleHit{BubbleAction::mentionPill, target.value, box.toAlignedRect(), {}};
        case MessageDocument::TapTarget::none:
            break;
        }
        return std::nullopt;
    };
    if (auto hit = textHit(L.text, L.textAt))
        return *hit;
    if (auto hit = textHit(L.caption, L.captionAt))
        return *hit;
    for (const BubbleHit& hit : L.tips) {
        if (hit.region.contains(local))
            return hit;
    }
    if (L.selectRegion && L.selectRegion->contains(local))
        return {BubbleAction::select, row.message.eventId, L.selectRegion->toAlignedRect(), {}};
    return {};
}

} // namespace zv
