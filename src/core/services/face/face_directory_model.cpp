#include "core/services/face/face_directory_model.h"

#include "core/services/face/face_geometry.h"

#include <QByteArray>
#include <QHash>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr qint64 kDaySeconds = 24 * 60 * 60;
constexpr qint64 kConsentSeconds = 365 * kDaySeconds;
constexpr qint64 kRenewalSeconds = 30 * kDaySeconds;
constexpr qint64 kPurgeGraceSeconds = 30 * kDaySeconds;
constexpr int kVectorBytes = kFaceTemplateLength * 4;
constexpr double kMatchThreshold = 0.45;
constexpr double kMatchMargin = 0.05;
constexpr double kConsistencyThreshold = 0.4;
constexpr double kNormTolerance = 1e-3;

bool isInteger(const nlohmann::json& value)
{
    return value.is_number_integer() || value.is_number_unsigned();
}

QString textOf(const nlohmann::json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

std::vector<FaceVector> decodeFirstTemplates(const nlohmann::json& list, std::size_t limit)
{
    std::vector<FaceVector> vectors;
    std::size_t seen = 0;
    for (const nlohmann::json& element : list) {
        if (seen++ >= limit)
            break;
        if (std::optional<FaceVector> vector = decodeFaceVector(element))
            vectors.push_back(std::move(*vector));
    }
    return vectors;
}

// The 512 bytes of a vector's text in its usual form (684 characters of the standard alphabet ending in "=")
// through a table: the fold decodes thousands of them. False for any other text, which Qt's decoder then judges.
bool decodeVectorBase64(const std::string& text, QByteArray& bytes)
{
    constexpr std::size_t kTextLength = (kVectorBytes + 2) / 3 * 4;
    if (text.size() != kTextLength || text[kTextLength - 1] != '=')
        return false;
    static const auto table = [] {
        std::array<qint8, 256> values{};
        values.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            values[static_cast<unsigned char>(alphabet[i])] = static_cast<qint8>(i);
        return values;
    }();
    bytes.resize(kVectorBytes);
    char* out = bytes.data();
    std::size_t written = 0;
    for (std::size_t i = 0; i + 4 <= kTextLength - 4; i += 4) {
        const qint8 a = table[static_cast<unsigned char>(text[i])];
        const qint8 b = table[static_cast<unsigned char>(text[i + 1])];
        const qint8 c = table[static_cast<unsigned char>(text[i + 2])];
        const qint8 d = table[static_cast<unsigned char>(text[i + 3])];
        if ((a | b | c | d) < 0)
            return false;
        const quint32 group = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
        out[written++] = char(group >> 16);
        out[written++] = char(group >> 8);
        out[written++] = char(group);
    }
    // The last group holds two bytes and one fill character; its unused bits must be zero.
    const qint8 a = table[static_cast<unsigned char>(text[kTextLength - 4])];
    const qint8 b = table[static_cast<unsigned char>(text[kTextLength - 3])];
    const qint8 c = table[static_cast<unsigned char>(text[kTextLength - 2])];
    if ((a | b | c) < 0 || (c & 0x03) != 0)
        return false;
    out[written++] = char((quint32(a) << 2) | (quint32(b) >> 4));
    out[written++] = char(((quint32(b) & 0x0f) << 4) | (quint32(c) >> 2));
    return written == std::size_t(kVectorBytes);
}

// The dot product over the first min(length) components in eight running sums, which the compiler keeps in
// vector registers: matching runs it for every template of the directory.
double fastDot(const FaceVector& a, const FaceVector& b)
{
    const std::size_t length = std::min(a.size(), b.size());
    float sums[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8)
        for (std::size_t k = 0; k < 8; ++k)
            sums[k] += a[i + k] * b[i + k];
    double total = 0;
    for (const float sum : sums)
        total += sum;
    for (; i < length; ++i)
        total += static_cast<double>(a[i]) * static_cast<double>(b[i]);
    return total;
}

} // namespace

qint64 faceEpochMs(const QDateTime& at)
{
    return at.toMSecsSinceEpoch();
}

QDateTime faceLocalTime(qint64 epochMs)
{
    // In the system's zone as a zone object: a plain local time asks the C library at every conversion, and the
    // fold converts thousands of event times.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return QDateTime::fromMSecsSinceEpoch(epochMs, zone);
}

QString encodeFaceVector(const FaceVector& vector)
{
    QByteArray bytes(static_cast<qsizetype>(vector.size() * 4), Qt::Uninitialized);
    for (std::size_t i = 0; i < vector.size(); ++i) {
        quint32 bits = 0;
        std::memcpy(&bits, &vector[i], 4);
        qToLittleEndian(bits, bytes.data() + i * 4);
    }
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<FaceVector> decodeFaceVector(const nlohmann::json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    QByteArray bytes;
    if (!decodeVectorBase64(text, bytes)) {
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != kVectorBytes)
            return std::nullopt;
        bytes = decoded.decoded;
    }
    FaceVector vector(kFaceTemplateLength);
    double squared = 0;
    for (int i = 0; i < kFaceTemplateLength; ++i) {
        const quint32 bits = qFromLittleEndian<quint32>(bytes.constData() + i * 4);
        std::memcpy(&vector[static_cast<std::size_t>(i)], &bits, 4);
        const double component = vector[static_cast<std::size_t>(i)];
        if (!std::isfinite(component))
            return std::nullopt;
        squared += component * component;
    }
    if (std::abs(std::sqrt(squared) - 1.0) > kNormTolerance)
        return std::nullopt;
    return vector;
}

FaceConsentRecord FaceConsentRecord::granted(const QDateTime& now)
{
    return FaceConsentRecord{QString::fromLatin1(kFaceAgreementVersion), now, now.addSecs(kConsentSeconds)};
}

FaceConsentStatus FaceConsentRecord::statusAt(const QDateTime& now) const
{
    if (!(expiresAt > now))
        return FaceConsentStatus::expired;
    if (version == QLatin1String(kFaceAgreementVersion) && now.msecsTo(expiresAt) > kRenewalSeconds * 1000)
        return FaceConsentStatus::active;
    return FaceConsentStatus::renewalDue;
}

bool FaceConsentRecord::mustPurgeAt(const QDateTime& now) const
{
    return now > expiresAt.addSecs(kPurgeGraceSeconds);
}

nlohmann::json FaceConsentRecord::toJson() const
{
    return {{"version", version.toStdString()}, {"agreed", faceEpochMs(agreedAt)}, {"expires", faceEpochMs(expiresAt)}};
}

std::optional<FaceConsentRecord> FaceConsentRecord::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto version = value.find("version");
    const auto agreed = value.find("agreed");
    const auto expires = value.find("expires");
    if (version == value.end() || !version->is_string() || agreed == value.end() || !isInteger(*agreed)
        || expires == value.end() || !isInteger(*expires))
        return std::nullopt;
    return FaceConsentRecord{QString::fromStdString(version->get<std::string>()),
        faceLocalTime(agreed->get<qint64>()), faceLocalTime(expires->get<qint64>())};
}

nlohmann::json FaceDirectoryEntry::toJson() const
{
    nlohmann::json list = nlohmann::json::array();
    for (const FaceVector& vector : templates)
        list.push_back(encodeFaceVector(vector).toStdString());
    return {{"userId", userId.toStdString()}, {"templates", std::move(list)}, {"published", faceEpochMs(publishedAt)},
        {"expires", faceEpochMs(expiresAt)}, {"eventId", eventId.toStdString()}};
}

std::optional<FaceDirectoryEntry> FaceDirectoryEntry::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto user = value.find("userId");
    const auto list = value.find("templates");
    const auto published = value.find("published");
    const auto expires = value.find("expires");
    if (user == value.end() || !user->is_string() || list == value.end() || !list->is_array()
        || published == value.end() || !isInteger(*published) || expires == value.end() || !isInteger(*expires))
        return std::nullopt;
    std::vector<FaceVector> templates = decodeFirstTemplates(*list, list->size());
    if (templates.empty())
        return std::nullopt;
    const auto event = value.find("eventId");
    return FaceDirectoryEntry{QString::fromStdString(user->get<std::string>()), std::move(templates),
        faceLocalTime(published->get<qint64>()), faceLocalTime(expires->get<qint64>()),
        event == value.end() ? QString() : textOf(*event)};
}

nlohmann::ordered_json buildFaceTemplateContent(const QString& consentVersion, const QDateTime& createdAt,
    const QDateTime& expiresAt, const std::vector<FaceVector>& templates)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    const std::size_t count = std::min<std::size_t>(templates.size(), kFaceTemplatesPerEvent);
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(encodeFaceVector(templates[i]).toStdString());
    nlohmann::ordered_json content = nlohmann::ordered_json::object();
    content["v"] = 1;
    content["model"] = kFaceRecognitionModel;
    content["templates"] = std::move(list);
    content["consent_version"] = consentVersion.toStdString();
    content["created_ts"] = faceEpochMs(createdAt);
    content["expires_ts"] = faceEpochMs(expiresAt);
    return content;
}

nlohmann::ordered_json buildFaceWithdrawnContent(const QDateTime& at)
{
    nlohmann::ordered_json content = nlohmann::ordered_json::object();
    content["v"] = 1;
    content["ts"] = faceEpochMs(at);
    return content;
}

FaceDirectory buildFaceDirectory(const std::vector<FaceDirectoryEvent>& events, const std::set<QString>& members,
    const QDateTime& now)
{
    // Oldest first by origin time, read once per event: comparing local date-times converts them every time.
    std::vector<std::pair<qint64, const FaceDirectoryEvent*>> ordered;
    ordered.reserve(events.size());
    for (const FaceDirectoryEvent& event : events)
        ordered.emplace_back(faceEpochMs(event.timestamp), &event);
    std::sort(ordered.begin(), ordered.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    QHash<QString, const FaceDirectoryEvent*> pending;
    pending.reserve(static_cast<qsizetype>(members.size()));
    const QLatin1String templateType(kFaceTemplateEventType);
    const QLatin1String withdrawnType(kFaceWithdrawnEventType);
    for (const auto& [at, event] : ordered) {
        if (event->redacted || !event->fromSendersDevice)
            continue;
        if (event->type == templateType)
            pending.insert(event->sender, event);
        else if (event->type == withdrawnType)
            pending.remove(event->sender);
    }
    FaceDirectory directory;
    const qint64 nowMs = faceEpochMs(now);
    for (auto found = pending.cbegin(); found != pending.cend(); ++found) {
        const QString& sender = found.key();
        const FaceDirectoryEvent* event = found.value();
        if (!members.contains(sender))
            continue;
        const nlohmann::json& content = event->content;
        if (!content.is_object())
            continue;
        const auto v = content.find("v");
        const auto model = content.find("model");
        const auto expires = content.find("expires_ts");
        const auto list = content.find("templates");
        if (v == content.end() || !isInteger(*v) || v->get<qint64>() != 1)
            continue;
        if (model == content.end() || !model->is_string() || model->get<std::string>() != kFaceRecognitionModel)
            continue;
        if (expires == content.end() || !isInteger(*expires) || !(nowMs < expires->get<qint64>()))
            continue;
        if (list == content.end() || !list->is_array())
            continue;
        std::vector<FaceVector> templates = decodeFirstTemplates(*list, kFaceTemplatesPerEvent);
        if (templates.empty())
            continue;
        directory.emplace(sender, FaceDirectoryEntry{sender, std::move(templates), event->timestamp,
                                      faceLocalTime(expires->get<qint64>()), event->eventId});
    }
    return directory;
}

bool shouldRepublishFaceTemplate(const std::vector<FaceDirectoryEvent>& events, const QString& ownUserId)
{
    std::optional<QDateTime> mine;
    std::map<QString, QDateTime> firstOfOthers;
    for (const FaceDirectoryEvent& event : events) {
        if (event.redacted || event.type != QLatin1String(kFaceTemplateEventType))
            continue;
        if (event.sender == ownUserId) {
            if (!mine || event.timestamp > *mine)
                mine = event.timestamp;
            continue;
        }
        const auto found = firstOfOthers.find(event.sender);
        if (found == firstOfOthers.end())
            firstOfOthers.emplace(event.sender, event.timestamp);
        else if (event.timestamp < found->second)
            found->second = event.timestamp;
    }
    if (!mine)
        return false;
    return std::any_of(firstOfOthers.begin(), firstOfOthers.end(),
        [&](const auto& other) { return other.second > *mine; });
}

std::optional<FaceMatch> bestFaceMatch(const FaceVector& query, const FaceDirectory& directory)
{
    double best = -1;
    double second = -1;
    const FaceDirectoryEntry* bestEntry = nullptr;
    for (const auto& [userId, entry] : directory) {
        // The calibration rises with the cosine, so an entry's best template is the one of the largest product.
        double cosine = -std::numeric_limits<double>::infinity();
        for (const FaceVector& vector : entry.templates)
            cosine = std::max(cosine, fastDot(query, vector));
        double score = -1;
        if (!entry.templates.empty())
            score = std::max(score, calibratedFaceSimilarity(cosine));
        if (score > best) {
            second = best;
            best = score;
            bestEntry = &entry;
        } else if (score > second) {
            second = score;
        }
    }
    if (!bestEntry || best < kMatchThreshold)
        return std::nullopt;
    if (second >= 0 && best - second < kMatchMargin)
        return std::nullopt;
    return FaceMatch{bestEntry->userId, best};
}

bool faceTemplatesConsistent(const std::vector<FaceVector>& templates)
{
    for (std::size_t i = 0; i < templates.size(); ++i)
        for (std::size_t j = i + 1; j < templates.size(); ++j)
            if (faceSimilarity(templates[i], templates[j]) < kConsistencyThreshold)
                return false;
    return true;
}

} // namespace zv
