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
    static int argc = 1;
    static char name[] = "zv_fuzz_matrix_links";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static matrix::Api api(nullptr, QUrl(kHomeserver + u"/base"_s));
    return api;
}

void check(bool holds)
{
    if (!holds)
        std::abort();
}

void checkContentUri(const QString& text)
{
    const auto mxc = matrix::MxcUri::parse(text);
    if (!mxc)
        return;
    check(mxc->toString() == text);
    check(matrix::MxcUri::parse(mxc->toString()) == mxc);
    check(matrix::MxcUri::isValidServerName(mxc->serverName()) && matrix::MxcUri::isValidMediaId(mxc->mediaId()));
}

void checkDownloadAddresses(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (const auto address = zv::mxcToHttpUrl(text, kHomeserver + u'/'); address && trimmed.startsWith(u"mxc://"_s)) {
        const auto mxc = matrix::MxcUri::parse(trimmed);
        check(mxc.has_value());
        check(*address == kHomeserver + u"/_matrix/media/r0/download/"_s + mxc->serverName() + u'/' + mxc->mediaId());
    }
    zv::mxcToHttpUrl(nlohmann::json(text.toStdString()), kHomeserver);
    const auto json = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (!json.is_discarded())
        zv::mxcToHttpUrl(json, kHomeserver);

    const auto avatar = zv::roomAvatarDownloadUrl(text, QUrl(kHomeserver + u"/"_s));
    if (avatar && QUrl(text, QUrl::StrictMode).scheme() == u"mxc"_s) {
        const QUrl url(*avatar);
        check(url.host() == u"hs.example.org"_s);
        check(url.path().startsWith(u"/_matrix/media/v3/download/"_s));
        check(!url.path().contains(u"/../"_s) && !url.path().contains(u"/./"_s));
    }
    zv::roomAvatarDownloadUrl(text, std::nullopt);

    const QUrl media(text);
    if (const auto back = matrix::mxcFromMediaUrl(api(), media))
        check(matrix::MxcUri::parse(back->toString()) == back);
}

void checkLinks(const QString& text)
{
    zv::MessageLinkPolicy::actionFor(text);
    if (const auto userId = zv::MessageLinkPolicy::permalinkUserId(text))
        check(userId->startsWith(u'@'));
    zv::MessageLinkPolicy::percentDecoded(text);

    const zv::QrPayload payload = zv::classifyQrPayload(text, u"matrix.to"_s);
    if (payload.kind == zv::QrPayload::Kind::userId)
        check(payload.userId.startsWith(u'@'));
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
