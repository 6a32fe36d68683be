// One event, or a page of them (an array, newest first), turned into the texts the timeline and the room list show:
// the message body and kind (MessageBodies), the description of room events, the membership sentences with the
// previous contents inferred from the page, notification bodies and the one-line preview of a body.

#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/rooms/room_texts.h"
#include "event_page.h"
#include "platform/matrix/model/event.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<matrix::Event> page;
    if (!forEachEventOf(data, size, [&page](const nlohmann::json& value) {
            page.emplace_back(value, matrix::Event::Status::Synced, QStringLiteral("!r:x"));
        }))
        return 0;

    zv::MessageBodies bodies(zv::MessageBodies::Environment{});
    const auto inferred = zv::inferMissingMembershipPrevContent(page);
    const zv::MemberNameSources names;
    for (const auto& event : page) {
        const auto* prev = zv::inferredFor(inferred, event.id());
        const auto body = bodies.getMessageBody(event);
        (void)bodies.getMessageType(event);
        (void)zv::MessageBodies::eventMessageType(event);
        (void)zv::MessageBodies::isUndecryptedTextImpl(body);
        (void)zv::formatLastMessagePreview(body);
        (void)zv::formatLastMessagePreview(event.body());
        (void)zv::cleanQuoteFallback(event.body());
        (void)zv::containsHtmlMarkup(event.body());
        (void)zv::getEventDescription(event, prev, names);
        (void)zv::formatMembershipChange(event, prev, names);
        (void)zv::membershipNoticeKind(event, prev);
        (void)zv::membershipNotificationBody(event, prev, names);
        (void)zv::jsonValueText(&event.content());
    }
    return 0;
}
