#pragma once

#include "core/vanu/feed_records.h"
#include "features/social/video/social_media_address.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QWidget>

#include <memory>
#include <vector>

class QListView;

namespace zv {

class FeedNotifier;
class ListAvatarPainter;
class StoryGroupsModel;
class StoryServices;

// The "Tin 24h" strip at the top of the feed: the create card, then one painted card per author's stories
// (the viewer's own first, then the newest first). The create card opens the story creation sheet, a story
// card the story viewer on that author's stories. Cards are rows of a horizontal list, painted as they
// scroll into view; a picture card fetches and decodes its picture once, at the card's size, off the UI
// thread. The bar holds no state of its own beyond the story list it was last given.
class StoriesBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 184;
    static constexpr int kCardWidth = 108;
    static constexpr int kGap = 8;

    explicit StoriesBar(std::shared_ptr<StoryServices> services, QWidget* parent = nullptr);
    // The bar of the feed: it follows the holder's story list, over the installed story services.
    explicit StoriesBar(FeedNotifier& holder, QWidget* parent = nullptr);
    ~StoriesBar() override;

    // The feed state's story list (newest first), drawn anew.
    void setStories(const QList<StoryItem>& stories);
    const QList<StoryItem>& stories() const { return stories_; }
    // The story groups in the order of the cards after the create card.
    const std::vector<QList<StoryItem>>& groups() const { return groups_; }
    QListView* list() const { return list_; }
    // The rectangle of card `row` (0: the create card) in the list's viewport.
    QRect cardRect(int row) const;

    // What a tap on a card does: the create card opens the creation sheet, a story card the viewer.
    void activateCard(int row);

    // The picture of a card's address, decoded at `size`: null until it came in; `failed` when it cannot.
    QImage pictureFor(const QString& reference, QSize size, bool* failed);
    ListAvatarPainter& avatars() const { return *avatars_; }

signals:
    // The creation sheet or the viewer was opened (for the feed to know a page is over it).
    void storyViewerOpened();
    void createSheetOpened();

private:
    static QCoro::Task<void> loadPicture(std::shared_ptr<StoryServices> services, std::shared_ptr<bool> alive,
                                         QPointer<StoriesBar> bar, SocialMediaAddress address, QString key, QSize size);

    std::shared_ptr<StoryServices> services_;
    QList<StoryItem> stories_;
    std::vector<QList<StoryItem>> groups_;
    StoryGroupsModel* model_ = nullptr;
    ListAvatarPainter* avatars_ = nullptr;
    QListView* list_ = nullptr;
    QHash<QString, QImage> pictures_;
    QSet<QString> requested_;
    QSet<QString> failed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zv
