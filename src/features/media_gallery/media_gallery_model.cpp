#include "features/media_gallery/media_gallery_model.h"

#include "core/matrix/matrix_poll.h"

#include <algorithm>

namespace zv {

MediaGalleryModel::MediaGalleryModel(MediaGalleryTab tab, QObject* parent)
    : QAbstractListModel(parent)
    , tab_(tab)
    , limit_(media_gallery::pagingStep(tab))
{
}

bool MediaGalleryModel::isPaged() const
{
    return media_gallery::pagingStep(tab_) > 0;
}

void MediaGalleryModel::setMessages(std::vector<TimelineMessage> messages)
{
    beginResetModel();
    if (tab_ == MediaGalleryTab::tasks) {
        std::erase_if(messages, [](const TimelineMessage& message) { return message.task == nullptr; });
    }
    messages_ = std::move(messages);
    endResetModel();
}

void MediaGalleryModel::setLinks(std::vector<LinkItem> links)
{
    beginResetModel();
    links_ = std::move(links);
    endResetModel();
}

int MediaGalleryModel::totalCount() const
{
    return int(tab_ == MediaGalleryTab::links ? links_.size() : messages_.size());
}

int MediaGalleryModel::shownCount() const
{
    return isPaged() ? std::min(limit_, totalCount()) : totalCount();
}

void MediaGalleryModel::showMore()
{
    if (!hasMore())
        return;
    beginResetModel();
    limit_ = media_gallery::grownCount(limit_, tab_);
    endResetModel();
}

MediaGalleryModel::RowKind MediaGalleryModel::kindAt(int row) const
{
    if (row >= shownCount())
        return RowKind::more;
    return tab_ == MediaGalleryTab::links ? RowKind::link : RowKind::message;
}

const TimelineMessage& MediaGalleryModel::messageAt(int row) const
{
    return messages_.at(size_t(row));
}

const LinkItem& MediaGalleryModel::linkAt(int row) const
{
    return links_.at(size_t(row));
}

int MediaGalleryModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return shownCount() + (hasMore() ? 1 : 0);
}

QVariant MediaGalleryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    switch (kindAt(index.row())) {
    case RowKind::more:
        return {};
    case RowKind::link:
        return linkAt(index.row()).url;
    case RowKind::message:
        break;
    }
    const TimelineMessage& message = messageAt(index.row());
    if (tab_ == MediaGalleryTab::polls && message.poll && !message.poll->question.isEmpty())
        return message.poll->question;
    if (tab_ == MediaGalleryTab::tasks && message.task)
        return message.task->title;
    return media_gallery::displayName(message);
}

} // namespace zv
