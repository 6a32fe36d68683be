#include "core/storage/encrypted_draft_store.h"

#include "core/services/app_log_service.h"
#include "core/storage/storage_text.h"
#include "platform/crypto/base64.h"
#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace crypto = platform::crypto;
namespace json = platform::json;

namespace {

QString draftEnvelopeKey(const QString& ownerNamespace)
{
    return u"vanu_drafts_v1_"_s + ownerNamespace;
}

QString draftAesKeyName(const QString& ownerNamespace)
{
    return u"vanu_drafts_key_v1_"_s + ownerNamespace;
}

// White space as regular expressions of the web define \s.
bool isBlank(char16_t u)
{
    return (u >= 0x09 && u <= 0x0d) || u == 0x20 || u == 0xa0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200a)
        || u == 0x2028 || u == 0x2029 || u == 0x202f || u == 0x205f || u == 0x3000 || u == 0xfeff;
}

qsizetype utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

// A draft exactly as one stored entry holds it; wrong value types are damage.
TextDraft draftFromEntry(const nlohmann::ordered_json& entry)
{
    if (!entry.is_object())
        throw DraftUnavailable();
    const auto text = entry.find("text");
    if (text == entry.end() || !text->is_string())
        throw DraftUnavailable();
    TextDraft draft{json::toQString(text->get<std::string>()), std::nullopt};
    const auto reply = entry.find("replyEventId");
    if (reply != entry.end() && !reply->is_null()) {
        if (!reply->is_string())
            throw DraftUnavailable();
        draft.replyEventId = json::toQString(reply->get<std::string>());
    }
    return draft;
}

// Runs one flush callback; a callback that throws at once fails its task like one that fails later.
QCoro::Task<void> callFlusher(EncryptedDraftStore::Flusher flusher)
{
    co_await flusher();
}

} // namespace

QString DraftScope::id() const
{
    return hashOfJsonArray({roomId, threadRootId});
}

bool isServerReplyId(const std::optional<QString>& value)
{
    if (!value || value->size() < 2 || value->size() > EncryptedDraftStore::kMaxReplyIdLength
        || value->front() != u'$')
        return false;
    for (qsizetype i = 1; i < value->size(); ++i) {
        const char16_t u = value->at(i).unicode();
        if (u <= 0x1f || u == 0x7f || isBlank(u))
            return false;
    }
    return true;
}

EncryptedDraftStore& EncryptedDraftStore::instance()
{
    static EncryptedDraftStore store(PreferenceDraftStorage{}, SecureDraftKeys{});
    return store;
}

EncryptedDraftStore::EncryptedDraftStore(PreferenceDraftStorage data, SecureDraftKeys keys)
    : data_(std::move(data))
    , keys_(std::move(keys))
{
}

qint64 EncryptedDraftStore::epoch(const DraftOwner& owner) const
{
    return epochs_.value(owner.storageNamespace(), 0);
}

template <class T>
QCoro::Task<T> EncryptedDraftStore::queued(const DraftOwner& owner, std::function<QCoro::Task<T>()> action)
{
    // Taken before the first suspension: the chain position is fixed when the operation is issued.
    auto running = chain_.run<T>(owner.storageNamespace(), std::move(action));
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(running);
        else
            co_return co_await std::move(running);
    } catch (...) {
        throw DraftUnavailable();
    }
}

QCoro::Task<void> EncryptedDraftStore::save(DraftScope scope, TextDraft draft, qint64 epoch)
{
    // Made before it is awaited: GCC 12 destroys a lambda written inside a co_await expression twice.
    auto saving = queued<void>(scope.owner, [this, scope, draft, epoch]() { return saveNow(scope, draft, epoch); });
    co_await std::move(saving);
}

QCoro::Task<void> EncryptedDraftStore::saveNow(DraftScope scope, TextDraft draft, qint64 epoch)
{
    if (this->epoch(scope.owner) != epoch)
        co_return;
    if (utf8Size(draft.text) > kMaxTextBytes || (draft.replyEventId && draft.replyEventId->size() > kMaxReplyIdLength))
        throw DraftUnavailable();

    DraftMap drafts = co_await readMap(scope.owner);
    const std::string id = scope.id().toStdString();
    if (!draft.text.isEmpty() || draft.replyEventId) {
        if (!drafts.contains(id) && drafts.size() >= kMaxScopes)
            throw DraftUnavailable();
        nlohmann::ordered_json entry;
        entry["text"] = json::toStdString(draft.text);
        entry["replyEventId"] = isServerReplyId(draft.replyEventId)
            ? nlohmann::ordered_json(json::toStdString(*draft.replyEventId))
            : nlohmann::ordered_json(nullptr);
        drafts[id] = std::move(entry);
    } else {
        drafts.erase(id);
    }
    co_await writeMap(scope.owner, std::move(drafts));
}

QCoro::Task<std::optional<TextDraft>> EncryptedDraftStore::load(DraftScope scope)
{
    auto loading = queued<std::optional<TextDraft>>(scope.owner, [this, scope]() { return loadNow(scope); });
    co_return co_await std::move(loading);
}

QCoro::Task<std::optional<TextDraft>> EncryptedDraftStore::loadNow(DraftScope scope)
{
    const DraftMap drafts = co_await readMap(scope.owner);
    const auto entry = drafts.find(scope.id().toStdString());
    if (entry == drafts.end())
        co_return std::nullopt;
    TextDraft draft = draftFromEntry(*entry);
    if (utf8Size(draft.text) > kMaxTextBytes)
        throw DraftUnavailable();
    if (!isServerReplyId(draft.replyEventId))
        draft.replyEventId.reset();
    co_return draft;
}

QCoro::Task<std::optional<TextDraft>> EncryptedDraftStore::loadSession(DraftScope scope)
{
    const auto owned = sessionDrafts_.constFind(scope.owner.storageNamespace());
    if (owned != sessionDrafts_.constEnd()) {
        const auto draft = owned->constFind(scope.id());
        if (draft != owned->constEnd()) {
            if (draft->isEmpty())
                co_return std::nullopt;
            co_return *draft;
        }
    }
    try {
        co_return co_await load(scope);
    } catch (...) {
        reportUnavailable(scope.owner, std::current_exception());
    }
    co_return std::nullopt;
}

void EncryptedDraftStore::retainSession(const DraftScope& scope, const TextDraft& draft, qint64 epoch)
{
    if (this->epoch(scope.owner) != epoch)
        return;
    sessionDrafts_[scope.owner.storageNamespace()].insert(scope.id(), draft);
}

QCoro::Task<bool> EncryptedDraftStore::clearMatching(DraftScope scope, TextDraft draft, qint64 epoch)
{
    auto clearing = queued<bool>(scope.owner,
        [this, scope, draft, epoch]() { return clearMatchingNow(scope, draft, epoch); });
    co_return co_await std::move(clearing);
}

QCoro::Task<bool> EncryptedDraftStore::clearMatchingNow(DraftScope scope, TextDraft draft, qint64 epoch)
{
    if (this->epoch(scope.owner) != epoch)
        co_return false;
    DraftMap drafts = co_await readMap(scope.owner);
    const std::string id = scope.id().toStdString();
    const auto entry = drafts.find(id);
    if (entry == drafts.end() || !entry->is_object() || !draftFromEntry(*entry).matches(draft))
        co_return false;
    drafts.erase(id);
    co_await writeMap(scope.owner, std::move(drafts));
    co_return true;
}

void EncryptedDraftStore::clearSessionMatching(const DraftScope& scope, const TextDraft& draft, qint64 epoch)
{
    if (this->epoch(scope.owner) != epoch)
        return;
    const auto owned = sessionDrafts_.constFind(scope.owner.storageNamespace());
    if (owned == sessionDrafts_.constEnd())
        return;
    const auto held = owned->constFind(scope.id());
    if (held != owned->constEnd() && held->matches(draft))
        retainSession(scope, TextDraft{}, epoch);
}

std::shared_ptr<const DraftClaim> EncryptedDraftStore::claim(const DraftScope& scope)
{
    auto token = std::make_shared<const DraftClaim>();
    claims_.insert(scope.owner.storageNamespace() + u':' + scope.id(), token);
    return token;
}

bool EncryptedDraftStore::owns(const DraftScope& scope, const std::shared_ptr<const DraftClaim>& token) const
{
    const auto held = claims_.constFind(scope.owner.storageNamespace() + u':' + scope.id());
    return held != claims_.constEnd() && token && *held == token;
}

void EncryptedDraftStore::registerFlusher(const void* key, Flusher flusher)
{
    for (auto& [heldKey, held] : flushers_) {
        if (heldKey == key) {
            held = std::move(flusher);
            return;
        }
    }
    flushers_.emplace_back(key, std::move(flusher));
}

void EncryptedDraftStore::unregisterFlusher(const void* key)
{
    std::erase_if(flushers_, [key](const auto& held) { return held.first == key; });
}

void EncryptedDraftStore::registerSentListener(const void* key, SentListener listener)
{
    unregisterSentListener(key);
    sentListeners_.emplace_back(key, std::move(listener));
}

void EncryptedDraftStore::unregisterSentListener(const void* key)
{
    std::erase_if(sentListeners_, [key](const auto& held) { return held.first == key; });
}

void EncryptedDraftStore::announceSent(const DraftScope& scope, const TextDraft& draft)
{
    // A copy: a listener may clear its composer, which can (un)register listeners.
    for (const auto& held : std::vector(sentListeners_))
        held.second(scope, draft);
}

QCoro::Task<void> EncryptedDraftStore::flushAll()
{
    // Every callback starts before the first is awaited; a copy, since callbacks may (un)register.
    std::vector<QCoro::Task<void>> running;
    for (const auto& held : std::vector(flushers_))
        running.push_back(callFlusher(held.second));
    std::exception_ptr firstFailure;
    for (auto& task : running) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

void EncryptedDraftStore::reportUnavailable(const DraftOwner& owner, std::exception_ptr failure)
{
    const QString ownerNamespace = owner.storageNamespace();
    if (reportedOwners_.contains(ownerNamespace))
        return;
    reportedOwners_.insert(ownerNamespace);
    AppLogService::WarnOptions options;
    options.tag = u"DRAFT"_s;
    AppLogService::warn(u"DRAFT_DURABLE_UNAVAILABLE: session memory retained; "_s + exceptionTypeName(failure), options);
}

QCoro::Task<void> EncryptedDraftStore::purge(DraftOwner owner)
{
    const QString ownerNamespace = owner.storageNamespace();
    epochs_.insert(ownerNamespace, epochs_.value(ownerNamespace, 0) + 1);
    sessionDrafts_.remove(ownerNamespace);
    keyCache_.remove(ownerNamespace);
    reportedOwners_.remove(ownerNamespace);
    auto removing = queued<void>(owner, [this, owner]() { return removeStored(owner); });
    co_await std::move(removing);
}

QCoro::Task<void> EncryptedDraftStore::removeStored(DraftOwner owner)
{
    const QString ownerNamespace = owner.storageNamespace();
    std::exception_ptr entryFailure;
    try {
        data_.remove(draftEnvelopeKey(ownerNamespace));
    } catch (...) {
        entryFailure = std::current_exception();
    }
    // A load queued before the purge may have read the key again meanwhile.
    keyCache_.remove(ownerNamespace);
    co_await keys_.remove(draftAesKeyName(ownerNamespace));
    keyCache_.remove(ownerNamespace);
    if (entryFailure)
        std::rethrow_exception(entryFailure);
}

QCoro::Task<EncryptedDraftStore::DraftMap> EncryptedDraftStore::readMap(DraftOwner owner)
{
    const QString ownerNamespace = owner.storageNamespace();
    const auto text = data_.read(draftEnvelopeKey(ownerNamespace));
    if (!text)
        co_return DraftMap::object();
    if (qsizetype(text->size()) > kMaxEnvelopeLength && json::toQString(*text).size() > kMaxEnvelopeLength)
        throw DraftUnavailable();

    const auto envelope = json::parseJson(QByteArrayView(text->data(), qsizetype(text->size())));
    if (!envelope || !envelope->is_object())
        throw DraftUnavailable();
    const nlohmann::json* version = json::findMember(*envelope, "v");
    if (!version || *version != 1)
        throw DraftUnavailable();
    const auto ivText = json::optString(*envelope, "iv");
    const auto cipherText = json::optString(*envelope, "cipher");
    if (!ivText || !cipherText)
        throw DraftUnavailable();
    const auto iv = crypto::decodeBase64(ivText->toLatin1());
    const auto sealed = crypto::decodeBase64(cipherText->toLatin1());
    if (!iv || !sealed)
        throw DraftUnavailable();

    const MediaUploadCipher cipher = co_await cipherFor(owner, false);
    const auto plaintext = cipher.open(MediaUploadSealed{*iv, *sealed});
    if (!plaintext)
        throw DraftUnavailable();
    const auto opened = nlohmann::ordered_json::parse(plaintext->begin(), plaintext->end(), nullptr, false);
    if (!opened.is_object())
        throw DraftUnavailable();
    const auto ownerMember = opened.find("owner");
    if (ownerMember == opened.end() || !ownerMember->is_string()
        || ownerMember->get<std::string>() != ownerNamespace.toStdString())
        throw DraftUnavailable();
    const auto drafts = opened.find("drafts");
    if (drafts == opened.end() || !drafts->is_object())
        throw DraftUnavailable();
    co_return *drafts;
}

QCoro::Task<void> EncryptedDraftStore::writeMap(DraftOwner owner, DraftMap drafts)
{
    const QString ownerNamespace = owner.storageNamespace();
    if (drafts.empty()) {
        data_.remove(draftEnvelopeKey(ownerNamespace));
        co_return;
    }
    nlohmann::ordered_json plain;
    plain["owner"] = ownerNamespace.toStdString();
    plain["drafts"] = std::move(drafts);
    const std::string plaintext = plain.dump();
    if (qsizetype(plaintext.size()) > kMaxPlaintextBytes)
        throw DraftUnavailable();

    const MediaUploadCipher cipher = co_await cipherFor(owner, true);
    const MediaUploadSealed sealed = cipher.seal(QByteArray::fromStdString(plaintext));
    data_.write(draftEnvelopeKey(ownerNamespace), encodeEnvelope(sealed));
}

QCoro::Task<MediaUploadCipher> EncryptedDraftStore::cipherFor(DraftOwner owner, bool mayCreate)
{
    const QString ownerNamespace = owner.storageNamespace();
    if (const auto cached = keyCache_.constFind(ownerNamespace); cached != keyCache_.constEnd())
        co_return MediaUploadCipher::fromKeyBytes(*cached);

    const qint64 ownerEpochAtRead = epochs_.value(ownerNamespace, 0);
    const QString name = draftAesKeyName(ownerNamespace);
    auto keyText = co_await keys_.read(name);
    if (!keyText) {
        if (!mayCreate)
            throw DraftUnavailable();
        const QString created = QString::fromLatin1(crypto::encodeBase64(MediaUploadCipher::generateKeyBytes()));
        co_await keys_.write(name, created);
        // A store that keeps something else than what it was given would seal data nobody can open again.
        const auto readBack = co_await keys_.read(name);
        if (readBack != created)
            throw DraftUnavailable();
        keyText = created;
    }
    const auto keyBytes = crypto::decodeBase64(keyText->toLatin1());
    if (!keyBytes)
        throw DraftUnavailable();
    auto cipher = MediaUploadCipher::fromKeyBytes(*keyBytes);
    // Only a key the owner still has: a purge that ran while the keyring answered voided it.
    if (epochs_.value(ownerNamespace, 0) == ownerEpochAtRead)
        keyCache_.insert(ownerNamespace, *keyBytes);
    co_return cipher;
}

} // namespace zv
