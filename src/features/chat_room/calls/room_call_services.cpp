#include "features/chat_room/calls/room_call_services.h"

using namespace Qt::StringLiterals;

namespace zv::meetlink {

QUrl meetUrl(const QString& host, const QString& key, const std::optional<QString>& displayName)
{
    QString path = key.trimmed();
    for (QChar& c : path) {
        const char16_t u = c.unicode();
        const bool asciiAlnum = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!asciiAlnum)
            c = u'_';
    }
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(host);
    url.setPath(u"/vanu_"_s + path);
    if (displayName && !displayName->trimmed().isEmpty()) {
        // The name is encoded as a URL component first; the quotes around it are the fragment's own.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(displayName->trimmed()));
        url.setFragment(u"userInfo.displayName=\"%1\""_s.arg(encoded), QUrl::TolerantMode);
    }
    return url;
}

QString inviteMessage(const QString& host, bool video, const QString& key, const QString& roomTitle)
{
    const QString kind = video ? u"Cuộc gọi video nhóm"_s : u"Cuộc gọi thoại nhóm"_s;
    return u"📞 "_s + kind + u": \""_s + roomTitle + u"\"\nBấm vào liên kết bên dưới để tham gia cuộc họp trực tuyến:\n"_s
        + meetUrl(host, key).toString();
}

} // namespace zv::meetlink
