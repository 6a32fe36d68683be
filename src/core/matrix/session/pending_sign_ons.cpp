#include "core/matrix/session/pending_sign_ons.h"

#include "platform/crypto/constant_time.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <array>

namespace zv {

QString PendingSignOns::begin(const QString& homeserverUrl)
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    const QString state = QString::fromLatin1(bytes.toHex());
    homeserversByState_.insert(state, homeserverUrl);
    return state;
}

std::optional<QString> PendingSignOns::claim(const QString& state)
{
    if (state.isEmpty())
        return std::nullopt;
    // Every waiting state is compared in full, so the time taken tells nothing about how close a guess was.
    const QByteArray given = state.toUtf8();
    std::optional<QString> found;
    for (auto it = homeserversByState_.constBegin(); it != homeserversByState_.constEnd(); ++it) {
        if (platform::crypto::constantTimeEquals(it.key().toUtf8(), given))
            found = it.key();
    }
    if (!found)
        return std::nullopt;
    return homeserversByState_.take(*found);
}

void PendingSignOns::cancel(const QString& state)
{
    homeserversByState_.remove(state);
}

} // namespace zv
