#include "core/matrix/providers/presence_providers.h"

#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"

namespace zv {

using platform::state::AsyncValue;
using platform::state::Ref;

bool isPresenceUserId(const QString& userId)
{
    const QString id = userId.trimmed();
    if (!id.startsWith(QLatin1Char('@')))
        return false;
    const qsizetype colon = id.indexOf(QLatin1Char(':'));
    return colon > 1 && colon < id.size() - 1;
}

UserPresenceNotifier::UserPresenceNotifier(MatrixPresenceRepository* repository, QString userId)
    : repository_(repository), userId_(std::move(userId))
{
    if (!repository_ || !isPresenceUserId(userId_)) {
        set(AsyncValue<PresencePresentation>::data(PresencePresentation::unknown(PresenceUnknownReason::restricted)));
        return;
    }
    QObject::connect(repository_, &MatrixPresenceRepository::changed, this, [this](const QString& changedId) {
        if (changedId != userId_ || !repository_)
            return;
        if (auto presentation = repository_->cached(userId_))
            set(AsyncValue<PresencePresentation>::data(*presentation));
    });
    auto detached = fetchInitial();
}

QCoro::Task<void> UserPresenceNotifier::fetchInitial()
{
    QPointer<UserPresenceNotifier> self(this);
    QPointer<MatrixPresenceRepository> repository = repository_;
    const QString userId = userId_;
    auto refreshing = repository->refresh(userId);
    const PresencePresentation presentation = co_await std::move(refreshing);
    // A notifier rebuilt for another repository meanwhile is gone; its successor fetches for itself.
    if (!self || self->repository_ != repository)
        co_return;
    if (self->value().isLoading())
        self->set(AsyncValue<PresencePresentation>::data(presentation));
}

CachedUserPresenceStream::CachedUserPresenceStream(MatrixPresenceRepository* repository, QString userId)
{
    using Value = AsyncValue<std::optional<PresencePresentation>>;
    if (!repository || !isPresenceUserId(userId)) {
        set(Value::data(PresencePresentation::unknown(PresenceUnknownReason::restricted)));
        return;
    }
    if (!repository->isFresh(userId))
        repository->prefetch(userId);
    set(Value::data(repository->cached(userId)));
    const QPointer<MatrixPresenceRepository> source(repository);
    QObject::connect(repository, &MatrixPresenceRepository::changed, this,
        [this, source, userId](const QString& changedId) {
            if (changedId == userId && source)
                set(Value::data(source->cached(userId)));
        });
}

const platform::state::Provider<int> matrixPresenceRevisionProvider([](Ref& ref) {
    MatrixSessionAccess* session = ref.watch(matrixServiceProvider);
    MatrixPresenceSession* presence = session->presenceSession();
    if (!presence)
        return 0;
    ref.invalidateOn(presence, &MatrixPresenceSession::changed);
    return presence->revision();
});

const platform::state::Provider<MatrixPresenceRepository*> matrixPresenceRepositoryProvider(
    [](Ref& ref) -> MatrixPresenceRepository* {
        ref.watch(matrixPresenceRevisionProvider);
        MatrixPresenceSession* presence = ref.watch(matrixServiceProvider)->presenceSession();
        return presence ? presence->repository() : nullptr;
    });

const platform::state::Family<platform::state::NotifierProvider<UserPresenceNotifier>, QString>
    userPresencePresentationProvider(
        [](Ref& ref, const QString& userId) {
            return std::make_unique<UserPresenceNotifier>(ref.watch(matrixPresenceRepositoryProvider), userId);
        },
        {.autoDispose = true});

const platform::state::Family<platform::state::NotifierProvider<CachedUserPresenceStream>, QString>
    cachedUserPresencePresentationProvider(
        [](Ref& ref, const QString& userId) {
            return std::make_unique<CachedUserPresenceStream>(ref.watch(matrixPresenceRepositoryProvider), userId);
        },
        {.autoDispose = true});

const platform::state::Family<platform::state::Provider<std::optional<PresencePresentation>>, QString>
    cachedPresencePresentationProvider(
        [](Ref& ref, const QString& userId) -> std::optional<PresencePresentation> {
            MatrixPresenceRepository* repository = ref.watch(matrixPresenceRepositoryProvider);
            if (!repository)
                return std::nullopt;
            ref.connect(repository, &MatrixPresenceRepository::changed, [&ref, userId](const QString& changedId) {
                if (changedId == userId)
                    ref.invalidateSelf();
            });
            if (isPresenceUserId(userId) && !repository->isFresh(userId))
                repository->prefetch(userId);
            return repository->cached(userId);
        },
        {.autoDispose = true});

} // namespace zv
