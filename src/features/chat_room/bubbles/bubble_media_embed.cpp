#include "features/chat_room/bubbles/bubble_media_embed.h"

#include <map>

namespace zv {

namespace {

std::map<BubbleContent, std::shared_ptr<BubbleMediaEmbed>>& registry()
{
    static std::map<BubbleContent, std::shared_ptr<BubbleMediaEmbed>> embeds;
    return embeds;
}

} // namespace

void BubbleMediaEmbeds::install(BubbleContent content, std::shared_ptr<BubbleMediaEmbed> embed)
{
    if (embed)
        registry()[content] = std::move(embed);
    else
        registry().erase(content);
}

BubbleMediaEmbed* BubbleMediaEmbeds::of(BubbleContent content)
{
    const auto found = registry().find(content);
    return found == registry().end() ? nullptr : found->second.get();
}

std::vector<BubbleMediaEmbed*> BubbleMediaEmbeds::all()
{
    std::vector<BubbleMediaEmbed*> embeds;
    for (const auto& [content, embed] : registry())
        embeds.push_back(embed.get());
    return embeds;
}

quint64 BubbleMediaEmbeds::revision(const QString& roomId, const TimelineMessage& message)
{
    quint64 sum = 0;
    for (const auto& [content, embed] : registry())
        sum += embed->revision(roomId, message);
    return sum;
}

void BubbleMediaEmbeds::releaseRoom(const QString& roomId)
{
    for (const auto& [content, embed] : registry())
        embed->releaseRoom(roomId);
}

} // namespace zv
