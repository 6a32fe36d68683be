#pragma once

#include "core/vanu/feed_records.h"

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace zv {

// How the stories bar, the story viewer and the story creation sheet read a story: its kind, its colours and
// who it belongs to, and how the story list falls into one group per author.
class StoryRules
{
public:
    StoryRules() = delete;

    using Palette = std::array<QColor, 3>;
    static constexpr int kPaletteCount = 6;
    static constexpr qint64 kPictureStoryMs = 6000;
    static constexpr qint64 kVideoStoryMs = 15000;
    static constexpr const char* kAiStoryId = "ai_chatbot_story";

    enum class Kind { text, video, picture };

    // The six palettes of text stories, in index order.
    static const std::array<Palette, kPaletteCount>& storyGradients();
    static const Palette& aiPalette();
    // The background of a video card (two colours).
    static const std::array<QColor, 2>& videoCardBackground();
    static QColor pictureCardBackground();

    // Missing, empty, or beginning with "gradient:".
    static bool isGradientStoryUrl(const std::optional<QString>& mediaUrl);
    // The AI palette for an AI story; palette 0 for a reference without "gradient:"; else the palette at the
    // absolute value of the integer after "gradient:" (0 when it is none) modulo 6.
    static const Palette& resolveStoryGradient(const std::optional<QString>& mediaUrl, bool isAiBot = false);
    // "gradient:" + index.
    static QString gradientReference(int index);

    static Kind kindOf(const StoryItem& story);
    // Its id is "ai_chatbot_story" or its author's name contains "AI".
    static bool isAiStory(const StoryItem& story);
    // `isMe`, or a viewer id that is not empty and equals the author's.
    static bool isOwnStory(const StoryItem& story, const QString& viewerId);
    // How long the viewer shows the story: 15 s for a video, else 6 s.
    static qint64 durationMsOf(const StoryItem& story);

    // One group per author (the author's id, else the name), each in the list's order; the viewer's own groups
    // first, then the group whose first story is newer first.
    static std::vector<QList<StoryItem>> groupStories(const QList<StoryItem>& stories, const QString& viewerId);
    // Every story of the group has been viewed.
    static bool allViewed(const QList<StoryItem>& group);

    // The six reactions of the viewer, in order.
    static const std::array<QString, 6>& reactions();
};

} // namespace zv
