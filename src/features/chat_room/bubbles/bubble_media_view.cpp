#include "features/chat_room/bubbles/bubble_media_view.h"

#include <map>

namespace zv {

namespace {

// Relays the installed views' changes under one sender.
class MediaViewNotifier final : public BubbleMediaView
{
public:
    QSizeF sizeFor(const BubbleRow&, qreal) override { return {}; }
    void paint(QPainter&, const QRectF&, const BubbleRow&, const AppThemeData&) override {}
    void activate(const BubbleRow&, QWidget*) override {}
};

std::map<BubbleContent, std::shared_ptr<BubbleMediaView>>& views()
{
    static std::map<BubbleContent, std::shared_ptr<BubbleMediaView>> installed;
    return installed;
}

MediaViewNotifier& relay()
{
    static MediaViewNotifier notifier;
    return notifier;
}

} // namespace

BubbleMediaView* BubbleMediaView::installedFor(BubbleContent content)
{
    const auto found = views().find(content);
    return found == views().end() ? nullptr : found->second.get();
}

void BubbleMediaView::install(BubbleContent content, std::shared_ptr<BubbleMediaView> view)
{
    if (const auto found = views().find(content); found != views().end())
        QObject::disconnect(found->second.get(), nullptr, &relay(), nullptr);
    if (!view) {
        views().erase(content);
        return;
    }
    QObject::connect(view.get(), &BubbleMediaView::changed, &relay(), &BubbleMediaView::changed);
    views()[content] = std::move(view);
}

BubbleMediaView* BubbleMediaView::notifier()
{
    return &relay();
}

} // namespace zv
