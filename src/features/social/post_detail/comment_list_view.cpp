#include "features/social/post_detail/comment_list_view.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/time/relative_time.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kTop = 4;
constexpr int kGap = 12;
constexpr int kBoxPadX = 12;
constexpr int kBoxPadY = 8;
constexpr int kNameHeight = 18;
constexpr int kActionsHeight = 22;
constexpr int kLinkHeight = 28;
constexpr int kHeaderHeight = 44;
constexpr int kEmptyHeight = 120;
constexpr int kSideMargin = 16;

const CommentListModel* modelOf(const QModelIndex& index)
{
    return qobject_cast<const CommentListModel*>(index.model());
}

QString linkText(const CommentRow& row, bool detail)
{
    if (row.kind == CommentRow::Kind::hideReplies)
        return u"Ẩn bớt câu trả lời"_s;
    if (detail)
        return u"Xem thêm "_s + QString::number(row.hiddenCount) + u" câu trả lời..."_s;
    return u"Xem "_s + QString::number(row.hiddenCount) + u" câu trả lời"_s;
}

} // namespace

// -- model ------------------------------------------------------------------------------------------------------

CommentListModel::CommentListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int CommentListModel::leading() const
{
    return (post_ ? 1 : 0) + (header_.isEmpty() ? 0 : 1);
}

int CommentListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    const int comments = int(rows_.size());
    return leading() + (comments > 0 || emptyText_.isEmpty() ? comments : 1);
}

QVariant CommentListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    if (const CommentRow* row = commentRowAt(index.row()))
        return row->comment.content;
    return {};
}

void CommentListModel::setPost(const std::optional<PostDto>& post)
{
    const bool had = post_.has_value();
    if (had == post.has_value() && (!had || *post_ == *post))
        return;
    if (had != post.has_value()) {
        beginResetModel();
        post_ = post;
        ++postRevision_;
        endResetModel();
        return;
    }
    post_ = post;
    ++postRevision_;
    emit dataChanged(index(0), index(0));
}

void CommentListModel::setHeader(const QString& sortLabel)
{
    if (header_ == sortLabel)
        return;
    beginResetModel();
    header_ = sortLabel;
    endResetModel();
}

void CommentListModel::setRows(QList<CommentRow> rows)
{
    // The same comments in the same places only repaint; anything else is laid out again.
    bool sameShape = rows.size() == rows_.size();
    for (qsizetype i = 0; sameShape && i < rows.size(); ++i) {
        sameShape = rows[i].kind == rows_[i].kind && rows[i].comment.id == rows_[i].comment.id
            && rows[i].rootId == rows_[i].rootId && rows[i].hiddenCount == rows_[i].hiddenCount;
    }
    if (sameShape) {
        qsizetype first = -1;
        qsizetype last = -1;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!(rows[i].comment == rows_[i].comment) || rows[i].isPostAuthor != rows_[i].isPostAuthor) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        rows_ = std::move(rows);
        if (first >= 0)
            emit dataChanged(index(leading() + int(first)), index(leading() + int(last)));
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    rowById_.clear();
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (rows_[i].kind == CommentRow::Kind::comment)
            rowById_.insert(rows_[i].comment.id, int(i));
    }
    endResetModel();
}

void CommentListModel::setHighlightedId(const QString& commentId)
{
    if (highlightedId_ == commentId)
        return;
    const int before = rowOfComment(highlightedId_);
    highlightedId_ = commentId;
    const int after = rowOfComment(highlightedId_);
    for (const int row : {before, after}) {
        if (row >= 0)
            emit dataChanged(index(row), index(row));
    }
}

CommentListModel::Kind CommentListModel::kindAt(int row) const
{
    int at = row;
    if (post_) {
        if (at == 0)
            return Kind::post;
        --at;
    }
    if (!header_.isEmpty()) {
        if (at == 0)
            return Kind::header;
        --at;
    }
    if (at < 0 || at >= rows_.size())
        return Kind::empty;
    switch (rows_[at].kind) {
    case CommentRow::Kind::comment:
        return Kind::comment;
    case CommentRow::Kind::showMore:
        return Kind::showMore;
    case CommentRow::Kind::hideReplies:
        return Kind::hideReplies;
    }
    return Kind::empty;
}

const CommentRow* CommentListModel::commentRowAt(int row) const
{
    const int at = row - leading();
    if (at < 0 || at >= rows_.size())
        return nullptr;
    return &rows_[at];
}

int CommentListModel::rowOfComment(const QString& commentId) const
{
    if (commentId.isEmpty())
        return -1;
    const auto found = rowById_.constFind(commentId);
    return found == rowById_.cend() ? -1 : leading() + *found;
}

// -- delegate ---------------------------------------------------------------------------------------------------

CommentRowDelegate::CommentRowDelegate(ListAvatarPainter* avatars, PostCardPainter* card, std::function<qint64()> nowMs,
    QObject* parent)
    : QStyledItemDelegate(parent)
    , avatars_(avatars)
    , card_(card)
    , nowMs_(std::move(nowMs))
    , nameFont_(WidgetTheme::font(700, 13.5))
    , bodyFont_(WidgetTheme::font(400, 14))
    , metaFont_(WidgetTheme::font(500, 12))
    , linkFont_(WidgetTheme::font(700, 12.5))
{
    if (!nowMs_)
        nowMs_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

QString CommentRowDelegate::displayName(const PostComment& comment) const
{
    return postdetail::resolveCleanName(comment.authorId, comment.authorName, names_);
}

int CommentRowDelegate::badgeWidth() const
{
    return QFontMetrics(metaFont_).horizontalAdvance(u"Tác giả"_s) + 22;
}

QString CommentRowDelegate::shownText(const CommentRow& row)
{
    QString text = row.comment.content;
    if (row.isReply && row.comment.replyToAuthorName && !row.comment.replyToAuthorName->trimmed().isEmpty())
        text = u"@"_s + row.comment.replyToAuthorName->trimmed() + u" "_s + text;
    if (row.comment.imageUrl && !row.comment.imageUrl->isEmpty())
        text += (text.isEmpty() ? QString() : u"\n"_s) + u"🖼 Hình ảnh"_s;
    return text;
}

QString CommentRowDelegate::reactLabel(const PostComment& comment)
{
    if (comment.userReaction)
        return reactiontype::emoji(*comment.userReaction) + u" "_s + reactiontype::label(*comment.userReaction);
    return u"Thích"_s;
}

const CommentRowDelegate::Measure& CommentRowDelegate::measure(const CommentRow& row, int maxText) const
{
    const QString key = row.comment.id + (row.isReply ? u"|r"_s : u"|c"_s);
    auto found = measures_.find(key);
    if (found != measures_.end() && found->width == maxText && found->content == row.comment.content
        && found->authorName == row.comment.authorName && found->authorId == row.comment.authorId
        && found->replyTo == row.comment.replyToAuthorName && found->imageUrl == row.comment.imageUrl
        && found->isPostAuthor == row.isPostAuthor)
        return *found;
    ++measured_;
    Measure measured;
    measured.width = maxText;
    measured.content = row.comment.content;
    measured.authorName = row.comment.authorName;
    measured.authorId = row.comment.authorId;
    measured.replyTo = row.comment.replyToAuthorName;
    measured.imageUrl = row.comment.imageUrl;
    measured.isPostAuthor = row.isPostAuthor;
    const QFontMetrics names(nameFont_);
    measured.contentWidth = names.horizontalAdvance(displayName(row.comment)) + 4
        + (row.isPostAuthor ? badgeWidth() : 0);
    const QString text = shownText(row);
    if (!text.isEmpty()) {
        // One measure gives both the height and the widest line of the wrapped text.
        const QRect bounds = QFontMetrics(bodyFont_).boundingRect(QRect(0, 0, std::max(1, maxText), 100000),
            Qt::TextWordWrap, text);
        measured.textHeight = bounds.height();
        measured.contentWidth = std::max(measured.contentWidth, bounds.width());
    }
    return *measures_.insert(key, measured);
}

CommentRowDelegate::Bubble CommentRowDelegate::bubble(const CommentRow& row, int width, int top, int left,
    bool withActions) const
{
    Bubble b;
    const int indent = row.isReply ? kReplyIndent : 0;
    const int size = row.isReply ? kReplyAvatar : kRootAvatar;
    const int x = left + kSideMargin + indent;
    b.avatar = QRect(x, top + kTop, size, size);
    const int boxLeft = x + size + 8;
    const int maxBox = std::max(80, left + width - kSideMargin - boxLeft);
    const int maxText = maxBox - 2 * kBoxPadX;
    const Measure& measured = measure(row, maxText);
    const int textH = measured.textHeight;
    const int boxWidth = std::min(maxBox, measured.contentWidth + 2 * kBoxPadX);
    const int boxHeight = kBoxPadY + kNameHeight + (textH > 0 ? 2 + textH : 0) + kBoxPadY;
    b.box = QRect(boxLeft, top + kTop, boxWidth, boxHeight);
    b.name = QRect(boxLeft + kBoxPadX, top + kTop + kBoxPadY, boxWidth - 2 * kBoxPadX, kNameHeight);
    b.text = QRect(boxLeft + kBoxPadX, b.name.bottom() + 3, maxText, textH);
    b.actions = QRect(boxLeft + 4, b.box.bottom() + 3, maxBox - 4, kActionsHeight);
    b.height = kTop + std::max(size, boxHeight + 3 + kActionsHeight) + kGap;
    if (!withActions)
        return b;
    const QFontMetrics meta(metaFont_);
    b.time = formatRelativeTime(row.comment.createdAt.microsecondsSinceEpoch() / 1000, nowMs_(),
        RelativeTimeStyle::vi);
    int ax = b.actions.left() + meta.horizontalAdvance(b.time) + 14;
    const int reactWidth = meta.horizontalAdvance(reactLabel(row.comment));
    b.react = QRect(ax - 4, b.actions.top(), reactWidth + 8, kActionsHeight);
    ax += reactWidth + 14;
    b.reply = QRect(ax - 4, b.actions.top(), meta.horizontalAdvance(u"Trả lời"_s) + 8, kActionsHeight);
    return b;
}

const QTextLayout& CommentRowDelegate::bodyLayout(const CommentRow& row, const QString& body, int width,
    const QColor& primary) const
{
    const QString key = row.comment.id + (row.isReply ? u"|r"_s : u"|c"_s);
    if (BodyLayout* cached = layouts_.object(key); cached && cached->width == width && cached->text == body
        && cached->primary == primary)
        return cached->layout;
    auto* entry = new BodyLayout;
    entry->width = width;
    entry->text = body;
    entry->primary = primary;
    QTextLayout& layout = entry->layout;
    layout.setText(body);
    layout.setFont(bodyFont_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    int prefix = 0;
    if (row.isReply && row.comment.replyToAuthorName && !row.comment.replyToAuthorName->trimmed().isEmpty())
        prefix = int(row.comment.replyToAuthorName->trimmed().size()) + 2;
    if (prefix > 0) {
        // The "@name " answered, bold in the primary colour.
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = prefix;
        range.format.setForeground(primary);
        range.format.setFontWeight(QFont::Bold);
        layout.setFormats({range});
    }
    layout.beginLayout();
    qreal y = 0;
    const QFontMetricsF metrics(bodyFont_);
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += metrics.lineSpacing();
    }
    layout.endLayout();
    layouts_.insert(key, entry);
    return entry->layout;
}

QSize CommentRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CommentListModel* model = modelOf(index);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    if (!model)
        return {width, 0};
    switch (model->kindAt(index.row())) {
    case CommentListModel::Kind::post:
        if (card_ && model->post())
            return {width, card_->heightFor(*model->post(), model->postRevision(), width)};
        return {width, 0};
    case CommentListModel::Kind::header:
        return {width, kHeaderHeight};
    case CommentListModel::Kind::empty:
        return {width, kEmptyHeight};
    case CommentListModel::Kind::showMore:
    case CommentListModel::Kind::hideReplies:
        return {width, kLinkHeight};
    case CommentListModel::Kind::comment:
        break;
    }
    const int column = std::min(width, PlainPostCardPainter::kMaxWidth);
    const int left = (width - column) / 2;
    return {width, bubble(*model->commentRowAt(index.row()), column, 0, left, false).height};
}

void CommentRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CommentListModel* model = modelOf(index);
    if (!model)
        return;
    const QWidget* view = option.widget;
    const AppThemeData theme = WidgetTheme::of(view);
    const qreal ratio = view ? view->devicePixelRatioF() : 1.0;
    const QRect rect = option.rect;
    const int column = std::min(rect.width(), PlainPostCardPainter::kMaxWidth);
    const int left = rect.left() + (rect.width() - column) / 2;
    const QColor primary = AppColors::primaryOf(theme);
    const QColor secondary = AppColors::textSecondary(theme);
    const QColor text = AppColors::textPrimary(theme);
    const auto kind = model->kindAt(index.row());

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case CommentListModel::Kind::post:
        if (card_ && model->post()) {
            const PostCardPaintContext context{.theme = theme, .nowMs = nowMs_(), .devicePixelRatio = ratio,
                .hovered = bool(option.state & QStyle::State_MouseOver)};
            card_->paint(*painter, rect, *model->post(), model->postRevision(), context);
        }
        break;
    case CommentListModel::Kind::header: {
        painter->setFont(nameFont_);
        painter->setPen(text);
        const QRect label(left + kSideMargin, rect.top(), column - 2 * kSideMargin, rect.height());
        painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter, model->header() + u"  ▾"_s);
        break;
    }
    case CommentListModel::Kind::empty:
        // The forum mark over the invitation to write the first comment.
        painter->setFont(iconGlyphFont(40));
        painter->setPen(secondary);
        painter->drawText(QRect(left, rect.top() + 12, column, 48), Qt::AlignCenter, QString(QChar(0xe0bf)));
        painter->setFont(bodyFont_);
        painter->drawText(QRect(left + 16, rect.top() + 64, column - 32, rect.height() - 64),
            Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, model->emptyText());
        break;
    case CommentListModel::Kind::showMore:
    case CommentListModel::Kind::hideReplies: {
        const CommentRow* row = model->commentRowAt(index.row());
        const bool detail = model->post().has_value();
        painter->setFont(linkFont_);
        painter->setPen(kind == CommentListModel::Kind::showMore ? primary : secondary);
        const QString arrow = kind == CommentListModel::Kind::showMore ? u"↳ "_s : u"↑ "_s;
        painter->drawText(QRect(left + kSideMargin + kReplyIndent, rect.top(), column, rect.height()),
            Qt::AlignLeft | Qt::AlignVCenter, arrow + linkText(*row, detail));
        break;
    }
    case CommentListModel::Kind::comment: {
        const CommentRow& row = *model->commentRowAt(index.row());
        const Bubble b = bubble(row, column, rect.top(), left, true);
        const QString name = displayName(row.comment);
        std::optional<QString> avatar = row.comment.authorAvatar;
        if ((!avatar || avatar->trimmed().isEmpty()) && avatarsOf_)
            avatar = avatarsOf_(row.comment.authorId);
        if (avatars_)
            avatars_->paint(*painter, QRectF(b.avatar), avatar, name, theme, ratio);
        const bool highlighted = !model->highlightedId().isEmpty() && row.comment.id == model->highlightedId();
        QPainterPath box;
        box.addRoundedRect(QRectF(b.box), 14, 14);
        QColor fill = theme.isDark() ? QColor(0x2A, 0x2D, 0x33) : QColor(0xF0, 0xF2, 0xF5);
        if (highlighted) {
            fill = primary;
            fill.setAlpha(theme.isDark() ? 70 : 40);
        }
        painter->fillPath(box, fill);
        if (highlighted) {
            painter->setPen(QPen(primary, 1.5));
            painter->drawPath(box);
        }
        const QFontMetrics names(nameFont_);
        painter->setFont(nameFont_);
        painter->setPen(text);
        const int badge = row.isPostAuthor ? badgeWidth() : 0;
        const QString shownName = names.elidedText(name, Qt::ElideRight, std::max(10, b.name.width() - badge));
        painter->drawText(b.name, Qt::AlignLeft | Qt::AlignVCenter, shownName);
        if (row.isPostAuthor) {
            const QRect mark(b.name.left() + names.horizontalAdvance(shownName) + 6, b.name.top() + 1,
                badgeWidth() - 8, 16);
            QColor tint = primary;
            tint.setAlpha(40);
            QPainterPath pill;
            pill.addRoundedRect(QRectF(mark), 8, 8);
            painter->fillPath(pill, tint);
            painter->setFont(metaFont_);
            painter->setPen(primary);
            painter->drawText(mark, Qt::AlignCenter, u"Tác giả"_s);
        }
        const QString body = shownText(row);
        if (!body.isEmpty()) {
            painter->setPen(text);
            bodyLayout(row, body, b.text.width(), primary).draw(painter, b.text.topLeft());
        }
        painter->setFont(metaFont_);
        painter->setPen(secondary);
        painter->drawText(b.actions, Qt::AlignLeft | Qt::AlignVCenter, b.time);
        QColor reactColor = secondary;
        if (row.comment.userReaction)
            reactColor = QColor::fromRgba(reactiontype::info(*row.comment.userReaction).colorValue);
        painter->setPen(reactColor);
        painter->drawText(b.react, Qt::AlignCenter, reactLabel(row.comment));
        painter->setPen(secondary);
        painter->drawText(b.reply, Qt::AlignCenter, u"Trả lời"_s);
        if (row.comment.likesCount > 0) {
            QString emoji = u"👍"_s;
            if (row.comment.userReaction)
                emoji = reactiontype::emoji(*row.comment.userReaction);
            painter->drawText(b.actions, Qt::AlignRight | Qt::AlignVCenter,
                QString::number(row.comment.likesCount) + u" "_s + emoji);
        }
        break;
    }
    }
    painter->restore();
}

CommentRowDelegate::Hit CommentRowDelegate::hitTest(const CommentListModel& model, int row, const QRect& rect,
    const QPoint& point) const
{
    const int column = std::min(rect.width(), PlainPostCardPainter::kMaxWidth);
    const int left = rect.left() + (rect.width() - column) / 2;
    switch (model.kindAt(row)) {
    case CommentListModel::Kind::post: {
        if (!card_ || !model.post())
            return Hit::none;
        switch (card_->hitTest(rect, *model.post(), model.postRevision(), point)) {
        case PostCardPainter::Hit::author:
            return Hit::postAuthor;
        case PostCardPainter::Hit::picture:
            return Hit::postPicture;
        case PostCardPainter::Hit::likes:
            return Hit::postLikes;
        case PostCardPainter::Hit::comments:
            return Hit::postComments;
        case PostCardPainter::Hit::card:
            return Hit::postCard;
        case PostCardPainter::Hit::none:
            break;
        }
        return Hit::none;
    }
    case CommentListModel::Kind::header:
        return Hit::header;
    case CommentListModel::Kind::showMore:
    case CommentListModel::Kind::hideReplies:
        return Hit::link;
    case CommentListModel::Kind::empty:
        return Hit::none;
    case CommentListModel::Kind::comment:
        break;
    }
    const Bubble b = bubble(*model.commentRowAt(row), column, rect.top(), left, true);
    if (b.react.contains(point))
        return Hit::react;
    if (b.reply.contains(point))
        return Hit::reply;
    if (b.avatar.contains(point) || b.name.contains(point))
        return Hit::author;
    return Hit::none;
}

// -- view -------------------------------------------------------------------------------------------------------

CommentListView::CommentListView(ListAvatarPainter* avatars, PostCardPainter* card, std::function<qint64()> nowMs,
    QWidget* parent)
    : QListView(parent)
    , model_(new CommentListModel(this))
    , delegate_(new CommentRowDelegate(avatars, card, std::move(nowMs), this))
{
    setModel(model_);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    WidgetTheme::useThinScrollBar(verticalScrollBar());
    if (avatars)
        connect(avatars, &ListAvatarPainter::pictureArrived, viewport(), qOverload<>(&QWidget::update));
}

bool CommentListView::scrollToComment(const QString& commentId)
{
    const int row = model_->rowOfComment(commentId);
    if (row < 0)
        return false;
    doItemsLayout();
    const QRect rect = visualRect(model_->index(row));
    QScrollBar* bar = verticalScrollBar();
    const int target = std::clamp(bar->value() + rect.top() - int(viewport()->height() * kScrollAlignment),
        bar->minimum(), bar->maximum());
    scrollTarget_ = target;
    if (!scroll_) {
        scroll_ = new QPropertyAnimation(bar, "value", this);
        scroll_->setEasingCurve(QEasingCurve::OutCubic);
    }
    scroll_->stop();
    scroll_->setDuration(kScrollMs);
    scroll_->setStartValue(bar->value());
    scroll_->setEndValue(target);
    scroll_->start();
    return true;
}

bool CommentListView::isScrollAnimating() const
{
    return scroll_ && scroll_->state() == QAbstractAnimation::Running;
}

void CommentListView::activate(int row, CommentRowDelegate::Hit which)
{
    emit hit(row, which);
}

QPoint CommentListView::pointOf(int row, CommentRowDelegate::Hit which) const
{
    const QRect rect = visualRect(model_->index(row));
    for (int y = rect.top(); y < rect.bottom(); y += 2) {
        for (int x = rect.left(); x < rect.right(); x += 4) {
            if (delegate_->hitTest(*model_, row, rect, {x, y}) == which)
                return {x, y};
        }
    }
    return {-1, -1};
}

void CommentListView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const CommentRowDelegate::Hit which =
        delegate_->hitTest(*model_, index.row(), visualRect(index), event->position().toPoint());
    if (which != CommentRowDelegate::Hit::none)
        emit hit(index.row(), which);
}

void CommentListView::wheelEvent(QWheelEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    const int delta = event->angleDelta().y();
    const bool atTop = bar->value() == bar->minimum();
    if (pull_.take(delta, atTop))
        emit pulledAtTop();
    if (delta > 0 && atTop) {
        event->accept();
        return;
    }
    QListView::wheelEvent(event);
}

void CommentListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Row heights follow the width.
    scheduleDelayedItemsLayout();
}

} // namespace zv
