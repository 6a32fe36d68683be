#include "features/chat_room/typing/typing_policy.h"

using namespace Qt::StringLiterals;

namespace zv {

TypingAction TypingPolicy::nextAction(bool isTyping, const std::optional<QDateTime>& lastStartAt,
    const QDateTime& now, const QString& text)
{
    if (text.trimmed().isEmpty())
        return isTyping ? TypingAction::Stop : TypingAction::None;
    if (!isTyping || !lastStartAt)
        return TypingAction::Start;
    if (lastStartAt->msecsTo(now) < kRefreshAfter.count())
        return TypingAction::None;
    return TypingAction::Refresh;
}

bool TypingPolicy::shouldStopAfterIdle(bool isTyping, const std::optional<QDateTime>& lastKeystrokeAt,
    const QDateTime& now)
{
    return isTyping && lastKeystrokeAt && lastKeystrokeAt->msecsTo(now) >= kIdleStopAfter.count();
}

std::optional<QString> TypingPolicy::formatNames(const QStringList& names)
{
    QStringList kept;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    switch (kept.size()) {
    case 0:
        return std::nullopt;
    case 1:
        return kept.first() + u" đang nhập..."_s;
    case 2:
        return kept.first() + u" và "_s + kept.last() + u" đang nhập..."_s;
    default:
        return kept.at(0) + u", "_s + kept.at(1) + u" và "_s + QString::number(kept.size() - 2)
            + u" người khác đang nhập..."_s;
    }
}

} // namespace zv
