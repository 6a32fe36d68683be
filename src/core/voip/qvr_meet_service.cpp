#include "core/voip/qvr_meet_service.h"

#include <QDebug>
#include <QDesktopServices>

using namespace Qt::StringLiterals;


namespace zv {

QString QvrMeetService::meetHost()
{
    return QString::fromUtf8(ZV_MEETING_HOST);
}

QUrl QvrMeetService::generateMeetUrl(const QString& roomKey, const std::optional<QString>& userDisplayName)
{
    return meetUrlOn(meetHost(), roomKey, userDisplayName);
}

QUrl QvrMeetService::meetUrlOn(const QString& host, const QString& roomKey,
    const std::optional<QString>& userDisplayName)
{
    QString path = roomKey.trimmed();
    for (QChar& unit : path) {
        const char16_t c = unit.unicode();
        const bool asciiAlnum = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!asciiAlnum)
            unit = u'_';
    }
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(host);
    url.setPath(u"/vanu_"_s + path);
    const QString name = userDisplayName.value_or(QString()).trimmed();
    if (!name.isEmpty()) {
        // Percent-encoded as a URI component: letters, digits and - _ . ! ~ * ' ( ) stay.
        const QByteArray encoded = QUrl::toPercentEncoding(name, "!~*'()");
        url.setFragment(u"userInfo.displayName=%22"_s + QString::fromLatin1(encoded) + u"%22"_s, QUrl::StrictMode);
    }
    return url;
}

QCoro::Task<bool> QvrMeetService::launchMeeting(QString roomKey, std::optional<QString> displayName)
{
    const QUrl url = generateMeetUrl(roomKey, displayName);
    const bool opened = QDesktopServices::openUrl(url);
    if (!opened)
        qDebug().noquote() << u"⚠️ Could not open the meeting link"_s;
    co_return opened;
}

QString QvrMeetService::invitationLink(const QString& host, const QString& roomKey)
{
    QUrl url = meetUrlOn(host, roomKey);
    url.setFragment(u""_s);
    return url.toString(QUrl::FullyEncoded);
}

QString QvrMeetService::formatInviteMessage(bool isVideo, const QString& roomKey, const QString& roomName)
{
    return formatInviteMessageOn(meetHost(), isVideo, roomKey, roomName);
}

QString QvrMeetService::formatInviteMessageOn(const QString& host, bool isVideo, const QString& roomKey,
    const QString& roomName)
{
    const QString kind = isVideo ? u"Cuộc gọi video nhóm"_s : u"Cuộc gọi thoại nhóm"_s;
    return u"📞 "_s + kind + u": \""_s + roomName + u"\"\nBấm vào liên kết bên dưới để tham gia cuộc họp trực tuyến:\n"_s
        + invitationLink(host, roomKey);
}

} // namespace zv
