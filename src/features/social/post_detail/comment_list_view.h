#pragma once

#include "features/social/post_detail/comment_threads.h"
#include "features/social/widgets/post_card_painter.h"
#include "features/social/widgets/wheel_pull.h"

#include <QAbstractListModel>
#include <QCache>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <functional>
#include <optional>

class QPropertyAnimation;

namespace zv {

class ListAvatarPainter;
using postdetail::CachedNameLookup;
using postdetail::CommentRow;

// The rows of a post reading screen: the post's card and the order header (post detail only), then the
// comment rows and thread links, or the empty text.
class CommentListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Kind { post, header, comment, showMore, hideReplies, empty };

    explicit CommentListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // A post row on top (post detail); none: no card.
    void setPost(const std::optional<PostDto>& post);
    // The order header under the card, showing the label; empty: none.
    void setHeader(const QString& sortLabel);
    // Replaces the comment rows; rows whose comment is unchanged keep their cached layout.
    void setRows(QList<CommentRow> rows);
    void setEmptyText(const QString& text) { emptyText_ = text; }
    void setHighlightedId(const QString& commentId);

    Kind kindAt(int row) const;
    const CommentRow* commentRowAt(int row) const;
    const std::optional<PostDto>& post() const { return post_; }
    const QString& header() const { return header_; }
    const QString& emptyText() const { return emptyText_; }
    const QString& highlightedId() const { return highlightedId_; }
    // The row of the comment, or -1 while it is not listed (a collapsed reply).
    int rowOfComment(const QString& commentId) const;
    int commentRowCount() const { return int(rows_.size()); }
    // Moves whenever the card's post changes (the card painter's cache key).
    quint64 postRevision() const { return postRevision_; }

private:
    int leading() const;

    std::optional<PostDto> post_;
    quint64 postRevision_ = 0;
    QString header_;
    QString emptyText_;
    QString highlightedId_;
    QList<CommentRow> rows_;
    QHash<QString, int> rowById_;
};

// Paints the rows of a CommentListModel: bubbles with the author's avatar and name (and the "Tác giả" badge),
// the text as plain text, the time with "Thích" or the viewer's reaction, "Trả lời" and the likes count; thread
// links; the header; the post card through its painter. Heights are cached by comment and width.
class CommentRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum class Hit { none, author, react, reply, link, header, postCard, postAuthor, postPicture, postLikes,
        postComments };
    static constexpr int kReplyIndent = 46;
    static constexpr int kRootAvatar = 38;
    static constexpr int kReplyAvatar = 30;

    CommentRowDelegate(ListAvatarPainter* avatars, PostCardPainter* card, std::function<qint64()> nowMs,
        QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    Hit hitTest(const CommentListModel& model, int row, const QRect& rect, const QPoint& point) const;
    // The name a bubble shows (the stored one unless it cannot be shown, else the cached one, else the id's).
    void setNameLookup(CachedNameLookup lookup) { names_ = std::move(lookup); }
    void setAvatarLookup(std::function<std::optional<QString>(const QString&)> lookup)
    {
        avatarsOf_ = std::move(lookup);
    }
    QString displayName(const PostComment& comment) const;
    // Layouts measured since the delegate was made (for the benchmark).
    int measured() const { return measured_; }

private:
    struct Bubble
    {
        QRect avatar;
        QRect box;
        QRect name;
        QRect text;
        QRect actions;
        QRect react;
        QRect reply;
        QString time;
        int height = 0;
    };
    // What a comment's text measured at a width: kept until the comment's texts or the width change.
    struct Measure
    {
        int width = 0;
        QString content;
        QString authorName;
        QString authorId;
        std::optional<QString> replyTo;
        std::optional<QString> imageUrl;
        bool isPostAuthor = false;
        int textHeight = 0;
        int contentWidth = 0;
    };
    struct BodyLayout
    {
        int width = 0;
        QString text;
        QColor primary;
        QTextLayout layout;
    };
    // The row's boxes; the actions' parts (time, reaction, reply) only `withActions` (painting and clicks).
    Bubble bubble(const CommentRow& row, int width, int top, int left, bool withActions) const;
    const Measure& measure(const CommentRow& row, int maxText) const;
    const QTextLayout& bodyLayout(const CommentRow& row, const QString& body, int width, const QColor& primary) const;
    static QString shownText(const CommentRow& row);
    int badgeWidth() const;
    static QString reactLabel(const PostComment& comment);

    ListAvatarPainter* avatars_;
    PostCardPainter* card_;
    std::function<qint64()> nowMs_;
    CachedNameLookup names_;
    std::function<std::optional<QString>(const QString&)> avatarsOf_;
    QFont nameFont_;
    QFont bodyFont_;
    QFont metaFont_;
    QFont linkFont_;
    mutable QHash<QString, Measure> measures_;
    // The wrapped texts of the rows painted last.
    mutable QCache<QString, BodyLayout> layouts_{96};
    mutable int measured_ = 0;
};

// A painted comment list: the model, the delegate, clicks reported by what they hit, and the one animated
// scroll that brings a comment to 28 % of the viewport's height.
class CommentListView final : public QListView
{
    Q_OBJECT

public:
    static constexpr int kScrollMs = 380;
    static constexpr double kScrollAlignment = 0.28;

    CommentListView(ListAvatarPainter* avatars, PostCardPainter* card, std::function<qint64()> nowMs,
        QWidget* parent = nullptr);

    CommentListModel* commentModel() const { return model_; }
    CommentRowDelegate* rowDelegate() const { return delegate_; }
    // Starts the animated scroll to the comment's row; false while the row is not listed.
    bool scrollToComment(const QString& commentId);
    bool isScrollAnimating() const;
    // The scroll position the last scrollToComment aimed at.
    int scrollTarget() const { return scrollTarget_; }
    // Clicks as a test or a keyboard action makes them.
    void activate(int row, CommentRowDelegate::Hit hit);
    // Where a part of a row is, for tests.
    QPoint pointOf(int row, CommentRowDelegate::Hit hit) const;

signals:
    void hit(int row, zv::CommentRowDelegate::Hit hit);
    // The wheel went on upwards at the top of the list (three notches): pull-to-refresh.
    void pulledAtTop();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CommentListModel* model_;
    CommentRowDelegate* delegate_;
    QPropertyAnimation* scroll_ = nullptr;
    int scrollTarget_ = -1;
    WheelPull pull_;
};

} // namespace zv
