#pragma once

#include "features/social/post_detail/comment_threads.h"
#include "features/social/post_detail/post_detail_screen.h"
#include "features/social/widgets/post_card_painter.h"

#include <QAbstractListModel>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QListView;
class QStackedWidget;

namespace zv {

class FeedListModel;
class FeedPostDelegate;
class ListAvatarPainter;
class PlainPostCardPainter;

// The cards of the likes list.
class LikerListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit LikerListModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setEntries(QList<postdetail::LikerEntry> entries);
    const QList<postdetail::LikerEntry>& entries() const { return entries_; }

private:
    QList<postdetail::LikerEntry> entries_;
};

// Who reacted to a post and how: "Lượt thích (L)", a card per reactor (44 avatar, name, id, the reaction at 20
// points), the placeholder card while likes are counted but no reactor is known, or "Chưa có lượt thích nào".
// A card opens the reactor's profile.
class PostLikesScreen final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 680;

    PostLikesScreen(PostScreenDependencies dependencies, QString postId, std::optional<PostDto> post = {},
        QWidget* parent = nullptr);
    ~PostLikesScreen() override;

    QString title() const;
    bool showsEmptyState() const;
    LikerListModel* model() const { return model_; }
    QListView* list() const { return list_; }
    // A card's tap.
    void openEntry(int row);

private:
    FeedNotifier& feed() const;
    void applyState();

    PostScreenDependencies deps_;
    QString postId_;
    std::optional<PostDto> post_;
    ListAvatarPainter* avatars_ = nullptr;
    LikerListModel* model_ = nullptr;
    QLabel* title_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* empty_ = nullptr;
    QListView* list_ = nullptr;
};

// The user's saved posts as plain cards ("Bài viết đã lưu & Bộ sưu tập"), following the feed state; a card
// opens the post, its counts open the likes or the comments, its picture the media viewer.
class SavedPostsScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit SavedPostsScreen(PostScreenDependencies dependencies, QWidget* parent = nullptr);
    ~SavedPostsScreen() override;

    QString subtitle() const;
    bool showsEmptyState() const;
    FeedListModel* model() const { return model_; }
    QListView* list() const { return list_; }

private:
    FeedNotifier& feed() const;
    void applyState();

    PostScreenDependencies deps_;
    ListAvatarPainter* avatars_ = nullptr;
    FeedPictures* pictures_ = nullptr;
    std::unique_ptr<PlainPostCardPainter> painter_;
    FeedListModel* model_ = nullptr;
    FeedPostDelegate* delegate_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* empty_ = nullptr;
    QListView* list_ = nullptr;
};

// Where a tap on a plain post card leads: the author's profile, the media viewer for the picture, the likes
// (with the post along) or the comments page for its counts, else the post detail. A target whose screen the
// application does not hold does nothing.
void openPostCardTarget(QWidget* from, platform::router::Router* router,
    const std::function<bool(const QString& screen)>& canOpen,
    const std::function<void(QWidget* context, const QString& screen, const QVariantMap& arguments)>& openScreen,
    const PostDto& post, PostCardPainter::Hit hit);

} // namespace zv
