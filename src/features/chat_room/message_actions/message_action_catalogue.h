#pragma once

#include "core/l10n/l10n.h"
#include "core/matrix/rooms/timeline_message.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace zv {

// Every action the two message menus lead to.
enum class MessageActionId {
    react, // an emoji of a reaction row (the emoji goes with it)
    moreReactions, // the plus of a reaction row
    reply,
    copy,
    forward,
    openThread,
    download,
    createTask,
    reminder,
    pin,
    saveToCloud,
    aiExplain,
    aiTranslate,
    speak,
    selectText,
    star,
    quickTemplate,
    readReceipts,
    eventSource,
    copyLink,
    edit,
    share,
    deleteForMe,
    recall,
    report,
};

// What a menu reads of a message when it opens.
struct MessageMenuFacts
{
    bool own = false;
    bool canRecall = false;
    bool pinned = false;
    bool starred = false;
    bool media = false;
    bool image = false;
    bool text = false;
    bool canCreateTask = false;
    bool canSelectText = false;

    // `canRedactOthers`: the signed-in member's power level reaches the room's redact level.
    static MessageMenuFacts of(const TimelineMessage& message, bool canRedactOthers, bool pinned, bool starred);
};

// One entry of a menu as it is drawn.
struct MessageMenuEntry
{
    MessageActionId id = MessageActionId::react;
    QString label;
    char16_t glyph = 0;
    // Red icon and label (recall, report).
    bool danger = false;
    // The filled state of a toggle (pinned, starred).
    bool active = false;
    // False where the action belongs to a view this build does not have yet.
    bool enabled = true;
    // A small badge ("AI", "MỚI") of the options grid.
    QString badge;
    // The accent of an options grid button (an RGB value; 0 for the theme's primary colour).
    int accentRgb = 0;

    static MessageMenuEntry of(MessageActionId id, QString label, char16_t glyph = 0)
    {
        MessageMenuEntry entry;
        entry.id = id;
        entry.label = std::move(label);
        entry.glyph = glyph;
        return entry;
    }
};

// The context menu's list rows in their three groups; the reaction row, the AI row and the footer are fixed.
struct ContextMenuContent
{
    std::vector<MessageMenuEntry> group1;
    std::vector<MessageMenuEntry> group2;
    std::vector<MessageMenuEntry> group3;
    std::vector<MessageMenuEntry> ai;
    std::vector<MessageMenuEntry> footer;

    int listRowCount() const { return int(group1.size() + group2.size() + group3.size()); }
};

// Which actions a message offers in each menu, in which order and under which labels.
class MessageActionCatalogue
{
public:
    MessageActionCatalogue() = delete;

    static constexpr int kMenuWidth = 236;
    static constexpr qreal kRowEstimate = 27.5;
    static constexpr qreal kFixedEstimate = 138;
    static constexpr std::chrono::milliseconds kDebounce{400};

    // `available`: whether an action is wired in this build (entries of views not built yet stay disabled).
    static ContextMenuContent contextMenu(const MessageMenuFacts& facts,
        const std::function<bool(MessageActionId)>& available = {});
    // The options dialog's grid, labels in the catalogue's language where they are localised.
    static std::vector<MessageMenuEntry> optionsGrid(const MessageMenuFacts& facts, L10n::Language language,
        const std::function<bool(MessageActionId)>& available = {});

    // The context menu's place in an overlay of `overlay` size for a click at `at` (overlay coordinates), from
    // the estimate of its height for `rows` list rows; the rectangle's height is the estimate capped to the
    // overlay.
    static QRect placeContextMenu(QSize overlay, QPoint at, int rows);
    static qreal estimatedHeight(int rows) { return kRowEstimate * rows + kFixedEstimate; }

    // A second opening within 400 ms of the last one does nothing.
    static bool mayOpenContextMenu(std::optional<qint64> lastOpenedMs, qint64 nowMs);

    // The name an attachment is saved under: its file name, else "image_<ms>.jpg" / "file_<ms>".
    static QString downloadFileName(const TimelineMessage& message, qint64 nowMs);
};

} // namespace zv
