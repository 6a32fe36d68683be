#include "features/room_media_viewer/room_media_rules.h"

#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

QString RoomMediaRules::shownName(const TimelineMessage& message)
{
    return message.filename ? *message.filename : message.body;
}

bool RoomMediaRules::isHeif(const TimelineMessage& message)
{
    const QString mime = message.mimetype.value_or(QString()).trimmed().toLower();
    if (mime == u"image/heic"_s || mime == u"image/heif"_s || mime == u"image/heic-sequence"_s
        || mime == u"image/heif-sequence"_s)
        return true;
    const QString name = shownName(message).toLower();
    return name.endsWith(u".heic"_s) || name.endsWith(u".heif"_s);
}

bool RoomMediaRules::playsAsVideo(const TimelineMessage& message)
{
    return message.type == MessageType::video
        || (message.mimetype && message.mimetype->startsWith(u"video/"_s, Qt::CaseInsensitive));
}

bool RoomMediaRules::isUnsupported(const TimelineMessage& message)
{
    const QString mime = message.mimetype.value_or(QString()).toLower();
    if (mime.contains(u"unknown"_s) || mime.contains(u"raw"_s))
        return true;
    const QString name = shownName(message).toLower();
    return name.endsWith(u".raw"_s) || name.endsWith(u".bin"_s);
}

bool RoomMediaRules::isRunnable(const QString& fileName, const std::optional<QString>& mimeType)
{
    static const QStringList runnable{
        u"desktop"_s, u"exe"_s, u"msi"_s, u"bat"_s, u"cmd"_s, u"com"_s, u"scr"_s, u"pif"_s, u"cpl"_s, u"lnk"_s,
        u"ps1"_s, u"psm1"_s, u"vbs"_s, u"vbe"_s, u"js"_s, u"jse"_s, u"wsf"_s, u"hta"_s, u"jar"_s, u"sh"_s,
        u"bash"_s, u"zsh"_s, u"csh"_s, u"ksh"_s, u"fish"_s, u"py"_s, u"pyw"_s, u"pl"_s, u"rb"_s, u"php"_s,
        u"run"_s, u"appimage"_s, u"deb"_s, u"rpm"_s, u"apk"_s, u"dmg"_s, u"pkg"_s, u"app"_s, u"command"_s,
        u"out"_s, u"elf"_s, u"so"_s, u"dll"_s, u"reg"_s, u"bin"_s};
    const QString name = fileName.trimmed().toLower();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name without an extension says nothing of what the file is: it may be a program.
    if (dot < 0 || dot == name.size() - 1)
        return true;
    if (runnable.contains(name.mid(dot + 1)))
        return true;
    const QString mime = mimeType.value_or(QString()).trimmed().toLower();
    static const QStringList runnableTypes{u"application/x-executable"_s, u"application/x-sharedlib"_s,
                                           u"application/x-shellscript"_s, u"application/x-desktop"_s,
                                           u"application/x-msdownload"_s, u"application/x-msdos-program"_s,
                                           u"application/java-archive"_s, u"application/vnd.microsoft.portable-executable"_s,
                                           u"text/x-shellscript"_s, u"text/x-python"_s, u"application/x-python"_s};
    return runnableTypes.contains(mime);
}

QString RoomMediaRules::shareFileName(const TimelineMessage& message)
{
    if (message.filename)
        return *message.filename;
    return message.type == MessageType::video ? u"video.mp4"_s : u"image.jpg"_s;
}

QString RoomMediaRules::shareMimeType(const TimelineMessage& message)
{
    if (message.mimetype)
        return *message.mimetype;
    return message.type == MessageType::video ? u"video/mp4"_s : u"image/jpeg"_s;
}

QString RoomMediaRules::downloadFileName(const TimelineMessage& message)
{
    if (message.filename)
        return *message.filename;
    return message.type == MessageType::video ? u"video_%1.mp4"_s.arg(message.eventId)
                                              : u"image_%1.jpg"_s.arg(message.eventId);
}

QString RoomMediaRules::sizeText(const std::optional<qint64>& bytes)
{
    if (!bytes || *bytes <= 0)
        return u"Không rõ"_s;
    const double kib = double(*bytes) / 1024.0;
    if (kib > 1024.0)
        return QString::number(kib / 1024.0, 'f', 2) + u" MB"_s;
    return QString::number(kib, 'f', 1) + u" KB"_s;
}

QString RoomMediaRules::dimensionsText(const TimelineMessage& message)
{
    if (!message.mediaWidth || !message.mediaHeight)
        return u"Không rõ"_s;
    return u"%1 × %2"_s.arg(*message.mediaWidth).arg(*message.mediaHeight);
}

QString RoomMediaRules::mediaKindText(const TimelineMessage& message)
{
    if (message.mimetype)
        return *message.mimetype;
    return message.type == MessageType::video ? u"Video"_s : u"Hình ảnh"_s;
}

QString RoomMediaRules::senderText(const TimelineMessage& message)
{
    return u"%1 (%2)"_s.arg(message.senderName, message.senderId);
}

QString RoomMediaRules::infoTimeText(const QDateTime& timestamp)
{
    return timestamp.toLocalTime().toString(u"HH:mm:ss - dd/MM/yyyy"_s);
}

QString RoomMediaRules::titleTimeText(const QDateTime& timestamp)
{
    return timestamp.toLocalTime().toString(u"HH:mm dd/MM/yyyy"_s);
}

int RoomMediaRules::stripOffsetFor(int index, int windowWidth, int maxExtent)
{
    const int step = kThumbSide + kThumbGap;
    const int target = index * step - windowWidth / 2 + step / 2;
    return std::clamp(target, 0, std::max(0, maxExtent));
}

int RoomMediaRules::followShownItem(const std::vector<TimelineMessage>& items, const QString& shownEventId,
                                    int previousIndex)
{
    if (items.empty())
        return 0;
    if (!shownEventId.isEmpty()) {
        // The shown item usually stays where it was, or moves by the few items that arrived in front.
        const int size = int(items.size());
        const int near = std::clamp(previousIndex, 0, size - 1);
        if (items[size_t(near)].eventId == shownEventId)
            return near;
        for (int i = 0; i < size; ++i) {
            if (items[size_t(i)].eventId == shownEventId)
                return i;
        }
    }
    return std::clamp(previousIndex, 0, int(items.size()) - 1);
}

} // namespace zv
