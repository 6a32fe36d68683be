#include "features/ai_assistant/ai_message_list.h"

#include "features/ai_assistant/ai_assistant_colours.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/ai_markdown_message.h"
#include "shared/widgets/avatar_painter.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QHelpEvent>
#include <QImageReader>
#include <QLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {


// Cheap first: a reply that grew shares nothing with its older text, but the rows before it share their strings.
bool sameMessage(const ChatMessage& a, const ChatMessage& b)
{
    if (a.isStreaming != b.isStreaming || a.isError != b.isError || a.timestamp != b.timestamp || a.role != b.role)
        return false;
    if (!a.content.isSharedWith(b.content) && a.content != b.content)
        return false;
    return a.images == b.images && a.attachmentNames == b.attachmentNames && a.notice == b.notice;
}

int thumbSpacing()
{
    return 6;
}

// Places boxes of the given widths left to right in rows of at most `width`, `height` high; the rectangles are
// relative to the block's top left; `used` gets the block's size.
std::vector<QRect> flow(const std::vector<int>& widths, int height, int width, QSize* used)
{
    std::vector<QRect> boxes;
    int x = 0;
    int y = 0;
    int widest = 0;
    for (const int w : widths) {
        if (x > 0 && x + w > width) {
            x = 0;
            y += height + thumbSpacing();
        }
        boxes.emplace_back(x, y, w, height);
        x += w + thumbSpacing();
        widest = std::max(widest, x - thumbSpacing());
    }
    *used = boxes.empty() ? QSize() : QSize(widest, y + height);
    return boxes;
}

// What the part `source` of a laid-out text shows: the lines and code blocks that reach into it with their places,
// the caret and the placeholder's turn.
size_t visibleSignature(const AIMarkdownLayout& layout, const QRect& source)
{
    const QRectF area(source);
    size_t seed = ::qHash(layout.showsPlaceholder());
    const auto mix = [&seed](size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    const auto mixRect = [&mix](const QRectF& r) {
        mix(::qHash(qRound(r.x() * 4)));
        mix(::qHash(qRound(r.y() * 4)));
        mix(::qHash(qRound(r.width() * 4)));
        mix(::qHash(qRound(r.height() * 4)));
    };
    for (int i = 0; i < layout.paragraphCount(); ++i) {
        const QRectF box = layout.paragraphRect(i);
        if (!box.intersects(area))
            continue;
        mix(::qHash(i));
        mixRect(box);
        mix(::qHash(layout.paragraphText(i)));
        mix(::qHash(layout.paragraphFont(i).key()));
        for (const AIMarkdownLayout::Run& run : layout.paragraphRuns(i)) {
            mix(::qHash(run.start));
            mix(::qHash(run.length));
            mix(::qHash(int(run.kind)));
        }
    }
    for (int i = 0; i < layout.codeBlockCount(); ++i) {
        const QRectF box = layout.codeBlockRect(i);
        if (!box.intersects(area))
            continue;
        mixRect(box);
        mix(::qHash(layout.codeLabelOf(i)));
    }
    if (layout.showsCaret() && layout.caretRect().intersects(area))
        mixRect(layout.caretRect());
    return seed;
}

} // namespace

qint64 messageKey(const ChatMessage& message)
{
    return message.timestamp.toMSecsSinceEpoch() * 2 + (message.role == u"user"_s ? 1 : 0);
}

QByteArray imageBytesOf(const QString& entry)
{
    const qsizetype comma = entry.lastIndexOf(u',');
    const QString base64 = comma >= 0 ? entry.mid(comma + 1) : entry;
    return QByteArray::fromBase64(base64.toLatin1());
}

void AIMessageListModel::setMessages(const std::vector<ChatMessage>& messages)
{
    const size_t before = messages_.size();
    const size_t after = messages.size();
    size_t common = 0;
    while (common < before && common < after && sameMessage(messages_[common], messages[common]))
        ++common;
    if (common == before && common == after)
        return;
    // A reply that grew, or the last question and its reply replaced: those rows alone. Another conversation of
    // the same length is a new list.
    if (before == after && after - common <= 2) {
        for (size_t row = common; row < after; ++row)
            messages_[row] = messages[row];
        emit dataChanged(index(int(common)), index(int(after) - 1));
        return;
    }
    if (after > before && common == before) {
        beginInsertRows({}, int(before), int(after) - 1);
        messages_.insert(messages_.end(), messages.begin() + qsizetype(before), messages.end());
        endInsertRows();
        return;
    }
    if (after < before && common >= after) {
        beginRemoveRows({}, int(after), int(before) - 1);
        messages_.resize(after);
        endRemoveRows();
        return;
    }
    // A growing reply after a newly appended question, and such: rows from the first change on are new.
    if (common > 0 && after > common && before > common) {
        beginRemoveRows({}, int(common), int(before) - 1);
        messages_.resize(common);
        endRemoveRows();
        beginInsertRows({}, int(common), int(after) - 1);
        messages_.insert(messages_.end(), messages.begin() + qsizetype(common), messages.end());
        endInsertRows();
        return;
    }
    beginResetModel();
    messages_ = messages;
    endResetModel();
}

int AIMessageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(messages_.size());
}

QVariant AIMessageListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return messages_[size_t(index.row())].content;
    return {};
}

bool AIMessageListModel::anyStreaming() const
{
    return std::any_of(messages_.begin(), messages_.end(), [](const ChatMessage& m) { return m.isStreaming; });
}

// One answer's laid-out text.
struct AIMessageDelegate::Answer
{
    AIMarkdownLayout layout;
    // The part of the text on screen as last drawn, and what it showed: a reply growing below the visible part
    // is not drawn again.
    QPixmap shot;
    QRect shotSource;
    size_t shotSignature = 0;
    QString text;
    bool streaming = false;
    int width = -1;
    int height = 0;
};

// One user message's laid-out plain text.
struct AIMessageDelegate::UserText
{
    QString text;
    int width = -1;
    std::unique_ptr<QTextLayout> layout;
    QSize size;
};

AIMessageDelegate::AIMessageDelegate(QListView* view, AIMessageListModel* model)
    : QStyledItemDelegate(view)
    , view_(view)
    , model_(model)
    , answers_(kKeptAnswers)
    , userTexts_(256)
    , thumbs_(96)
{
    spinner_.setInterval(80);
    connect(&spinner_, &QTimer::timeout, this, [this] {
        spinnerAngle_ = (spinnerAngle_ + 30) % 360;
        bool waiting = false;
        for (int row = 0; row < model_->rowCount(); ++row) {
            const ChatMessage& message = model_->messageAt(row);
            if (message.isStreaming && message.content.isEmpty()) {
                waiting = true;
                view_->viewport()->update(view_->visualRect(model_->index(row)));
            }
        }
        if (!waiting)
            spinner_.stop();
    });
    refresh();
    connect(model, &QAbstractItemModel::dataChanged, this, &AIMessageDelegate::onRowsChanged);
    // The live answer is an editor to the view: it goes with its row.
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const auto forgetAll = [this] {
        // The rows moved: the live answer, if its row is still there, goes back to being painted.
        if (liveRow_ >= 0 && liveRow_ < model_->rowCount())
            view_->closePersistentEditor(model_->index(liveRow_));
        liveRow_ = -1;
        answers_.clear();
        userTexts_.clear();
        knownHeights_.clear();
    };
    connect(model, &QAbstractItemModel::modelReset, this, forgetAll);
    connect(model, &QAbstractItemModel::rowsRemoved, this, forgetAll);
}

AIMessageDelegate::~AIMessageDelegate() = default;

void AIMessageDelegate::setSpeaking(std::optional<QDateTime> timestamp)
{
    if (speaking_ == timestamp)
        return;
    speaking_ = std::move(timestamp);
    view_->viewport()->update();
}

void AIMessageDelegate::refresh()
{
    body_ = WidgetTheme::font(400, 14);
    small_ = WidgetTheme::font(400, 12);
    small_.setItalic(true);
    chip_ = WidgetTheme::font(500, 12);
    style_ = AIMarkdownStyle::of(view_->window());
    answers_.clear();
    userTexts_.clear();
    knownHeights_.clear();
    thumbs_.clear();
    emit sizeHintChanged(QModelIndex());
    view_->doItemsLayout();
    view_->viewport()->update();
}

int AIMessageDelegate::bubbleWidthLimit(int width) const
{
    const int room = width - 2 * kSideMargin - kBadge - 8;
    return std::max(120, std::min(kMaxBubbleWidth, int(room * 0.86)));
}

AIMessageDelegate::Answer* AIMessageDelegate::answerFor(int row, int innerWidth) const
{
    const ChatMessage& message = model_->messageAt(row);
    Answer* answer = answers_.object(row);
    if (!answer) {
        answer = new Answer;
        answer->layout.setStyle(style_);
        answers_.insert(row, answer);
    }
    if (answer->text != message.content || answer->streaming != message.isStreaming || answer->width < 0) {
        answer->layout.setText(message.content, message.isStreaming);
        answer->text = message.content;
        answer->streaming = message.isStreaming;
        answer->width = -1;
    }
    if (answer->width != innerWidth) {
        answer->height = int(std::ceil(answer->layout.layout(innerWidth)));
        answer->width = innerWidth;
    }
    return answer;
}

const AIMarkdownLayout* AIMessageDelegate::answerLayout(int row) const
{
    if (row < 0 || row >= model_->rowCount() || model_->messageAt(row).role == u"user"_s)
        return nullptr;
    const int inner = bubbleWidthLimit(view_->viewport()->width()) - 2 * kPadding;
    return &answerFor(row, inner)->layout;
}

const AIMessageDelegate::UserText& AIMessageDelegate::userTextFor(int row, int innerWidth) const
{
    const ChatMessage& message = model_->messageAt(row);
    UserText* text = userTexts_.object(row);
    if (text && text->text == message.content && text->width == innerWidth)
        return *text;
    text = new UserText;
    text->text = message.content;
    text->width = innerWidth;
    text->layout = std::make_unique<QTextLayout>(message.content, body_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->layout->setTextOption(option);
    const QFontMetricsF metrics(body_);
    qreal y = 0;
    qreal widest = 0;
    text->layout->beginLayout();
    for (QTextLine line = text->layout->createLine(); line.isValid(); line = text->layout->createLine()) {
        line.setLineWidth(innerWidth);
        line.setPosition(QPointF(0, y));
        y += metrics.height() * 1.35;
        widest = std::max(widest, line.naturalTextWidth());
    }
    text->layout->endLayout();
    text->size = message.content.isEmpty() ? QSize() : QSize(int(std::ceil(widest)), int(std::ceil(y)));
    userTexts_.insert(row, text);
    return *userTexts_.object(row);
}

int AIMessageDelegate::estimateAnswerHeight(const ChatMessage& message, int innerWidth) const
{
    const QFontMetrics metrics(body_);
    const double perLine = std::max(1.0, innerWidth / std::max(1.0, double(metrics.averageCharWidth())));
    int lines = 0;
    for (const QStringView paragraph : QStringView(message.content).split(u'\n'))
        lines += std::max(1, int(std::ceil(paragraph.size() / perLine)));
    return int(lines * metrics.height() * 1.5) + 8;
}

AIMessageGeometry AIMessageDelegate::geometry(int row, int width) const
{
    AIMessageGeometry g;
    const ChatMessage& message = model_->messageAt(row);
    const bool user = message.role == u"user"_s;
    const int limit = bubbleWidthLimit(width);
    const int innerMax = limit - 2 * kPadding;
    const QStringList images = message.images.value_or(QStringList());
    const int thumb = user ? kUserThumb : kAnswerThumb;
    QSize imagesSize;
    const std::vector<QRect> imageBoxes
        = flow(std::vector<int>(size_t(images.size()), std::min(thumb, innerMax)), std::min(thumb, innerMax), innerMax,
               &imagesSize);

    QSize chipsSize;
    std::vector<QRect> chipBoxes;
    if (user) {
        const QStringList names = message.attachmentNames.value_or(QStringList());
        std::vector<int> widths;
        const QFontMetrics metrics(chip_);
        for (qsizetype i = images.size(); i < names.size(); ++i)
            widths.push_back(std::min(kChipMaxWidth, metrics.horizontalAdvance(names[i]) + 40));
        chipBoxes = flow(widths, 26, innerMax, &chipsSize);
    }

    QSize contentSize;
    if (user) {
        contentSize = userTextFor(row, innerMax).size;
    } else if (!message.content.isEmpty() || message.isStreaming) {
        // The text of rows never drawn is laid out when first drawn; until then an estimate holds its place.
        int height = 0;
        const auto known = knownHeights_.constFind(row);
        if (answers_.contains(row))
            height = answerFor(row, innerMax)->height;
        else if (known != knownHeights_.constEnd() && known->length == message.content.size()
                 && known->streaming == message.isStreaming && known->width == innerMax)
            height = known->height;
        else
            height = estimateAnswerHeight(message, innerMax);
        contentSize = QSize(innerMax, height);
    }

    int innerHeight = 0;
    int innerWidth = 0;
    const auto stack = [&](QSize part) {
        if (part.isEmpty())
            return 0;
        if (innerHeight > 0)
            innerHeight += 8;
        const int top = innerHeight;
        innerHeight += part.height();
        innerWidth = std::max(innerWidth, part.width());
        return top;
    };
    const int imagesTop = stack(imagesSize);
    const int chipsTop = stack(chipsSize);
    const int contentTop = stack(contentSize);
    innerWidth = std::max(innerWidth, 24);
    innerHeight = std::max(innerHeight, 20);
    const int bubbleWidth = user ? innerWidth + 2 * kPadding : limit;
    const int bubbleHeight = innerHeight + 2 * kPadding;
    const int top = kRowSpacing / 2;
    if (user) {
        g.badge = QRect(width - kSideMargin - kBadge, top, kBadge, kBadge);
        g.bubble = QRect(g.badge.left() - 8 - bubbleWidth, top, bubbleWidth, bubbleHeight);
    } else {
        g.badge = QRect(kSideMargin, top, kBadge, kBadge);
        g.bubble = QRect(g.badge.right() + 1 + 8, top, bubbleWidth, bubbleHeight);
    }
    const QPoint inner = g.bubble.topLeft() + QPoint(kPadding, kPadding);
    for (const QRect& box : imageBoxes)
        g.images.push_back(box.translated(inner + QPoint(user ? innerWidth - imagesSize.width() : 0, imagesTop)));
    for (const QRect& box : chipBoxes)
        g.chips.push_back(box.translated(inner + QPoint(innerWidth - chipsSize.width(), chipsTop)));
    if (!contentSize.isEmpty())
        g.content = QRect(inner + QPoint(0, contentTop), contentSize);
    int bottom = g.bubble.bottom() + 1;
    if (!user && message.notice) {
        const QFontMetrics metrics(small_);
        const QRect text = metrics.boundingRect(QRect(0, 0, limit, 10000), Qt::TextWordWrap, *message.notice);
        g.notice = QRect(g.bubble.left() + 4, bottom + 4, limit - 4, text.height());
        bottom = g.notice.bottom() + 1;
    }
    if (!user && !message.isStreaming && !message.content.isEmpty() && !message.isError) {
        const int y = bottom + 4;
        int x = g.bubble.left();
        g.copyAll = QRect(x, y, kActionBox, kActionBox);
        x += kActionBox + 4;
        g.speak = QRect(x, y, kActionBox, kActionBox);
        x += kActionBox + 4;
        if (model_->isLast(row))
            g.regenerate = QRect(x, y, kActionBox, kActionBox);
        bottom = y + kActionBox;
    }
    g.height = std::max(bottom, g.badge.bottom() + 1) + kRowSpacing / 2;
    return g;
}

QImage AIMessageDelegate::thumbnail(const QString& data, int side) const
{
    const QString key = QString::number(quintptr(data.constData())) + u':' + QString::number(data.size()) + u':'
                        + QString::number(side);
    if (const QImage* kept = thumbs_.object(key))
        return *kept;
    QByteArray bytes = imageBytesOf(data);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    const int decoded = side * 2;
    if (full.isValid() && !full.isEmpty()) {
        const QSize cover = full.scaled(decoded, decoded, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(cover);
    }
    QImage image = reader.read();
    if (!image.isNull()) {
        const QRect crop((image.width() - std::min(image.width(), decoded)) / 2,
                         (image.height() - std::min(image.height(), decoded)) / 2, std::min(image.width(), decoded),
                         std::min(image.height(), decoded));
        image = image.copy(crop);
    }
    thumbs_.insert(key, new QImage(image));
    return image;
}

void AIMessageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= model_->rowCount())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (model_->messageAt(index.row()).role == u"user"_s)
        paintUser(*painter, option.rect, index.row());
    else
        paintAnswer(*painter, option.rect, index.row());
    painter->restore();
}

QRectF AIMessageDelegate::onScreen(QRectF bubble) const
{
    // A bubble taller than the view is drawn as far as it shows (its corners off screen stay off screen): a long
    // answer's outline is not clipped by the painter at every piece.
    const QRectF view = QRectF(view_->viewport()->rect()).adjusted(0, -32, 0, 32);
    bubble.setTop(std::max(bubble.top(), view.top()));
    bubble.setBottom(std::min(bubble.bottom(), view.bottom()));
    return bubble;
}

void AIMessageDelegate::paintThumbnails(QPainter& painter, const std::vector<QRect>& boxes, const QPoint& at,
                                        const QStringList& images, int side, int radius, const QColor& missing) const
{
    for (size_t i = 0; i < boxes.size() && qsizetype(i) < images.size(); ++i) {
        const QRect box = boxes[i].translated(at);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), radius, radius);
        painter.save();
        painter.setClipPath(clip);
        const QImage image = thumbnail(images[qsizetype(i)], side);
        if (image.isNull())
            painter.fillRect(box, missing);
        else
            painter.drawImage(QRectF(box), image);
        painter.restore();
    }
}

void AIMessageDelegate::paintUser(QPainter& painter, const QRect& rect, int row) const
{
    const AppThemeData theme = WidgetTheme::of(view_->window());
    const ChatMessage& message = model_->messageAt(row);
    const AIMessageGeometry g = geometry(row, rect.width());
    const QPoint at = rect.topLeft();
    const QColor primary = AppColors::primaryOf(theme);
    painter.setPen(Qt::NoPen);
    painter.setBrush(primary);
    painter.drawRoundedRect(onScreen(QRectF(g.bubble.translated(at))), 16, 16);
    AvatarPainter::paintPlaceholder(painter, QRectF(g.badge.translated(at)), std::nullopt, theme);
    const QStringList images = message.images.value_or(QStringList());
    paintThumbnails(painter, g.images, at, images, kUserThumb, 10, primary.darker(130));
    const QStringList names = message.attachmentNames.value_or(QStringList());
    painter.setFont(chip_);
    for (size_t i = 0; i < g.chips.size(); ++i) {
        const QRect chip = g.chips[i].translated(at);
        QColor fill(Qt::white);
        fill.setAlphaF(0.2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(chip, 13, 13);
        glyphIcon(u"insert_drive_file"_s, Qt::white, 14).paint(&painter, QRect(chip.left() + 8, chip.top() + 6, 14, 14));
        painter.setPen(Qt::white);
        const QRect label = chip.adjusted(26, 0, -10, 0);
        const QString name = names.value(images.size() + qsizetype(i));
        painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(chip_).elidedText(name, Qt::ElideRight, label.width()));
    }
    if (!g.content.isEmpty()) {
        const UserText& text = userTextFor(row, bubbleWidthLimit(rect.width()) - 2 * kPadding);
        painter.setPen(Qt::white);
        text.layout->draw(&painter, QPointF(g.content.translated(at).topLeft()));
    }
}

void AIMessageDelegate::paintAnswer(QPainter& painter, const QRect& rect, int row) const
{
    const AppThemeData theme = WidgetTheme::of(view_->window());
    const ChatMessage& message = model_->messageAt(row);
    const int innerMax = bubbleWidthLimit(rect.width()) - 2 * kPadding;
    // Drawing lays the text out for real; a row that held an estimate takes its true height.
    const bool wasLaid = answers_.contains(row);
    Answer* answer = (!message.content.isEmpty() || message.isStreaming) ? answerFor(row, innerMax) : nullptr;
    if (answer)
        remember(row, *answer);
    if (answer && answer->layout.showsPlaceholder())
        answer->shot = QPixmap(); // the placeholder turns
    if (answer && !wasLaid) {
        QMetaObject::invokeMethod(const_cast<AIMessageDelegate*>(this), [this, row] {
            if (row < model_->rowCount())
                emit const_cast<AIMessageDelegate*>(this)->sizeHintChanged(model_->index(row));
        }, Qt::QueuedConnection);
    }
    const AIMessageGeometry g = geometry(row, rect.width());
    const QPoint at = rect.topLeft();
    const QColor primary = AppColors::primaryOf(theme);

    painter.setPen(Qt::NoPen);
    painter.setBrush(primary);
    const QRect badge = g.badge.translated(at);
    painter.drawEllipse(badge);
    glyphIcon(u"smart_toy"_s, Qt::white, 18).paint(&painter, badge.adjusted(7, 7, -7, -7));

    painter.setPen(QPen(message.isError ? ai_colours::red : AppColors::border(theme), message.isError ? 1.5 : 1));
    painter.setBrush(AppColors::surface(theme));
    painter.drawRoundedRect(onScreen(QRectF(g.bubble.translated(at)).adjusted(0.5, 0.5, -0.5, -0.5)), 16, 16);

    paintThumbnails(painter, g.images, at, message.images.value_or(QStringList()), kAnswerThumb, 12,
                    AppColors::border(theme));
    if (answer && !g.content.isEmpty() && row != liveRow_) {
        const QRect target = g.content.translated(at);
        const QRect visible = target.intersected(view_->viewport()->rect());
        if (!visible.isEmpty()) {
            const QRect source = visible.translated(-target.topLeft());
            const size_t signature = visibleSignature(answer->layout, source);
            const qreal ratio = view_->devicePixelRatioF();
            if (answer->shot.isNull() || answer->shotSource != source || answer->shotSignature != signature
                || answer->shot.devicePixelRatio() != ratio) {
                QPixmap shot(source.size() * ratio);
                shot.setDevicePixelRatio(ratio);
                shot.fill(Qt::transparent);
                QPainter shotPainter(&shot);
                answer->layout.paint(shotPainter, QPointF(-source.topLeft()), spinnerAngle_);
                shotPainter.end();
                answer->shot = std::move(shot);
                answer->shotSource = source;
                answer->shotSignature = signature;
            }
            painter.drawPixmap(visible.topLeft(), answer->shot);
        }
        if (answer->layout.showsPlaceholder() && !spinner_.isActive())
            const_cast<QTimer&>(spinner_).start();
    }
    if (!g.notice.isEmpty()) {
        painter.setFont(small_);
        painter.setPen(AppColors::textSecondary(theme));
        painter.drawText(g.notice.translated(at), Qt::TextWordWrap | Qt::AlignLeft, *message.notice);
    }
    const auto action = [&](const QRect& box, const QString& icon, const QColor& colour) {
        if (box.isEmpty())
            return;
        glyphIcon(icon, colour, 18).paint(&painter, box.translated(at).adjusted(6, 6, -6, -6));
    };
    const QColor muted = AppColors::textSecondary(theme);
    action(g.copyAll, u"content_copy"_s, muted);
    const bool speaking = speaking_ && *speaking_ == message.timestamp;
    action(g.speak, speaking ? u"stop_circle"_s : u"volume_up"_s, speaking ? ai_colours::amber : muted);
    action(g.regenerate, u"refresh"_s, muted);
}

QSize AIMessageDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    if (!index.isValid() || index.row() >= model_->rowCount())
        return {};
    const int width = view_->viewport()->width();
    return QSize(width, geometry(index.row(), width).height);
}

void AIMessageDelegate::onRowsChanged(const QModelIndex& first, const QModelIndex& last)
{
    const int width = view_->viewport()->width();
    const int inner = bubbleWidthLimit(width) - 2 * kPadding;
    for (int row = first.row(); row <= last.row(); ++row) {
        if (model_->messageAt(row).role == u"user"_s) {
            emit sizeHintChanged(model_->index(row));
            continue;
        }
        // Only the changed answer is laid out again; the height of the others stays. An answer not drawn yet is
        // laid out when it is.
        const ChatMessage& message = model_->messageAt(row);
        if (!answers_.contains(row)) {
            knownHeights_.remove(row);
            emit sizeHintChanged(model_->index(row));
            continue;
        }
        const auto known = knownHeights_.constFind(row);
        const int before = known != knownHeights_.constEnd() ? known->height : -1;
        int after = 0;
        if (!message.content.isEmpty() || message.isStreaming) {
            Answer* answer = answerFor(row, inner);
            remember(row, *answer);
            after = answer->height;
        } else {
            knownHeights_.remove(row);
        }
        if (before != after)
            emit sizeHintChanged(model_->index(row));
    }
}

void AIMessageDelegate::remember(int row, const Answer& answer) const
{
    knownHeights_.insert(row, KnownHeight{answer.text.size(), answer.streaming, answer.width, answer.height});
}

AIMessageHit AIMessageDelegate::hitTest(int row, const QRect& rowRect, const QPoint& point) const
{
    AIMessageHit hit;
    if (row < 0 || row >= model_->rowCount())
        return hit;
    const AIMessageGeometry g = geometry(row, rowRect.width());
    const QPoint p = point - rowRect.topLeft();
    for (size_t i = 0; i < g.images.size(); ++i) {
        if (g.images[i].contains(p)) {
            hit.action = AIMessageAction::image;
            hit.image = int(i);
            return hit;
        }
    }
    if (g.copyAll.contains(p))
        hit.action = AIMessageAction::copyAll;
    else if (g.speak.contains(p))
        hit.action = AIMessageAction::speak;
    else if (g.regenerate.contains(p))
        hit.action = AIMessageAction::regenerate;
    else if (g.content.contains(p) && model_->messageAt(row).role != u"user"_s) {
        const AIMarkdownLayout* layout = answerLayout(row);
        const std::optional<int> block = layout ? layout->copyActionAt(QPointF(p - g.content.topLeft())) : std::nullopt;
        if (block) {
            hit.action = AIMessageAction::copyCode;
            hit.image = *block;
        }
    }
    return hit;
}

bool AIMessageDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    Q_UNUSED(model);
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const AIMessageHit hit = hitTest(index.row(), option.rect, mouse->position().toPoint());
    if (event->type() == QEvent::MouseButtonPress) {
        // A press on an answer's text, not on one of its actions: that answer becomes selectable.
        const AIMessageGeometry g = geometry(index.row(), option.rect.width());
        const bool onText = g.content.translated(option.rect.topLeft()).contains(mouse->position().toPoint());
        if (hit.action == AIMessageAction::none && onText && model_->messageAt(index.row()).role != u"user"_s) {
            openLiveAnswer(index.row());
            return true;
        }
        return false;
    }
    if (hit.action == AIMessageAction::none)
        return false;
    emit actionTriggered(index.row(), hit.action, hit.image);
    return true;
}

void AIMessageDelegate::openLiveAnswer(int row)
{
    if (row == liveRow_ || row < 0 || row >= model_->rowCount())
        return;
    if (liveRow_ >= 0 && liveRow_ < model_->rowCount())
        view_->closePersistentEditor(model_->index(liveRow_));
    liveRow_ = row;
    view_->openPersistentEditor(model_->index(row));
    view_->viewport()->update();
}

QWidget* AIMessageDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    Q_UNUSED(option);
    if (!index.isValid() || model_->messageAt(index.row()).role == u"user"_s)
        return nullptr;
    const ChatMessage& message = model_->messageAt(index.row());
    auto* view = new AIMarkdownMessage(message.content, message.isStreaming, parent);
    view->setObjectName(u"ai_live_answer"_s);
    return view;
}

void AIMessageDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* view = qobject_cast<AIMarkdownMessage*>(editor); view && index.row() < model_->rowCount()) {
        const ChatMessage& message = model_->messageAt(index.row());
        view->setContent(message.content, message.isStreaming);
    }
}

void AIMessageDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    const AIMessageGeometry g = geometry(index.row(), option.rect.width());
    editor->setGeometry(g.content.translated(option.rect.topLeft()));
}

bool AIMessageDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    const AIMessageHit hit = hitTest(index.row(), option.rect, event->pos());
    QString tip;
    if (hit.action == AIMessageAction::copyAll)
        tip = u"Sao chép toàn bộ"_s;
    else if (hit.action == AIMessageAction::speak)
        tip = speaking_ && *speaking_ == model_->messageAt(index.row()).timestamp ? u"Dừng đọc"_s : u"Nghe AI đọc"_s;
    else if (hit.action == AIMessageAction::regenerate)
        tip = u"Tạo lại câu trả lời"_s;
    else if (hit.action == AIMessageAction::copyCode)
        tip = u"Sao chép"_s;
    if (tip.isEmpty())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QToolTip::showText(event->globalPos(), tip, view->viewport());
    return true;
}

} // namespace zv
