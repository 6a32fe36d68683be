#include "core/matrix/rooms/room_list_texts.h"

#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/rooms/message_bodies.h"

namespace zv::roomlist {

bool isPreviewEvent(const matrix::Room*, const matrix::Event& event, const nlohmann::json* inferredPrevContent)
{
    return zv::isPreviewEvent(event, inferredPrevContent);
}

bool isPreviewCandidate(const matrix::Room*, const matrix::Event& event, const matrix::Event* reference,
    const nlohmann::json* inferredPrevContent)
{
    return zv::isPreviewCandidate(event, reference, inferredPrevContent);
}

QString formatLastMessagePreview(const QString& body)
{
    return zv::formatLastMessagePreview(body);
}

QString eventDescription(const matrix::Room& room, const matrix::Event& event, const nlohmann::json* inferredPrevContent)
{
    return zv::getEventDescription(event, inferredPrevContent,
        MemberNameSources{&room, &ViewerPeerIdentityStore::instance()});
}

bool isUndecryptedText(const QString& text)
{
    return MessageBodies::isUndecryptedTextImpl(text);
}

} // namespace zv::roomlist
