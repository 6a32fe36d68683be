#pragma once

#include "core/theme/app_theme.h"
#include "core/vanu/social_records.h"

#include <QCache>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace zv {

class FeedPictures;
class ListAvatarPainter;

// What a painted post card is drawn with besides its post.
struct PostCardPaintContext
{
    const AppThemeData& theme;
    // Milliseconds since the epoch: the card's relative time is counted to it (no date conversion per paint).
    qint64 nowMs = 0;
    qreal devicePixelRatio = 1.0;
    bool hovered = false;
};

// The height of a card's text at a text width, measured ahead of the list's layout (on a worker) so that the list
// lays out thousands of new cards without shaping their text on the UI thread.
struct CardTextMeasure
{
    QString postId;
    QString content;
    int width = 0;
    int height = 0;
};

// The card of one post in a painted list. The list asks a card's height for a width, then paints it in a row
// of that width; layouts are the painter's to cache, keyed by the post's id and revision (a revision moves when
// the post changed). A richer card (reactions, actions, comments) is another painter behind this interface.
class PostCardPainter
{
public:
    // The parts of a card a click can land on.
    // likes and comments: the reactions or the comments count of the counts line.
    enum class Hit { none, card, author, picture, likes, comments };

    virtual ~PostCardPainter() = default;

    virtual int heightFor(const PostDto& post, quint64 revision, int width) = 0;
    virtual void paint(QPainter& painter, const QRect& row, const PostDto& post, quint64 revision,
                       const PostCardPaintContext& context) = 0;
    virtual Hit hitTest(const QRect& row, const PostDto& post, quint64 revision, const QPoint& point) = 0;
    // The picture box of a card in a row, in logical pixels (empty without a picture): what the picture loader
    // decodes to.
    virtual QRect pictureRect(const QRect& row, const PostDto& post, quint64 revision) = 0;
    // Drops every cached layout (the font or the text size changed).
    virtual void invalidate() = 0;
};

// The plain card: the author's avatar, name, group, relative time and visibility; the text (at most
// kMaxTextLines lines, the last cut with an ellipsis); the first picture with "+N" for the others; the counts of
// reactions, comments and shares. Texts from other users are laid out as plain text. Heights are cached for every
// post; the text layouts only for the last kLayoutCacheSize cards painted, so that scrolling a long feed holds a
// bounded amount of memory.
class PlainPostCardPainter final : public PostCardPainter
{
public:
    static constexpr int kMaxWidth = 720;
    static constexpr int kMaxTextLines = 8;
    static constexpr int kLayoutCacheSize = 96;
    static constexpr int kAvatarSize = 40;
    static constexpr int kPictureMaxHeight = 380;

    // Either may be null: no avatars (placeholders) or no pictures (their boxes stay empty).
    PlainPostCardPainter(ListAvatarPainter* avatars, FeedPictures* pictures);
    ~PlainPostCardPainter() override;

    int heightFor(const PostDto& post, quint64 revision, int width) override;
    void paint(QPainter& painter, const QRect& row, const PostDto& post, quint64 revision,
               const PostCardPaintContext& context) override;
    Hit hitTest(const QRect& row, const PostDto& post, quint64 revision, const QPoint& point) override;
    QRect pictureRect(const QRect& row, const PostDto& post, quint64 revision) override;
    void invalidate() override;

    // The name a card shows for its author: the display name unless it cannot be shown, else the local part of
    // the Matrix id, else "Thành viên".
    static QString authorName(const PostAuthorDto& author);
    // The counts line: reactions, comments and shares, each only when above zero.
    static QString countsText(const PostDto& post);
    // "+N" for the pictures after the first; empty for one or none.
    static QString morePicturesText(const PostDto& post);

    // Layouts built since the last invalidate (for tests and the benchmark).
    int layoutsBuilt() const { return layoutsBuilt_; }

    using TextMeasure = CardTextMeasure;
    // Cards of `posts` whose text height at `rowWidth` is not known yet, as measuring jobs (posts without text
    // need none).
    std::vector<TextMeasure> unmeasured(const QList<PostDto>& posts, int rowWidth) const;
    // The font the jobs are measured with and what it belongs to: measurements of an earlier font are dropped.
    const QFont& bodyFont() const { return bodyFont_; }
    quint64 fontGeneration() const { return fontGeneration_; }
    // Fills in the jobs' heights; any thread (it builds its own layouts with its own copy of the font).
    static std::vector<TextMeasure> measure(std::vector<TextMeasure> jobs, QFont font);
    // Keeps what `measure` found for the cards' heights, unless the font changed meanwhile.
    void takeMeasured(const std::vector<TextMeasure>& measured, quint64 fontGeneration);

private:
    struct Geometry
    {
        quint64 revision = 0;
        int width = 0;
        int height = 0;
        int textHeight = 0;
        int pictureHeight = 0;
        // The title line as last drawn: the text, the width it was cut to and the cut text.
        QString title;
        int titleWidth = -1;
        QString elidedTitle;
    };
    struct TextLayout
    {
        quint64 revision = 0;
        int width = 0;
        std::unique_ptr<QTextLayout> layout;
        int height = 0;
        bool elided = false;
    };

    static QRect cardRect(const QRect& row);
    // The counts line of a card in a row.
    QRect countsRect(const QRect& row, const PostDto& post, quint64 revision);
    const Geometry& geometry(const PostDto& post, quint64 revision, int rowWidth);
    TextLayout* textLayout(const PostDto& post, quint64 revision, int textWidth);
    static int layoutText(QTextLayout& layout, const QFont& font, int width, bool* elided);
    static int textWidthFor(int rowWidth);
    // The measured text height of a post at a text width, when its text is still the one measured.
    std::optional<int> measuredHeight(const PostDto& post, int textWidth) const;
    QPixmap glyph(const QString& ligature, const QColor& color, int size, qreal devicePixelRatio);

    ListAvatarPainter* avatars_;
    FeedPictures* pictures_;
    QFont nameFont_;
    QFont metaFont_;
    QFont bodyFont_;
    QFont countsFont_;
    QFont moreFont_;
    QHash<QString, Geometry> geometries_;
    // Text heights by post id (from `measure` and from every layout built here), with the text and width they
    // are for.
    QHash<QString, TextMeasure> measured_;
    quint64 fontGeneration_ = 0;
    QCache<QString, TextLayout> layouts_;
    QHash<QString, QPixmap> glyphs_;
    int layoutsBuilt_ = 0;
};

} // namespace zv
