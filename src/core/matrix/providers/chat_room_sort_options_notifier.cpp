#include "core/matrix/providers/chat_room_sort_options_notifier.h"

#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/room_service.h"
#include "platform/json/qt_json.h"
#include "platform/prefs/preferences.h"

#include <QDebug>

#include <nlohmann/json.hpp>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

MatrixRoomService* roomServiceOf(MatrixSessionAccess* session)
{
    return session ? session->roomService() : nullptr;
}

// The room service's order when there is a room service, else the defaults.
ChatRoomSortOptions initialOptions(MatrixSessionAccess* session)
{
    const MatrixRoomService* service = roomServiceOf(session);
    return service ? service->sortOptions() : ChatRoomSortOptions::defaults();
}

} // namespace

ChatRoomSortOptionsNotifier::ChatRoomSortOptionsNotifier(std::optional<QString> userId, MatrixSessionAccess* session)
    : StateHolder(initialOptions(session))
    , prefsKey_(chatRoomSortPreferencesKey(userId))
    , session_(session)
{
    load();
}

void ChatRoomSortOptionsNotifier::setMode(ChatRoomSortMode mode)
{
    update(value().copyWith(mode));
}

void ChatRoomSortOptionsNotifier::setKeepPinnedOrder(bool keep)
{
    update(value().copyWith(std::nullopt, keep));
}

void ChatRoomSortOptionsNotifier::setDeprioritizeMuted(bool deprioritize)
{
    update(value().copyWith(std::nullopt, std::nullopt, deprioritize));
}

void ChatRoomSortOptionsNotifier::update(const ChatRoomSortOptions& options)
{
    if (options == value())
        return;
    persist(options);
}

void ChatRoomSortOptionsNotifier::resetToDefault()
{
    update(ChatRoomSortOptions::defaults());
}

void ChatRoomSortOptionsNotifier::load()
{
    // The preferences store answers from memory, so the stored choice is in force before anyone reads the
    // holder: no list is ever drawn in the previous user's order first.
    std::string text;
    try {
        text = platform::prefs::Preferences().getRawString(prefsKey_);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [RoomSort] Không đọc được thứ tự phòng đã lưu: %1"_s.arg(
            QString::fromUtf8(error.what()));
        return;
    }
    if (text.empty()) {
        // Nothing chosen yet: the room service goes on with the order it has, without a new list.
        handToRoomService(value(), false);
        return;
    }
    const std::optional<nlohmann::json> json = platform::json::parseJson(QByteArrayView(text));
    if (!json || !json->is_object()) {
        qWarning().noquote() << u"⚠️ [RoomSort] Bỏ qua thứ tự phòng đã lưu không hợp lệ dưới %1"_s.arg(prefsKey_);
        return;
    }
    const ChatRoomSortOptions stored = ChatRoomSortOptions::fromJson(*json);
    set(stored);
    handToRoomService(stored, true);
}

void ChatRoomSortOptionsNotifier::persist(const ChatRoomSortOptions& options)
{
    set(options);
    handToRoomService(options, true);
    try {
        if (!platform::prefs::Preferences().setRawString(prefsKey_, options.toJsonText()))
            throw std::runtime_error("the preferences file could not be written");
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [RoomSort] Không lưu được thứ tự phòng: %1"_s.arg(QString::fromUtf8(error.what()));
    }
}

void ChatRoomSortOptionsNotifier::handToRoomService(const ChatRoomSortOptions& options, bool emitList) const
{
    if (MatrixRoomService* service = roomServiceOf(session_.data()))
        service->setSortOptions(options, emitList);
}

} // namespace zv
