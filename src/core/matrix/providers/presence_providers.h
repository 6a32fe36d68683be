#pragma once

#include "core/matrix/presence/presence_presentation.h"
#include "core/matrix/sync_services.h"
#include "platform/state/async_value.h"
#include "platform/state/family.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/state_holder.h"

#include <QPointer>
#include <QString>

#include <optional>

namespace zv {

// Whether an id may be asked for presence: trimmed, it starts with "@" and its first colon leaves a non-empty
// local part and a non-empty server part.
bool isPresenceUserId(const QString& userId);

// One user's presence for single-user views: a fetched (or fresh cached) presence first, then every
// presentation the repository publishes for the user. Without a repository, or for an id that cannot have a
// presence, unknown with reason `restricted`.
class UserPresenceNotifier final
    : public platform::state::StateHolder<platform::state::AsyncValue<PresencePresentation>>
{
public:
    UserPresenceNotifier(MatrixPresenceRepository* repository, QString userId);

private:
    QCoro::Task<void> fetchInitial();

    QPointer<MatrixPresenceRepository> repository_;
    QString userId_;
};

// One user's cached presence for list rows: the cached value (none yet) at first, then again after each
// change of that user; asks the repository to prefetch an entry that is not fresh.
class CachedUserPresenceStream final
    : public platform::state::StateHolder<platform::state::AsyncValue<std::optional<PresencePresentation>>>
{
public:
    CachedUserPresenceStream(MatrixPresenceRepository* repository, QString userId);
};

// The revision of the session's presence repository (0 while no presence session is attached).
extern const platform::state::Provider<int> matrixPresenceRevisionProvider;
// The repository of the current client; null when signed out.
extern const platform::state::Provider<MatrixPresenceRepository*> matrixPresenceRepositoryProvider;

extern const platform::state::Family<platform::state::NotifierProvider<UserPresenceNotifier>, QString>
    userPresencePresentationProvider;
extern const platform::state::Family<platform::state::NotifierProvider<CachedUserPresenceStream>, QString>
    cachedUserPresencePresentationProvider;
// The cached presence now (none when there is none or no repository), recomputed on each change of the user.
extern const platform::state::Family<platform::state::Provider<std::optional<PresencePresentation>>, QString>
    cachedPresencePresentationProvider;

} // namespace zv
