#include "features/thread_list/thread_list_pages.h"

#include "core/matrix/providers/room_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "platform/json/qt_json.h"
#include "platform/state/ref.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace zv {

ThreadListPages::~ThreadListPages() = default;

namespace {

class RoomServiceThreadListPages final : public ThreadListPages
{
public:
    explicit RoomServiceThreadListPages(MatrixRoomServiceImpl& service) : service_(service) {}

    QCoro::Task<MatrixThreadsPage> fetchRoomThreadProjectionPage(QString roomId, std::optional<QString> from,
        bool participatedOnly) override
    {
        auto fetching = service_.threads().fetchRoomThreadProjectionPage(roomId, from, participatedOnly);
        MatrixThreadsPage page = co_await std::move(fetching);
        co_return page;
    }

    void resolveSenderIdentity(const QString& roomId, const QString& userId) override
    {
        if (const std::shared_ptr<matrix::Room> room = service_.getRoomById(roomId))
            service_.resolveSenderIdentity(*room, userId);
    }

private:
    MatrixRoomServiceImpl& service_;
};

const nlohmann::json* child(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

} // namespace

const platform::state::Provider<ThreadListPages*> threadListPagesProvider(
    [](platform::state::Ref& ref) -> ThreadListPages* {
        auto* service = dynamic_cast<MatrixRoomServiceImpl*>(ref.watch(matrixRoomServiceProvider));
        if (!service)
            return nullptr;
        auto pages = std::make_shared<RoomServiceThreadListPages>(*service);
        ref.onDispose([pages] {});
        return pages.get();
    });

QStringList resolvePageSenders(ThreadListPages& pages, const QString& roomId, const MatrixThreadsPage& page)
{
    QStringList roots;
    for (const nlohmann::json& root : page.threads) {
        const QString eventId = platform::json::readString(root, "event_id");
        if (eventId.isEmpty())
            continue;
        roots.append(eventId);
        const QString sender = platform::json::readString(root, "sender");
        if (!sender.isEmpty())
            pages.resolveSenderIdentity(roomId, sender);
        const nlohmann::json* latest = child(root, "unsigned");
        for (const char* key : {"m.relations", "m.thread", "latest_event"}) {
            if (latest)
                latest = child(*latest, key);
        }
        if (!latest)
            continue;
        const nlohmann::json* content = child(*latest, "content");
        const QString body = content ? platform::json::readString(*content, "body") : QString();
        const QString replySender = platform::json::readString(*latest, "sender");
        if (!body.isEmpty() && !replySender.isEmpty())
            pages.resolveSenderIdentity(roomId, replySender);
    }
    return roots;
}

} // namespace zv
