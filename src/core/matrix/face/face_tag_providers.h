#pragma once

#include "core/services/face/face_tag_service.h"
#include "platform/state/async_value.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/state_holder.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace zv {

class FaceEngine;
class MatrixSessionAccess;

// The face tagging state of the signed-in user for every screen that shows it: loading until the first
// maintenance is through, then the state (or the failure). Refreshes after every action run through it.
class FaceTagNotifier final : public platform::state::StateHolder<platform::state::AsyncValue<FaceTagState>>
{
public:
    // Starts loading and at once runs `maintain` (the purge past expiry, a pending withdrawal, the sync).
    explicit FaceTagNotifier(std::shared_ptr<FaceTagService> service);
    ~FaceTagNotifier() override;

    FaceTagService* service() const { return service_.get(); }

    // `maintain` when asked, else `loadState`; without a service the off state.
    QCoro::Task<void> refresh(bool maintain = false);
    // Runs the action on the service, then refreshes; a failed action is refreshed after and thrown again.
    // Nothing without a service.
    QCoro::Task<void> run(std::function<QCoro::Task<void>(FaceTagService&)> action);

private:
    std::shared_ptr<FaceTagService> service_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The process's face engine (the lazy one over the face runtime); tests put a fake in its place.
extern const platform::state::Provider<FaceEngine*> faceEngineProvider;
// The face tagging service of the signed-in user, rebuilt when the user changes; none while nobody is signed in.
// Its backend is the Matrix one on the current client while that client is signed in as the same user.
extern const platform::state::Provider<std::shared_ptr<FaceTagService>> faceTagServiceProvider;
extern const platform::state::NotifierProvider<FaceTagNotifier> faceTagProvider;

// The name a matched colleague is shown by: the first display name a room of the current client holds for
// them (a member that left keeps the name they had), else the cleaned id. A member no room holds yet is asked
// of the server in the background, once per run, for the next time.
QString faceUserLabel(MatrixSessionAccess* session, const QString& userId);

} // namespace zv
