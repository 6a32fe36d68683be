#pragma once

#include "core/matrix/accounts/matrix_profile.h"
#include "core/vanu/feed_records.h"
#include "features/social/post_detail/post_reading_services.h"
#include "features/social/widgets/feed_pictures.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace zv {

class CommentListView;
class FeedNotifier;
class GlyphButton;
class ListAvatarPainter;
class PlainPostCardPainter;
class SocialVideoServices;
class VanuAvatar;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// What the post reading screens need of the application besides the feed's state holder (from feedProvider).
struct PostScreenDependencies
{
    platform::state::ProviderContainer& providers;
    platform::router::Router* router = nullptr;
    std::shared_ptr<PostReadingServices> services;
    // The bytes of a post's picture; empty: pictures stay as placeholders.
    FeedPictures::Fetch fetchPicture;
    // Whether the application holds a screen of that name; a control whose screen is missing is hidden or inert.
    std::function<bool(const QString& screen)> canOpen;
    // Shows a screen as a page over this one (a profile, the media viewer).
    std::function<void(QWidget* context, const QString& screen, const QVariantMap& arguments)> openScreen;
    // Leaves the page; empty: no back button.
    std::function<void()> pop;
    // Milliseconds since the epoch for relative times and local ids of uploads; empty: the wall clock.
    std::function<qint64()> nowMs;
    // The media viewer's video pages; null: a video shows as a still mark.
    std::shared_ptr<SocialVideoServices> videos;
};

// The composer's text field: the main Enter key without Shift asks to send (repeats do nothing), Shift+Enter
// breaks the line.
class CommentComposerEdit final : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CommentComposerEdit(QWidget* parent = nullptr);
    // Grows from one to `maxLines` lines.
    void setMaxLines(int lines) { maxLines_ = lines; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void submitRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int maxLines_ = 5;
};

// One social post with its threaded comments and a composer (text, one picture, mentions, quick emojis, reply
// target). A post the feed lacks is looked up by id: the loading card shows from the first frame, then the
// post, or "Không tìm thấy bài viết". An id of a profile like goes to that profile instead. A named comment
// switches the order to "Tất cả bình luận", expands its thread and is scrolled once to 28 % of the list.
// While shown, the banner bus is told the post is on screen.
class PostDetailScreen final : public QWidget
{
    Q_OBJECT

public:
    enum class View { loading, notFound, post };

    PostDetailScreen(PostScreenDependencies dependencies, QString postId, std::optional<QString> commentId = {},
        std::optional<QString> roomId = {}, QWidget* parent = nullptr);
    ~PostDetailScreen() override;

    // New route parameters: the same ones change nothing; others restart the resolution and the highlight.
    void setArguments(QString postId, std::optional<QString> commentId, std::optional<QString> roomId);

    // -- what the screen shows and holds, for tests and the benchmark --
    View view() const;
    QString title() const;
    QString subtitle() const;
    const QString& effectivePostId() const { return effectivePostId_; }
    const QString& highlightedCommentId() const { return highlightId_; }
    bool didScrollToHighlight() const { return didScroll_; }
    bool isResolving() const { return resolving_; }
    bool isSubmitting() const { return submitting_; }
    const QString& sortLabel() const { return sortLabel_; }
    const QSet<QString>& expandedRootIds() const { return expanded_; }
    std::optional<PostComment> replyTarget() const { return replyTo_; }
    QStringList mentionedUserIds() const { return mentioned_; }
    std::optional<QString> mentionQuery() const { return mentionQuery_; }
    QList<MatrixProfile> mentionCandidates() const { return candidates_; }
    bool hasAttachment() const;
    bool isEmojiRowShown() const { return showEmoji_; }
    // How many scrolls to a highlight were started (one per highlight).
    int highlightScrolls() const { return highlightScrolls_; }
    CommentListView* list() const { return list_; }
    CommentComposerEdit* composer() const { return composer_; }
    QAbstractButton* sendButton() const { return send_; }
    QAbstractButton* refreshButton() const { return refresh_; }
    QAbstractButton* retryButton() const { return retry_; }
    QAbstractButton* chip(const QString& label) const;
    QWidget* emojiRow() const { return emojiRow_; }
    QWidget* replyBanner() const { return replyBanner_; }
    QLabel* replyBannerLabel() const { return replyLabel_; }

    // -- the composer's operations, as its controls run them --
    void startReply(const PostComment& comment);
    void clearReply();
    void applyMention(const MatrixProfile& profile);
    void insertEmoji(const QString& emoji);
    void pressMentionChip();
    void toggleEmojiRow();
    // Attaches a picture (a picked file or pasted bytes), replacing an earlier one.
    void attachImage(QString path, QString name, QByteArray bytes);
    void removeAttachment();
    void setSortLabel(const QString& label);
    void toggleReplies(const QString& rootId);
    // The send button and Enter: nothing while a send runs or with neither text nor picture.
    void submitComment();
    // The refresh button: a forced resolution when no post is shown.
    void refreshPost();

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    // A send ended (sent or failed).
    void submitFinished(bool sent);
    // A resolution run ended.
    void resolutionFinished();

private:
    FeedNotifier& feed() const;
    std::optional<PostDto> currentPost() const;
    QList<PostComment> currentComments() const;
    void buildUi();
    QWidget* buildComposer();
    QWidget* buildLoadingCard();
    QWidget* buildNotFoundCard();
    void adoptArguments();
    void applyState();
    void rebuildRows();
    void updateSendButton();
    void updateComposerChrome();
    void handleMentionChange();
    void showMentionSuggestions();
    void scheduleHighlight();
    void tryExpandAndScrollToHighlightedComment();
    void onListHit(int row, int hit);
    void openProfile(const QString& userId);
    void showSnack(const QString& text);
    void showTitle();
    qint64 nowMs() const;
    std::optional<QString> mentionRoom() const;

    static QCoro::Task<void> resolveFlow(QPointer<PostDetailScreen> screen, bool forceRefresh);
    static QCoro::Task<void> submitFlow(QPointer<PostDetailScreen> screen);
    static QCoro::Task<void> profileFlow(QPointer<PostDetailScreen> screen);

    PostScreenDependencies deps_;
    QString postId_;
    std::optional<QString> commentId_;
    std::optional<QString> roomId_;
    QString effectivePostId_;
    QString highlightId_;
    QString sortLabel_;
    QString titleText_;
    QSet<QString> expanded_;
    bool didScroll_ = false;
    bool highlightQueued_ = false;
    int highlightScrolls_ = 0;
    bool resolving_ = false;
    bool submitting_ = false;
    std::optional<PostComment> replyTo_;
    QString imagePath_;
    QString imageName_;
    QByteArray imageBytes_;
    bool showEmoji_ = false;
    std::optional<QString> mentionQuery_;
    int mentionStart_ = -1;
    QList<MatrixProfile> candidates_;
    QStringList mentioned_;
    // The comment list the rows were last built from.
    QList<PostComment> shownComments_;
    std::optional<PostDto> shownPost_;

    ListAvatarPainter* avatars_ = nullptr;
    FeedPictures* pictures_ = nullptr;
    std::unique_ptr<PlainPostCardPainter> painter_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QAbstractButton* refresh_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* loadingCard_ = nullptr;
    QWidget* notFoundCard_ = nullptr;
    QWidget* postView_ = nullptr;
    QAbstractButton* retry_ = nullptr;
    CommentListView* list_ = nullptr;
    QWidget* suggestions_ = nullptr;
    QWidget* replyBanner_ = nullptr;
    QLabel* replyLabel_ = nullptr;
    QWidget* imagePreview_ = nullptr;
    QLabel* imageThumb_ = nullptr;
    QWidget* emojiRow_ = nullptr;
    VanuAvatar* ownAvatar_ = nullptr;
    CommentComposerEdit* composer_ = nullptr;
    QAbstractButton* imageChip_ = nullptr;
    QAbstractButton* mentionChip_ = nullptr;
    QAbstractButton* emojiChip_ = nullptr;
    QAbstractButton* send_ = nullptr;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace zv
