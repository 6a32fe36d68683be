#include "core/matrix/face/face_tag_providers.h"

#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/face/matrix_face_directory_backend.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_list_actions.h"
#include "core/services/face/face_engine.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using platform::state::AsyncValue;
using platform::state::Ref;

FaceTagState offState()
{
    return FaceTagState{};
}

bool isUserId(const QString& userId)
{
    static const QRegularExpression pattern(u"^@[^:\\s]+:[^\\s]+$"_s);
    return pattern.match(userId).hasMatch();
}

QString displayNameIn(const matrix::Room& room, const QString& userId)
{
    const std::optional<matrix::Event> member = room.state(u"m.room.member"_s, userId);
    if (!member)
        return {};
    nlohmann::json content = member->content();
    if (content.value("membership", "") != "join") {
        const nlohmann::json& previous = member->prevContent();
        if (previous.is_object() && previous.contains("displayname"))
            content = previous;
    }
    const auto name = content.find("displayname");
    if (name == content.end() || !name->is_string())
        return {};
    const QString raw = QString::fromStdString(name->get<std::string>());
    if (raw.trimmed().isEmpty())
        return {};
    return matrix::Member::displayNameOf(userId, raw);
}

// Don't-notify through the room service, so the room list's level agrees.
QCoro::Task<void> silenceRoom(QPointer<MatrixRoomService> rooms, QString roomId)
{
    MatrixRoomServiceImpl* service = nullptr;
    if (rooms)
        service = qobject_cast<MatrixRoomServiceImpl*>(rooms.data());
    if (!service)
        co_return;
    const bool applied = co_await service->actions().setNotificationLevel(roomId, matrix::PushRuleState::DontNotify);
    if (!applied)
        throw std::runtime_error("the room's notification level was not applied");
}

} // namespace

FaceTagNotifier::FaceTagNotifier(std::shared_ptr<FaceTagService> service)
    : StateHolder(AsyncValue<FaceTagState>::loading()), service_(std::move(service))
{
    auto first = refresh(true);
    Q_UNUSED(first);
}

FaceTagNotifier::~FaceTagNotifier()
{
    *alive_ = false;
}

QCoro::Task<void> FaceTagNotifier::refresh(bool maintain)
{
    const std::shared_ptr<bool> alive = alive_;
    const std::shared_ptr<FaceTagService> service = service_;
    if (!service) {
        set(AsyncValue<FaceTagState>::data(offState()));
        co_return;
    }
    std::optional<FaceTagState> state;
    std::exception_ptr failure;
    try {
        if (maintain)
            state = co_await service->maintain();
        else
            state = co_await service->loadState();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (failure)
        set(AsyncValue<FaceTagState>::error(failure));
    else
        set(AsyncValue<FaceTagState>::data(*state));
}

QCoro::Task<void> FaceTagNotifier::run(std::function<QCoro::Task<void>(FaceTagService&)> action)
{
    const std::shared_ptr<bool> alive = alive_;
    const std::shared_ptr<FaceTagService> service = service_;
    if (!service)
        co_return;
    std::exception_ptr failure;
    try {
        co_await action(*service);
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive)
        co_await refresh(false);
    if (failure)
        std::rethrow_exception(failure);
}

const platform::state::Provider<FaceEngine*> faceEngineProvider([](Ref&) -> FaceEngine* {
    return &OnnxFaceEngine::instance();
});

const platform::state::Provider<std::shared_ptr<FaceTagService>> faceTagServiceProvider(
    [](Ref& ref) -> std::shared_ptr<FaceTagService> {
        ref.watch(matrixCurrentStateProvider);
        const std::optional<QString> userId = ref.watch(currentUserIdProvider);
        if (!userId || userId->isEmpty())
            return nullptr;
        MatrixSessionAccess* session = ref.read(matrixServiceProvider);
        MatrixRoomService* roomService = ref.read(matrixRoomServiceProvider);
        QPointer<MatrixSessionAccess> sessionHandle(session);
        QPointer<MatrixRoomService> rooms(roomService);
        const QString owner = *userId;
        FaceTagService::BackendFactory backends = [sessionHandle, rooms, owner]() -> std::shared_ptr<FaceDirectoryBackend> {
            matrix::Client* client = sessionHandle ? sessionHandle->currentClient() : nullptr;
            if (!client || !sessionHandle->isLoggedIn() || client->userId() != owner)
                return nullptr;
            MatrixFaceDirectoryBackend::Hooks hooks;
            QPointer<matrix::Client> clientHandle(client);
            hooks.fromSendersDevice = MatrixFaceDirectoryBackend::senderDeviceCheck(
                [clientHandle]() -> const matrix::e2ee::CryptoMachine* {
                    if (!clientHandle)
                        return nullptr;
                    return MatrixCryptoService::instance().cryptoMachine(clientHandle.data());
                });
            hooks.silence = [rooms](QString roomId) { return silenceRoom(rooms, std::move(roomId)); };
            return std::make_shared<MatrixFaceDirectoryBackend>(*client, std::move(hooks));
        };
        FaceEngine* engine = ref.read(faceEngineProvider);
        return std::make_shared<FaceTagService>(owner, FaceTagService::sharedVault(), *engine, std::move(backends),
            [] { return QDateTime::currentDateTime(); });
    });

const platform::state::NotifierProvider<FaceTagNotifier> faceTagProvider([](Ref& ref) {
    return std::make_unique<FaceTagNotifier>(ref.watch(faceTagServiceProvider));
});

QString faceUserLabel(MatrixSessionAccess* session, const QString& userId)
{
    // Members already asked of the server in this run.
    static QSet<QString> asked;
    matrix::Client* client = nullptr;
    if (session && session->isLoggedIn())
        client = session->currentClient();
    if (client) {
        for (const std::shared_ptr<matrix::Room>& room : client->rooms().rooms()) {
            const QString name = displayNameIn(*room, userId);
            if (!name.isEmpty())
                return name;
            if (!room->state(u"m.room.member"_s, userId) && isUserId(userId) && !asked.contains(userId)) {
                asked.insert(userId);
                const QString roomId = room->id();
                auto loading = runQuietly(client->loadMembers(roomId));
                Q_UNUSED(loading);
            }
        }
    }
    return DisplayNameSanitizer::cleanMatrixId(userId);
}

} // namespace zv
