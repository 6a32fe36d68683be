#pragma once

// A direct-peer profile repository whose profiles a test sets, recording every peer asked about.
#include "core/matrix/sync_services.h"

#include <QHash>
#include <QStringList>

namespace zv::test {

class RecordingPeerProfiles : public DirectPeerProfileRepository
{
public:
    std::optional<DirectPeerProfile> cached(const QString& userId) const override
    {
        const auto found = profiles.constFind(userId);
        return found == profiles.constEnd() ? std::nullopt : std::optional<DirectPeerProfile>(*found);
    }
    QCoro::Task<DirectPeerProfile> requestVisible(QString userId) override
    {
        requested.append(userId);
        co_return cached(userId).value_or(DirectPeerProfile());
    }
    void clear() override { profiles.clear(); }

    QHash<QString, DirectPeerProfile> profiles;
    QStringList requested;
};

} // namespace zv::test
