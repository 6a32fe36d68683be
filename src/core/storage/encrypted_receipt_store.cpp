#include "core/storage/encrypted_receipt_store.h"

#include "core/services/chat_interaction_perf_probe.h"
#include "platform/crypto/base64.h"
#include "platform/json/qt_json.h"

#include <QDateTime>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace zv {

namespace crypto = platform::crypto;
namespace json = platform::json;

namespace {

QString receiptEnvelopeKey(const QString& ownerNamespace)
{
    return u"vanu_receipts_v1_"_s + ownerNamespace;
}

QString receiptAesKeyName(const QString& ownerNamespace)
{
    return u"vanu_receipts_key_v1_"_s + ownerNamespace;
}

QString generationKey(const QString& ownerNamespace)
{
    return u"vanu_receipts_generation_v1_"_s + ownerNamespace;
}

QString lockName(const QString& ownerNamespace)
{
    return u"vanu_receipts_"_s + ownerNamespace;
}

std::optional<qint64> integerOf(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    return std::nullopt;
}

// The decimal text of a non-negative integer, nothing else: no sign, no blanks.
std::optional<qint64> parseGeneration(const QString& text)
{
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() < 0x80; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Each read, decode, encode, seal and write step of the history passes the receipt-processing probe.
template <class Step>
decltype(auto) probe(Step&& step)
{
    return ChatInteractionPerfProbe::receiptProcessing(std::forward<Step>(step));
}

// The nonce and ciphertext of a stored envelope, which must be exactly as this store writes it.
MediaUploadSealed decodeEnvelope(const std::string& text)
{
    const auto envelope = json::parseJson(QByteArrayView(text.data(), qsizetype(text.size())));
    if (!envelope || !envelope->is_object())
        throw DraftUnavailable();
    const nlohmann::json* version = json::findMember(*envelope, "v");
    if (!version || integerOf(*version) != 1)
        throw DraftUnavailable();
    const auto ivText = json::optString(*envelope, "iv");
    const auto cipherText = json::optString(*envelope, "cipher");
    if (!ivText || !cipherText)
        throw DraftUnavailable();
    // The strict decoder accepts one text per byte string: the canonical, padded, standard form.
    const auto iv = crypto::decodeBase64(ivText->toLatin1());
    const auto sealed = crypto::decodeBase64(cipherText->toLatin1());
    if (!iv || !sealed || iv->size() != MediaUploadCipher::kIvSize || sealed->size() < MediaUploadCipher::kTagSize)
        throw DraftUnavailable();
    return MediaUploadSealed{*iv, *sealed};
}

// Receipts grouped by room, thread, reader and event: a group keeps its oldest receipt and its three newest,
// and of two rows with the same receipt time the first one merged stays.
class ReceiptMerge
{
public:
    void add(const ReceiptRow& row)
    {
        const std::string key = nlohmann::json::array({json::toStdString(row.roomId), json::toStdString(row.thread),
                                                          json::toStdString(row.userId), json::toStdString(row.eventId)})
                                    .dump();
        const auto [slot, created] = index_.try_emplace(key, groups_.size());
        if (created)
            groups_.emplace_back();
        auto& group = groups_[slot->second];
        if (std::any_of(group.begin(), group.end(), [&](const ReceiptRow& held) { return held.receiptTs == row.receiptTs; }))
            return;
        group.push_back(row);
        std::stable_sort(group.begin(), group.end(),
            [](const ReceiptRow& a, const ReceiptRow& b) { return a.receiptTs < b.receiptTs; });
        if (group.size() > std::size_t(EncryptedReceiptStore::kMaxRowsPerGroup))
            group.erase(group.begin() + 1);
    }

    // Every row, oldest seen first.
    std::vector<ReceiptRow> rows() const
    {
        std::vector<ReceiptRow> all;
        for (const auto& group : groups_)
            all.insert(all.end(), group.begin(), group.end());
        std::stable_sort(all.begin(), all.end(), [](const ReceiptRow& a, const ReceiptRow& b) { return a.seenTs < b.seenTs; });
        return all;
    }

private:
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<std::vector<ReceiptRow>> groups_;
};

// The plaintext with the rows from `start` on: the header with the rows inside its empty list.
std::string plaintextFrom(const std::string& header, const std::vector<std::string>& encodedRows, std::size_t start)
{
    std::string text = header.substr(0, header.size() - 2);
    for (std::size_t i = start; i < encodedRows.size(); ++i) {
        if (i > start)
            text += ',';
        text += encodedRows[i];
    }
    return text + "]}";
}

// The index of the oldest row that still fits beside the newer ones and the header.
std::size_t budgetStart(const std::string& header, const std::vector<std::string>& encodedRows)
{
    std::size_t total = header.size();
    std::size_t start = encodedRows.size();
    while (start > 0) {
        const std::size_t next = start - 1;
        const std::size_t added = encodedRows[next].size() + (next + 1 == encodedRows.size() ? 0 : 1);
        if (total + added > std::size_t(EncryptedReceiptStore::kMaxPlaintextBytes))
            break;
        total += added;
        start = next;
    }
    return start;
}

} // namespace

nlohmann::json ReceiptRow::toJson() const
{
    return nlohmann::json::array({json::toStdString(roomId), json::toStdString(thread), json::toStdString(userId),
        json::toStdString(eventId), receiptTs, seenTs});
}

std::optional<ReceiptRow> ReceiptRow::fromJson(const nlohmann::json& value)
{
    if (!value.is_array() || value.size() != 6)
        return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!value[i].is_string())
            return std::nullopt;
    }
    const auto receiptTs = integerOf(value[4]);
    const auto seenTs = integerOf(value[5]);
    if (!receiptTs || !seenTs)
        return std::nullopt;
    return ReceiptRow{json::toQString(value[0].get<std::string>()), json::toQString(value[1].get<std::string>()),
        json::toQString(value[2].get<std::string>()), json::toQString(value[3].get<std::string>()), *receiptTs,
        *seenTs};
}

ReceiptRows::ReceiptRows(const QList<ReceiptRow>& rows)
{
    reserveTexts(rows.size() * 4);
    reserveRows(rows.size());
    for (const ReceiptRow& row : rows) {
        const qint32 roomId = addText(row.roomId);
        const qint32 thread = addText(row.thread);
        const qint32 userId = addText(row.userId);
        append(roomId, thread, userId, addText(row.eventId), row.receiptTs, row.seenTs);
    }
}

qint32 ReceiptRows::addText(const QString& text)
{
    texts_.append(text);
    return qint32(texts_.size() - 1);
}

void ReceiptRows::append(qint32 roomId, qint32 thread, qint32 userId, qint32 eventId, qint64 receiptTs,
    qint64 seenTs)
{
    rows_.append(Row{roomId, thread, userId, eventId, receiptTs, seenTs});
}

ReceiptRow ReceiptRows::at(qsizetype index) const
{
    const Row& row = rows_.at(index);
    return ReceiptRow{texts_.at(row.roomId), texts_.at(row.thread), texts_.at(row.userId), texts_.at(row.eventId),
        row.receiptTs, row.seenTs};
}

QList<ReceiptRow> ReceiptRows::toList() const
{
    QList<ReceiptRow> list;
    list.reserve(size());
    for (const ReceiptRow& row : *this)
        list.append(row);
    return list;
}

bool ReceiptRows::operator==(const ReceiptRows& other) const
{
    return size() == other.size() && std::equal(begin(), end(), other.begin());
}

OperationChain& receiptOwnerLocks()
{
    static OperationChain locks;
    return locks;
}

EncryptedReceiptStore& EncryptedReceiptStore::instance()
{
    static EncryptedReceiptStore store(receiptDataStorage(), receiptKeyStorage());
    return store;
}

EncryptedReceiptStore::EncryptedReceiptStore(PreferenceDraftStorage data, SecureDraftKeys keys)
    : data_(std::move(data))
    , keys_(std::move(keys))
{
}

qint64 EncryptedReceiptStore::epoch(const DraftOwner& owner) const
{
    return current_.value(owner.storageNamespace(), 0);
}

template <class T>
QCoro::Task<T> EncryptedReceiptStore::serial(const DraftOwner& owner, std::function<QCoro::Task<T>()> action)
{
    // The lock is asked for before the first suspension, so operations queue in call order.
    auto running = withReceiptOwnerLock<T>(lockName(owner.storageNamespace()), std::move(action));
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(running);
        else
            co_return co_await std::move(running);
    } catch (...) {
        throw DraftUnavailable();
    }
}

QCoro::Task<qint64> EncryptedReceiptStore::openSession(DraftOwner owner)
{
    // Made before it is awaited: GCC 12 destroys a lambda written inside a co_await expression twice.
    auto opening = serial<qint64>(owner, [this, owner]() { return openSessionLocked(owner); });
    co_return co_await std::move(opening);
}

QCoro::Task<qint64> EncryptedReceiptStore::openSessionLocked(DraftOwner owner)
{
    const qint64 generation = co_await storedGeneration(owner);
    current_.insert(owner.storageNamespace(), generation);
    co_return generation;
}

QCoro::Task<QList<ReceiptRow>> EncryptedReceiptStore::load(DraftOwner owner, IsCurrent isCurrent)
{
    const QString ownerNamespace = owner.storageNamespace();
    if (!current_.contains(ownerNamespace))
        current_.insert(ownerNamespace, 0);
    const qint64 generation = current_.value(ownerNamespace);
    auto reading = serial<QList<ReceiptRow>>(owner,
        [this, owner, generation, isCurrent]() { return readLocked(owner, generation, isCurrent); });
    co_return co_await std::move(reading);
}

QCoro::Task<QList<ReceiptRow>> EncryptedReceiptStore::readLocked(DraftOwner owner, qint64 generation, IsCurrent isCurrent)
{
    const QString ownerNamespace = owner.storageNamespace();
    if (co_await storedGeneration(owner) != generation || current_.value(ownerNamespace, 0) != generation || !isCurrent())
        co_return {};
    const auto text = probe([&] { return data_.read(receiptEnvelopeKey(ownerNamespace)); });
    if (!text || !shortTest(ownerNamespace, generation, isCurrent))
        co_return {};
    if (qsizetype(text->size()) > kMaxEnvelopeLength && json::toQString(*text).size() > kMaxEnvelopeLength)
        throw DraftUnavailable();
    const MediaUploadSealed sealed = probe([&] { return decodeEnvelope(*text); });
    if (!shortTest(ownerNamespace, generation, isCurrent))
        co_return {};

    const NativeReceiptCipher cipher = co_await cipherFor(owner, generation, isCurrent, false);
    auto opening = probe([&] { return cipher.open(sealed); });
    const QByteArray plaintext = co_await std::move(opening);
    if (!shortTest(ownerNamespace, generation, isCurrent))
        co_return {};
    const auto opened = probe([&] { return json::parseJson(plaintext); });
    if (!opened || !opened->is_object())
        throw DraftUnavailable();
    if (current_.value(ownerNamespace, 0) != generation)
        co_return {};

    if (json::optString(*opened, "owner") != ownerNamespace)
        throw DraftUnavailable();
    const nlohmann::json* storedGenerationMember = json::findMember(*opened, "generation");
    const auto sealedGeneration = storedGenerationMember ? integerOf(*storedGenerationMember) : std::optional<qint64>(0);
    if (sealedGeneration != generation)
        throw DraftUnavailable();
    const nlohmann::json* receipts = json::findMember(*opened, "receipts");
    if (!receipts || !receipts->is_array())
        throw DraftUnavailable();
    QList<ReceiptRow> rows;
    rows.reserve(qsizetype(receipts->size()));
    for (const auto& item : *receipts) {
        auto row = ReceiptRow::fromJson(item);
        if (!row)
            throw DraftUnavailable();
        rows.append(std::move(*row));
    }
    co_return rows;
}

QCoro::Task<bool> EncryptedReceiptStore::save(DraftOwner owner, ReceiptRows rows, qint64 generation,
    IsCurrent isCurrent)
{
    const QString ownerNamespace = owner.storageNamespace();
    if (!current_.contains(ownerNamespace))
        current_.insert(ownerNamespace, 0);
    auto saving = serial<bool>(owner,
        [this, owner, rows, generation, isCurrent]() { return saveLocked(owner, rows, generation, isCurrent); });
    co_return co_await std::move(saving);
}

QCoro::Task<bool> EncryptedReceiptStore::saveLocked(DraftOwner owner, ReceiptRows rows, qint64 generation,
    IsCurrent isCurrent)
{
    const QString ownerNamespace = owner.storageNamespace();
    if (!co_await fullTest(owner, generation, isCurrent))
        co_return false;
    const QList<ReceiptRow> existing = co_await readLocked(owner, generation, isCurrent);
    if (!co_await fullTest(owner, generation, isCurrent))
        co_return false;

    // Stored rows age out; new rows are kept whatever their age, until the next save.
    const qint64 cutoff = QDateTime::currentMSecsSinceEpoch() - kMaxRowAgeMs;
    ReceiptMerge merge;
    for (const ReceiptRow& row : existing) {
        if (row.seenTs >= cutoff)
            merge.add(row);
    }
    for (const ReceiptRow& row : rows)
        merge.add(row);

    const std::vector<std::string> encodedRows = probe([&] {
        std::vector<std::string> encoded;
        for (const ReceiptRow& row : merge.rows())
            encoded.push_back(row.toJson().dump());
        return encoded;
    });
    nlohmann::ordered_json headerJson;
    headerJson["owner"] = ownerNamespace.toStdString();
    headerJson["generation"] = generation;
    headerJson["receipts"] = nlohmann::ordered_json::array();
    const std::string header = headerJson.dump();
    std::size_t start = budgetStart(header, encodedRows);

    const NativeReceiptCipher cipher = co_await cipherFor(owner, generation, isCurrent, true);
    if (!co_await fullTest(owner, generation, isCurrent))
        co_return false;
    auto envelope = co_await sealChecked(owner, generation, isCurrent, cipher, plaintextFrom(header, encodedRows, start));
    if (!envelope || !shortTest(ownerNamespace, generation, isCurrent))
        co_return false;
    try {
        probe([&] { data_.write(receiptEnvelopeKey(ownerNamespace), *envelope); });
        co_return true;
    } catch (...) {
        // Retried below with the newer half of the rows: the file may refuse only the larger text.
    }

    start += (encodedRows.size() - start + 1) / 2;
    envelope = co_await sealChecked(owner, generation, isCurrent, cipher, plaintextFrom(header, encodedRows, start));
    if (!envelope || !shortTest(ownerNamespace, generation, isCurrent))
        co_return false;
    probe([&] { data_.write(receiptEnvelopeKey(ownerNamespace), *envelope); });
    co_return true;
}

QCoro::Task<std::optional<std::string>> EncryptedReceiptStore::sealChecked(DraftOwner owner, qint64 generation,
    IsCurrent isCurrent, NativeReceiptCipher cipher, std::string plaintext)
{
    const QString ownerNamespace = owner.storageNamespace();
    if (!shortTest(ownerNamespace, generation, isCurrent))
        co_return std::nullopt;
    auto sealing = probe([&] { return cipher.seal(QByteArray::fromStdString(plaintext)); });
    const MediaUploadSealed sealed = co_await std::move(sealing);
    if (!shortTest(ownerNamespace, generation, isCurrent) || co_await storedGeneration(owner) != generation
        || !shortTest(ownerNamespace, generation, isCurrent))
        co_return std::nullopt;
    co_return encodeEnvelope(sealed);
}

QCoro::Task<void> EncryptedReceiptStore::purge(DraftOwner owner)
{
    const QString ownerNamespace = owner.storageNamespace();
    // At once, so that loads and saves of the old generation give up even while they wait for the lock.
    current_.insert(ownerNamespace, current_.value(ownerNamespace, 0) + 1);
    auto purging = serial<void>(owner, [this, owner]() { return purgeLocked(owner); });
    co_await std::move(purging);
}

QCoro::Task<void> EncryptedReceiptStore::purgeLocked(DraftOwner owner)
{
    const QString ownerNamespace = owner.storageNamespace();
    const qint64 stored = co_await storedGeneration(owner);
    co_await keys_.write(generationKey(ownerNamespace), QString::number(stored + 1));
    current_.insert(ownerNamespace, stored + 1);
    std::exception_ptr entryFailure;
    try {
        data_.remove(receiptEnvelopeKey(ownerNamespace));
    } catch (...) {
        entryFailure = std::current_exception();
    }
    co_await keys_.remove(receiptAesKeyName(ownerNamespace));
    if (entryFailure)
        std::rethrow_exception(entryFailure);
}

QCoro::Task<qint64> EncryptedReceiptStore::storedGeneration(DraftOwner owner)
{
    const auto text = co_await keys_.read(generationKey(owner.storageNamespace()));
    if (!text)
        co_return 0;
    const auto generation = parseGeneration(*text);
    if (!generation)
        throw DraftUnavailable();
    co_return *generation;
}

bool EncryptedReceiptStore::shortTest(const QString& ownerNamespace, qint64 generation, const IsCurrent& isCurrent) const
{
    return current_.value(ownerNamespace, 0) == generation && isCurrent();
}

QCoro::Task<bool> EncryptedReceiptStore::fullTest(DraftOwner owner, qint64 generation, IsCurrent isCurrent)
{
    const QString ownerNamespace = owner.storageNamespace();
    if (current_.value(ownerNamespace, 0) != generation)
        co_return false;
    if (co_await storedGeneration(owner) != generation)
        co_return false;
    co_return current_.value(ownerNamespace, 0) == generation && isCurrent();
}

QCoro::Task<NativeReceiptCipher> EncryptedReceiptStore::cipherFor(DraftOwner owner, qint64 generation,
    IsCurrent isCurrent, bool mayCreate)
{
    const QString ownerNamespace = owner.storageNamespace();
    const auto requireCurrent = [&] {
        if (!shortTest(ownerNamespace, generation, isCurrent))
            throw DraftUnavailable();
    };
    const QString name = receiptAesKeyName(ownerNamespace);
    requireCurrent();
    auto keyText = co_await keys_.read(name);
    requireCurrent();
    if (!keyText) {
        if (!mayCreate)
            throw DraftUnavailable();
        const QString created = QString::fromLatin1(crypto::encodeBase64(MediaUploadCipher::generateKeyBytes()));
        co_await keys_.write(name, created);
        requireCurrent();
        const auto readBack = co_await keys_.read(name);
        requireCurrent();
        if (readBack != created)
            throw DraftUnavailable();
        keyText = created;
    }
    const auto keyBytes = crypto::decodeBase64(keyText->toLatin1());
    if (!keyBytes || keyBytes->size() != MediaUploadCipher::kKeySize)
        throw DraftUnavailable();
    co_return createReceiptCipher(*keyBytes);
}

} // namespace zv
