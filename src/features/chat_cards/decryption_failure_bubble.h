#pragma once

#include "core/matrix/rooms/message_kinds.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

namespace zv {

// The bubble's own view of why a message could not be decrypted.
enum class DecryptionFailure { unknown, missingKey, earlierIndex, integrityFailure };

// What the conversation shows in place of a message it cannot decrypt: the kind of failure in words the user can
// act on and, for a missing key or a key that starts too late, a tap that asks for the key. The conversation's
// row painter draws this face inside the row; the key request is the placing screen's action.
class DecryptionFailureBubble
{
public:
    struct Face
    {
        // Amber for the failures a key can still fix, red for an integrity failure.
        bool danger = false;
        // A code point of the shipped icon font: a lock with a clock, or a crossed-out shield.
        char16_t icon = 0;
        QString title;
        QString line;
        bool tappable = false;
    };

    // "missingKey", "earlierIndex" and "integrityFailure" name their kinds; any other text, and none, are unknown.
    static DecryptionFailure kindFromName(const std::optional<QString>& name);
    static QString nameOf(DecryptionFailureKind kind);
    static DecryptionFailure kindOf(std::optional<DecryptionFailureKind> kind);
    static Face faceOf(DecryptionFailure kind);
    static QColor colourOf(const Face& face, bool dark);

    DecryptionFailureBubble(const std::optional<QString>& kindName, std::function<void()> onTap);

    DecryptionFailure kind() const { return kind_; }
    Face face() const { return faceOf(kind_); }
    // Runs the tap action for the kinds that offer a key request; the others ignore taps.
    void tap() const;

private:
    DecryptionFailure kind_;
    std::function<void()> onTap_;
};

// The four states a conversation's message list chooses between.
enum class ChatTimelineView { loading, error, empty, list };

// The list whenever there is anything to draw (a timeline message or a pending local media message); only
// with neither: loading while the timeline loads, else error when it reported one, else empty.
ChatTimelineView chooseChatTimelineView(bool hasTimelineMessages, bool hasPendingMedia, bool isLoading,
    bool hasError);

} // namespace zv
