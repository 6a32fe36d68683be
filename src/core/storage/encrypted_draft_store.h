#pragma once

#include "core/storage/draft_owner.h"
#include "core/storage/draft_storage.h"
#include "core/storage/operation_chain.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zv {

// Where a draft belongs: a room's main timeline (no thread root) or one thread of it, of one owner.
struct DraftScope
{
    DraftOwner owner;
    QString roomId;
    std::optional<QString> threadRootId;

    // The lower-case hex SHA-256 of the compact JSON array [room id, thread root id or null].
    QString id() const;
};

// Unsent composer text and the event it replies to.
struct TextDraft
{
    QString text;
    std::optional<QString> replyEventId;

    // No text and no reply id.
    bool isEmpty() const { return text.isEmpty() && !replyEventId; }
    // Same text and same reply id (none matches only none).
    bool matches(const TextDraft& other) const { return text == other.text && replyEventId == other.replyEventId; }
};

// True only for "$" followed by 1 to 4,095 UTF-16 units, none of them white space or a control character:
// the form of an event id the server gave. Other reply ids are never stored.
bool isServerReplyId(const std::optional<QString>& value);

// The token of the latest composer that claimed a scope; an older composer stops writing once it no longer
// owns the scope.
class DraftClaim
{
};

// Composer drafts of every room and thread of every account, sealed per account (AES-256-GCM, key in the
// secure store) in one preference entry, plus a session memory that keeps drafts while durable storage is
// unusable. Operations of one owner run one after another in call order. purge() raises the owner's epoch at
// once, so every save, retain or clear carrying the old epoch does nothing, even one already queued.
// Main thread only.
class EncryptedDraftStore
{
public:
    static constexpr qsizetype kMaxTextBytes = 65536;
    static constexpr qsizetype kMaxReplyIdLength = 4096;
    static constexpr int kMaxScopes = 200;
    static constexpr qsizetype kMaxPlaintextBytes = 2097152;
    static constexpr qsizetype kMaxEnvelopeLength = 18000000;

    using Flusher = std::function<QCoro::Task<void>()>;

    // The process-wide store over the registered preferences and secure storage services.
    static EncryptedDraftStore& instance();

    EncryptedDraftStore(PreferenceDraftStorage data, SecureDraftKeys keys);
    EncryptedDraftStore(const EncryptedDraftStore&) = delete;
    EncryptedDraftStore& operator=(const EncryptedDraftStore&) = delete;

    qint64 epoch(const DraftOwner& owner) const;

    // Stores the draft, or removes the scope's draft when the draft is empty; does nothing when epoch is no
    // longer the owner's. Throws DraftUnavailable; a failed save leaves the stored drafts as they were.
    QCoro::Task<void> save(DraftScope scope, TextDraft draft, qint64 epoch);
    // The stored draft of the scope, or nothing. Throws DraftUnavailable.
    QCoro::Task<std::optional<TextDraft>> load(DraftScope scope);
    // Session memory first (an empty session draft hides a stored one), then durable storage; a durable
    // failure is reported once per owner and answered with nothing. Never throws.
    QCoro::Task<std::optional<TextDraft>> loadSession(DraftScope scope);
    void retainSession(const DraftScope& scope, const TextDraft& draft, qint64 epoch);
    // Removes the stored draft only when it matches `draft`; true when it did. Throws DraftUnavailable.
    QCoro::Task<bool> clearMatching(DraftScope scope, TextDraft draft, qint64 epoch);
    void clearSessionMatching(const DraftScope& scope, const TextDraft& draft, qint64 epoch);

    std::shared_ptr<const DraftClaim> claim(const DraftScope& scope);
    bool owns(const DraftScope& scope, const std::shared_ptr<const DraftClaim>& token) const;

    // Flush callbacks, one per key (registering a key again replaces its callback), called in registration
    // order by flushAll, which waits for all of them and then rethrows the first failure among them.
    void registerFlusher(const void* key, Flusher flusher);
    void unregisterFlusher(const void* key);
    QCoro::Task<void> flushAll();

    // Told, with the draft of a scope that a composer has sent, when that composer's view is gone or another has
    // claimed the scope meanwhile: a newer composer may show the sent text, restored while it was being sent.
    using SentListener = std::function<void(const DraftScope&, const TextDraft&)>;
    void registerSentListener(const void* key, SentListener listener);
    void unregisterSentListener(const void* key);
    void announceSent(const DraftScope& scope, const TextDraft& draft);

    // Logs the first failure of each owner (until the owner is purged) as a "DRAFT" warning naming the
    // failure's type; later reports are silent.
    void reportUnavailable(const DraftOwner& owner, std::exception_ptr failure);

    // Voids every draft of the owner at once, then deletes the stored drafts and their key. Throws
    // DraftUnavailable when a removal failed (the key removal is tried in any case).
    QCoro::Task<void> purge(DraftOwner owner);

private:
    using DraftMap = nlohmann::ordered_json;

    template <class T>
    QCoro::Task<T> queued(const DraftOwner& owner, std::function<QCoro::Task<T>()> action);

    QCoro::Task<void> saveNow(DraftScope scope, TextDraft draft, qint64 epoch);
    QCoro::Task<std::optional<TextDraft>> loadNow(DraftScope scope);
    QCoro::Task<bool> clearMatchingNow(DraftScope scope, TextDraft draft, qint64 epoch);
    QCoro::Task<void> removeStored(DraftOwner owner);

    QCoro::Task<DraftMap> readMap(DraftOwner owner);
    QCoro::Task<void> writeMap(DraftOwner owner, DraftMap drafts);
    QCoro::Task<MediaUploadCipher> cipherFor(DraftOwner owner, bool mayCreate);

    PreferenceDraftStorage data_;
    SecureDraftKeys keys_;
    OperationChain chain_;
    QHash<QString, qint64> epochs_;
    QHash<QString, std::shared_ptr<const DraftClaim>> claims_;
    std::vector<std::pair<const void*, Flusher>> flushers_;
    std::vector<std::pair<const void*, SentListener>> sentListeners_;
    QHash<QString, QHash<QString, TextDraft>> sessionDrafts_;
    QSet<QString> reportedOwners_;
    // Each owner's draft key once read from (or made in) the secure store, so that a save does not wait for the
    // keyring twice; dropped when the owner is purged.
    QHash<QString, QByteArray> keyCache_;
};

} // namespace zv
