#pragma once

#include "core/matrix/rooms/message_kinds.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace matrix {
class Event;
class Room;
}

namespace zv {

class MatrixRoomServiceImpl;
class ViewerPeerIdentityStore;

// A map of at most `capacity` entries that forgets the entry stored first. Storing under a present key
// replaces its value where it stands.
template <typename Value>
class InsertionOrderedCache
{
public:
    explicit InsertionOrderedCache(qsizetype capacity) : capacity_(capacity) {}

    void insert(const QString& key, Value value)
    {
        if (qsizetype(order_.size()) >= capacity_)
            remove(order_.front());
        const auto found = entries_.find(key);
        if (found != entries_.end()) {
            found->value = std::move(value);
            return;
        }
        order_.push_back(key);
        entries_.insert(key, Entry{std::move(value), std::prev(order_.end())});
    }
    std::optional<Value> get(const QString& key) const
    {
        const auto found = entries_.constFind(key);
        if (found == entries_.constEnd())
            return std::nullopt;
        return found->value;
    }
    void remove(const QString& key)
    {
        const auto found = entries_.find(key);
        if (found == entries_.end())
            return;
        order_.erase(found->position);
        entries_.erase(found);
    }
    void clear()
    {
        entries_.clear();
        order_.clear();
    }
    qsizetype size() const { return entries_.size(); }

private:
    struct Entry
    {
        Value value;
        std::list<QString>::iterator position;
    };
    qsizetype capacity_;
    std::list<QString> order_;
    QHash<QString, Entry> entries_;
};

// The text and the kind a Matrix event shows as a message, made to survive end-to-end encryption: a body
// once readable is remembered by event id (in memory only) so it stays readable after its session key is
// gone, and a message not readable yet shows one fixed text instead of the crypto layer's error. The first
// failure of each event is logged once as an "E2EE-DIAG" line.
//
// Owned by the room service and emptied by its account reset. Behind the body cache stands the in-memory
// store of decrypted bodies of the signed-in user (LocalBodyStore), asked after the cache and filled with it.
// Main thread only.
class MessageBodies
{
public:
    static constexpr qsizetype kCacheCapacity = 1000;

    // The store of decrypted bodies behind the cache. Each hook may be empty (no store).
    struct LocalBodyStore
    {
        std::function<std::optional<QString>(const QString& eventId)> get;
        std::function<void(const QString& eventId, const QString& body)> save;
        std::function<void(const QString& eventId)> remove;
    };

    // What the bodies read around them.
    struct Environment
    {
        // The room of an id, for the names in membership sentences; null when unknown.
        std::function<std::shared_ptr<matrix::Room>(const QString& roomId)> room;
        // The previous member content the timeline inferred for a membership event; none when none.
        std::function<std::optional<nlohmann::json>(const QString& roomId, const QString& eventId)>
            inferredPrevContent;
        // Remembered peer names; null for none.
        const ViewerPeerIdentityStore* identities = nullptr;
        LocalBodyStore localStore;
    };

    // Inside the room service: rooms through getRoomById, remembered names through the process-wide identity
    // store, inferred previous contents through the service's hook, the signed-in user's in-memory store of
    // decrypted bodies; it answers the service's cachedDecryptedBody hook and empties itself on every account
    // reset.
    explicit MessageBodies(MatrixRoomServiceImpl& service);
    explicit MessageBodies(Environment environment);

    void setInferredPrevContentLookup(
        std::function<std::optional<nlohmann::json>(const QString& roomId, const QString& eventId)> lookup);
    void setLocalStore(LocalBodyStore store);

    // The text the event shows: "Tin nhắn đã bị thu hồi" when redacted; a remembered body; the formatted body
    // without its reply block when it carries markup; else the plain body; membership sentences, "🔒 Đã bật
    // mã hóa" and "Sticker" by type; "🔒 Tin nhắn chưa thể giải mã" when nothing readable is found. Readable
    // message bodies are remembered.
    QString getMessageBody(const matrix::Event& event);
    // The kind the timeline shows the event as.
    MessageType getMessageType(const matrix::Event& event);

    // "m.text" text, "m.image" image, ... ; anything else unknown.
    static MessageType msgTypeToMessageType(const QString& msgtype);
    // "🔒 Tin nhắn chưa thể giải mã": what a message shows while no readable text is known.
    static const QString& undecryptableText();
    // "Tin nhắn đã bị thu hồi": the body of a redacted message.
    static const QString& redactedText();
    // Whether a text stands for a message that cannot be decrypted yet (the empty text does too).
    static bool isUndecryptedTextImpl(const QString& text);
    // "m.sticker" for a sticker; content.msgtype when text; "m.bad.encrypted" for an encrypted event the
    // library could not decrypt; else "m.text".
    static QString eventMessageType(const matrix::Event& event);

    void cacheDecryptedBody(const QString& eventId, const QString& body);
    void cacheDecryptedType(const QString& eventId, MessageType type);
    std::optional<QString> cachedBody(const QString& eventId) const;
    std::optional<MessageType> cachedType(const QString& eventId) const;
    // The local store's body of the event; none without a store.
    std::optional<QString> storedBody(const QString& eventId) const;
    // Forgets the bodies and kinds of these events here and in the local store (after keys were repaired).
    void invalidateDecryptedBodyCache(const QStringList& eventIds);
    // Forgets the event's body and kind here and in the local store, and that its failure was logged (its keys
    // arrived: it is read again).
    void forgetDecryption(const QString& eventId);
    // Forgets that the missing session "<room id>|<session id>" was logged.
    void forgetMissingSessionReport(const QString& key) { reportedSessions_.remove(key); }
    // Logs the first failure of an event (and of a missing session) as an "E2EE-DIAG" warning.
    void reportDecryptionFailure(const matrix::Event& event, const QString& error);
    // Empties both caches and the report memories (account reset).
    void reset();

private:
    std::optional<QString> usableRemembered(const std::optional<QString>& text,
        const std::optional<QString>& formattedBody) const;
    void remember(const QString& eventId, const QString& body);

    Environment environment_;
    InsertionOrderedCache<QString> bodies_{kCacheCapacity};
    InsertionOrderedCache<MessageType> types_{kCacheCapacity};
    QSet<QString> reportedEvents_;
    QSet<QString> reportedSessions_;
};

} // namespace zv
