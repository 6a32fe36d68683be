// Links and addresses other users write: content URIs (mxc) and their download addresses, links of message
// text and user permalinks of the permalink service, media addresses read back to content URIs, and the text
// of a scanned code. The input is one text, read by each of them.
//
// Checked: a content URI that parses prints back as the same text and parses to the same value; a download
// address is made only of a valid content URI and stays on the homeserver's download path; a media address read
// back gives a valid content URI; a permalink gives a user id only when it starts with "@".

#include "core/matrix/rooms/media_urls.h"
#include "core/ui_logic/message_link_policy.h"
#include "features/qr_scanner/logic/qr_payload.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/media_api.h"
#include "text_support/fuzz_checks.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const QString kHomeserver = u"https://hs.example.org"_s;

matrix::Api& api()
{
    zv::fuzz::application();
    static matrix::Api api(nullptr, QUrl(kHomeserver + u"/base"_s));
    return api;
}

void checkContentUri(const QString& text)
{
    const auto mxc = matrix::MxcUri::parse(text);
    if (!mxc)
        return;
    ZV_FUZZ_CHECK(mxc->toString() == text);
    ZV_FUZZ_CHECK(matrix::MxcUri::parse(mxc->toString()) == mxc);
    ZV_FUZZ_CHECK(matrix::MxcUri::isValidServerName(mxc->serverName()) && matrix::MxcUri::isValidMediaId(mxc->mediaId()));
}

void checkDownloadAddresses(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (const auto address = zv::mxcToHttpUrl(text, kHomeserver + u'/'); address && trimmed.startsWith(u"mxc://"_s)) {
        const auto mxc = matrix::MxcUri::parse(trimmed);
        ZV_FUZZ_CHECK(mxc.has_value());
        ZV_FUZZ_CHECK(*address == kHomeserver + u"/_matrix/media/r0/download/"_s + mxc->serverName() + u'/' + mxc->mediaId());
    }
    zv::mxcToHttpUrl(nlohmann::json(text.toStdString()), kHomeserver);
    // Text read as an event's JSON value; text that cannot start one is not parsed (a failed parse, with the
    // error it words, cost a fifth of every execution).
    const QString start = text.trimmed().left(1);
    if (!start.isEmpty() && QStringView(u"\"{[-0123456789tfn").contains(start.front())) {
        const auto json = nlohmann::json::parse(text.toStdString(), nullptr, false);
        if (!json.is_discarded())
            zv::mxcToHttpUrl(json, kHomeserver);
    }

    const auto avatar = zv::roomAvatarDownloadUrl(text, QUrl(kHomeserver + u"/"_s));
    if (avatar && QUrl(text, QUrl::StrictMode).scheme() == u"mxc"_s) {
        const QUrl url(*avatar);
        ZV_FUZZ_CHECK(url.host() == u"hs.example.org"_s);
        ZV_FUZZ_CHECK(url.path().startsWith(u"/_matrix/media/v3/download/"_s));
        ZV_FUZZ_CHECK(!url.path().contains(u"/../"_s) && !url.path().contains(u"/./"_s));
    }
    zv::roomAvatarDownloadUrl(text, std::nullopt);

    const QUrl media(text);
    if (const auto back = matrix::mxcFromMediaUrl(api(), media))
        ZV_FUZZ_CHECK(matrix::MxcUri::parse(back->toString()) == back);
}

void checkLinks(const QString& text)
{
    zv::MessageLinkPolicy::actionFor(text);
    if (const auto userId = zv::MessageLinkPolicy::permalinkUserId(text))
        ZV_FUZZ_CHECK(userId->startsWith(u'@'));
    zv::MessageLinkPolicy::percentDecoded(text);

    const zv::QrPayload payload = zv::classifyQrPayload(text, u"matrix.to"_s);
    if (payload.kind == zv::QrPayload::Kind::userId)
        ZV_FUZZ_CHECK(payload.userId.startsWith(u'@'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    api();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    checkContentUri(text);
    checkDownloadAddresses(text);
    checkLinks(text);
    return 0;
}
