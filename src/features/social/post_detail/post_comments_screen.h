#pragma once

#include "features/social/post_detail/post_detail_screen.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QToolButton;

namespace zv {

class CommentListView;
class ListAvatarPainter;
class VanuAvatar;

// Every comment of one post as two-level threads with a plain text composer: the order menu ("Phù hợp nhất",
// "Mới nhất"), "Tác giả" on the post author's comments, "Thích" and "Trả lời" under each, the reply
// banner and "Không gửi được bình luận: <error>" with the text and target restored when a send fails.
class PostCommentsScreen final : public QWidget
{
    Q_OBJECT

public:
    PostCommentsScreen(PostScreenDependencies dependencies, QString postId, QWidget* parent = nullptr);
    ~PostCommentsScreen() override;

    // -- for tests and the benchmark --
    const QString& sortLabel() const { return sortLabel_; }
    std::optional<PostComment> replyTarget() const { return replyTo_; }
    bool isSubmitting() const { return submitting_; }
    QString titleText() const;
    QString countText() const;
    CommentListView* list() const { return list_; }
    CommentComposerEdit* composer() const { return composer_; }
    QAbstractButton* sendButton() const { return send_; }
    QToolButton* orderButton() const { return order_; }
    QWidget* replyBanner() const { return replyBanner_; }
    QLabel* replyBannerLabel() const { return replyLabel_; }

    void setSortLabel(const QString& label);
    void startReply(const PostComment& comment);
    void clearReply();
    void toggleReplies(const QString& rootId);
    void submitComment();
    // The name shown for a comment's author.
    QString displayName(const PostComment& comment) const;

signals:
    void submitFinished(bool sent);

private:
    FeedNotifier& feed() const;
    void applyState();
    void updateComposer();
    void onListHit(int row, int hit);
    static QCoro::Task<void> submitFlow(QPointer<PostCommentsScreen> screen);
    static QCoro::Task<void> profileFlow(QPointer<PostCommentsScreen> screen);

    PostScreenDependencies deps_;
    QString postId_;
    QString sortLabel_;
    QSet<QString> expanded_;
    std::optional<PostComment> replyTo_;
    bool submitting_ = false;
    ListAvatarPainter* avatars_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* heart_ = nullptr;
    QLabel* likes_ = nullptr;
    QLabel* count_ = nullptr;
    QToolButton* order_ = nullptr;
    CommentListView* list_ = nullptr;
    QWidget* replyBanner_ = nullptr;
    QLabel* replyLabel_ = nullptr;
    VanuAvatar* ownAvatar_ = nullptr;
    CommentComposerEdit* composer_ = nullptr;
    QAbstractButton* send_ = nullptr;
};

} // namespace zv
