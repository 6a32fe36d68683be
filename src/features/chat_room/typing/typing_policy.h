#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace zv {

// What the composer's next keystroke asks of the server's typing state.
enum class TypingAction { None, Start, Refresh, Stop };

// When the user counts as typing, and how other members' typing reads.
class TypingPolicy
{
public:
    // A start is renewed this long after it was accepted; typing stops after this long without keystrokes.
    static constexpr std::chrono::milliseconds kRefreshAfter{10'000};
    static constexpr std::chrono::milliseconds kIdleStopAfter{10'000};

    TypingPolicy() = delete;

    // Blank text stops a running notice (nothing otherwise); a user not typing, or without an accepted start,
    // starts; a start 10 s old or older is refreshed.
    static TypingAction nextAction(bool isTyping, const std::optional<QDateTime>& lastStartAt,
        const QDateTime& now, const QString& text);
    // True when the user types and the last keystroke is at least 10 s before `now`.
    static bool shouldStopAfterIdle(bool isTyping, const std::optional<QDateTime>& lastKeystrokeAt,
        const QDateTime& now);
    // "<A> đang nhập...", "<A> và <B> đang nhập...", "<A>, <B> và <n> người khác đang nhập..." of the trimmed,
    // non-empty names; none when no name is left.
    static std::optional<QString> formatNames(const QStringList& names);
};

} // namespace zv
