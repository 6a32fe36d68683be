#pragma once

#include "features/media_gallery/media_gallery_rules.h"

#include <QAbstractListModel>

#include <vector>

namespace zv {

// The rows of one archive tab: the first `shownCount` entries of its list and, while more exist, one last row
// with the tab's load-more button. Polls and tasks show their whole list; a task message without a parsed task
// takes no row. Rebuilt as a whole on every redraw of the archive.
class MediaGalleryModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class RowKind { message, link, more };

    MediaGalleryModel(MediaGalleryTab tab, QObject* parent = nullptr);

    MediaGalleryTab tab() const { return tab_; }
    // The tab's full list (messages, or links on the links tab).
    void setMessages(std::vector<TimelineMessage> messages);
    void setLinks(std::vector<LinkItem> links);

    int totalCount() const;
    int shownCount() const;
    bool hasMore() const { return shownCount() < totalCount(); }
    // The paged tabs show the tab's step more (nothing happens when everything shows).
    void showMore();

    RowKind kindAt(int row) const;
    const TimelineMessage& messageAt(int row) const;
    const LinkItem& linkAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    // The row's text for accessibility: a name, an address, a question or a title.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    bool isPaged() const;

    MediaGalleryTab tab_;
    std::vector<TimelineMessage> messages_;
    std::vector<LinkItem> links_;
    int limit_;
};

} // namespace zv
