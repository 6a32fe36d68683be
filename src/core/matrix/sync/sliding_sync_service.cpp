#include "core/matrix/sync/sliding_sync_service.h"

#include "platform/http/http_client.h"
#include "platform/http/http_error.h"
#include "platform/json/qt_json.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace zv {

namespace {

constexpr auto kSyncPath = "/_matrix/client/unstable/org.matrix.simplified_msc3575/sync";

const json* objectMember(const json& object, const char* key)
{
    const json* member = platform::json::findMember(object, key);
    return member && member->is_object() ? member : nullptr;
}

QUrl syncUrl(const QUrl& homeserver, const std::optional<QString>& pos)
{
    QUrl url;
    url.setScheme(homeserver.scheme());
    url.setHost(homeserver.host());
    url.setPort(homeserver.port());
    url.setPath(QString::fromLatin1(kSyncPath));
    if (pos)
        url.setQuery(QString::fromLatin1("pos=" + QUrl::toPercentEncoding(*pos)), QUrl::StrictMode);
    return url;
}

// The body as text by the charset its content type declares; an unknown charset reads as Latin-1, and without
// one JSON is UTF-8 and anything else Latin-1. None when the bytes do not fit the charset.
std::optional<QString> decodeBody(const platform::http::HttpResponse& response)
{
    const QByteArray declared = response.charset();
    QStringDecoder decoder;
    if (!declared.isEmpty())
        decoder = QStringDecoder(declared.constData());
    else if (response.headers.value("Content-Type").split(';').front().trimmed().toLower() == "application/json")
        decoder = QStringDecoder(QStringDecoder::Utf8);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Latin1);
    QString text = decoder.decode(response.body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The errcode of a Matrix error body, empty when the body is none.
QString errcodeOf(const platform::http::HttpResponse& response)
{
    const json body = json::parse(response.body.constData(), response.body.constData() + response.body.size(),
        nullptr, false);
    return body.is_object() ? platform::json::readString(body, "errcode") : QString();
}

SlidingSyncResult resultOf(const platform::http::HttpResponse& response)
{
    if (response.status == 404)
        return SlidingSyncResult::unsupported(u"máy chủ không có endpoint"_s);
    if (response.status == 400)
        return SlidingSyncResult::unsupported(u"định dạng không khớp"_s);
    if (response.status != 200)
        return SlidingSyncResult::failed(u"HTTP "_s + QString::number(response.status));
    const std::optional<QString> text = decodeBody(response);
    json parsed = json::value_t::discarded;
    if (text)
        parsed = json::parse(text->toStdString(), nullptr, false);
    if (parsed.is_discarded())
        return SlidingSyncResult::failed(u"phản hồi không phải JSON"_s);
    if (!parsed.is_object())
        return SlidingSyncResult::failed(u"phản hồi không phải object"_s);
    try {
        return SlidingSyncResult::ok(SlidingSyncResponse::fromJson(parsed));
    } catch (const SlidingSyncFormatException& error) {
        return SlidingSyncResult::failed(u"cấu trúc sai: "_s + error.message());
    }
}

} // namespace

nlohmann::ordered_json SlidingSyncRequest::toJson() const
{
    nlohmann::ordered_json list;
    list["ranges"] = nlohmann::ordered_json::array({nlohmann::ordered_json::array({rangeStart, rangeEnd})});
    list["required_state"] = nlohmann::ordered_json::array({
        {"m.room.name", ""},
        {"m.room.avatar", ""},
        {"m.room.canonical_alias", ""},
        {"m.room.encryption", ""},
        {"m.room.member", "$LAZY"},
    });
    list["timeline_limit"] = timelineLimit;
    nlohmann::ordered_json body;
    body["lists"][listName.toStdString()] = std::move(list);
    return body;
}

SlidingSyncRoom SlidingSyncRoom::fromJson(const json& room)
{
    SlidingSyncRoom result;
    if (const json* name = platform::json::findMember(room, "name"); name && name->is_string())
        result.name = platform::json::toQString(name->get<std::string>());
    if (const json* count = platform::json::findMember(room, "notification_count");
        count && count->is_number_integer())
        result.notificationCount = count->get<qint64>();
    return result;
}

SlidingSyncFormatException::SlidingSyncFormatException(QString message)
    : message_(std::move(message)), what_(("SlidingSyncFormatException: "_L1 + message_).toUtf8())
{
}

SlidingSyncResponse SlidingSyncResponse::fromJson(const json& object)
{
    SlidingSyncResponse response;
    const json* pos = platform::json::findMember(object, "pos");
    if (!pos || !pos->is_string() || pos->get_ref<const std::string&>().empty())
        throw SlidingSyncFormatException(u"thiếu pos"_s);
    response.pos = platform::json::toQString(pos->get<std::string>());
    const json* lists = objectMember(object, "lists");
    if (!lists)
        throw SlidingSyncFormatException(u"lists không phải object"_s);
    const json* main = objectMember(*lists, "main");
    if (!main)
        throw SlidingSyncFormatException(u"thiếu danh sách main"_s);

    if (const json* ops = platform::json::findMember(*main, "ops"); ops && ops->is_array()) {
        for (const json& op : *ops) {
            if (!op.is_object() || platform::json::readString(op, "op") != u"SYNC"_s)
                continue;
            const json* ids = platform::json::findMember(op, "room_ids");
            if (!ids || !ids->is_array())
                continue;
            for (const json& id : *ids)
                if (id.is_string())
                    response.roomIds.push_back(platform::json::toQString(id.get<std::string>()));
        }
    }
    if (const json* rooms = objectMember(object, "rooms")) {
        for (const auto& [roomId, room] : rooms->items())
            if (room.is_object())
                response.rooms.emplace(platform::json::toQString(roomId), SlidingSyncRoom::fromJson(room));
    }
    if (const json* count = platform::json::findMember(*main, "count"); count && count->is_number_integer())
        response.count = count->get<qint64>();
    return response;
}

const SlidingSyncRoom* SlidingSyncResponse::room(const QString& roomId) const
{
    const auto found = rooms.find(roomId);
    return found == rooms.end() ? nullptr : &found->second;
}

SlidingSyncService::SlidingSyncService(std::shared_ptr<platform::http::HttpClient> http,
    std::chrono::milliseconds timeLimit)
    : http_(std::move(http)), timeLimit_(timeLimit)
{
}

QCoro::Task<SlidingSyncResult> SlidingSyncService::sync(QString accessToken, QUrl homeserver,
    SlidingSyncRequest request)
{
    platform::http::HttpRequest post;
    post.method = "POST";
    post.url = syncUrl(homeserver, pos_);
    post.headers.set("Authorization", "Bearer " + accessToken.toUtf8());
    post.headers.set("Content-Type", "application/json");
    post.body = QByteArray::fromStdString(request.toJson().dump());
    post.timeouts.total = timeLimit_;
    const std::shared_ptr<platform::http::HttpClient> http = http_;

    platform::http::HttpResponse response;
    try {
        auto sending = http->send(std::move(post));
        response = co_await std::move(sending);
    } catch (const platform::http::HttpError& error) {
        const bool late = error.kind() == platform::http::HttpErrorKind::TotalTimeout
            || error.kind() == platform::http::HttpErrorKind::HeaderTimeout
            || error.kind() == platform::http::HttpErrorKind::BodyStall;
        if (late)
            co_return SlidingSyncResult::failed(u"hết thời gian chờ"_s);
        co_return SlidingSyncResult::failed(u"lỗi mạng"_s);
    } catch (const std::exception&) {
        co_return SlidingSyncResult::failed(u"lỗi mạng"_s);
    }

    SlidingSyncResult result = resultOf(response);
    if (result.status == SlidingSyncStatus::ok)
        pos_ = result.response->pos;
    else if (response.status == 400 && errcodeOf(response) == u"M_UNKNOWN_POS"_s)
        pos_.reset(); // the server ended this connection: the token can never work again
    co_return result;
}

} // namespace zv
