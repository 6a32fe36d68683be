#include "core/media/media_filename_sanitizer.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kFallbackName = u"media_file"_s;

// Extensions given to names that have none, by MIME type.
const QHash<QString, QString>& namingExtensions()
{
    static const QHash<QString, QString> table = {
        {u"image/jpeg"_s, u"jpg"_s},
        {u"image/png"_s, u"png"_s},
        {u"image/gif"_s, u"gif"_s},
        {u"image/webp"_s, u"webp"_s},
        {u"image/heic"_s, u"heic"_s},
        {u"video/mp4"_s, u"mp4"_s},
        {u"video/quicktime"_s, u"mov"_s},
        {u"audio/mpeg"_s, u"mp3"_s},
        {u"audio/mp4"_s, u"m4a"_s},
        {u"audio/ogg"_s, u"ogg"_s},
        {u"application/pdf"_s, u"pdf"_s},
    };
    return table;
}

bool isIllegal(QChar c)
{
    const char16_t u = c.unicode();
    if (u <= 0x1f || u == 0x7f)
        return true;
    switch (u) {
    case u'<': case u'>': case u':': case u'"': case u'/': case u'\\': case u'|': case u'?': case u'*':
        return true;
    default:
        return false;
    }
}

// White space as regular expressions of the web define \s.
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0d) || u == 0x20 || u == 0xa0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200a)
        || u == 0x2028 || u == 0x2029 || u == 0x202f || u == 0x205f || u == 0x3000 || u == 0xfeff;
}

QString stripDotsAndBlanks(const QString& name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    auto strippable = [](QChar c) { return c == u'.' || isBlank(c); };
    while (begin < end && strippable(name[begin]))
        ++begin;
    while (end > begin && strippable(name[end - 1]))
        --end;
    return name.mid(begin, end - begin);
}

QString truncatePreservingExtension(const QString& name)
{
    const qsizetype limit = MediaFilenameSanitizer::kMaxLength;
    if (name.size() <= limit)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && dot < name.size() - 1) {
        const QString extension = name.mid(dot);
        if (extension.size() < limit)
            return name.left(dot).left(limit - extension.size()) + extension;
    }
    return name.left(limit);
}

QString withExtension(const QString& name, const QString& mimeType)
{
    if (name.contains(u'.') && !name.endsWith(u'.'))
        return name;
    if (mimeType.isEmpty())
        return name;
    const QString extension = namingExtensions().value(mimeType.section(u';', 0, 0).trimmed().toLower());
    return extension.isEmpty() ? name : name + u'.' + extension;
}

} // namespace

QString MediaFilenameSanitizer::sanitize(const QString& fileName, const QString& mimeType)
{
    QString name = fileName.trimmed();
    if (name.isEmpty())
        return withExtension(kFallbackName, mimeType);

    name.replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1).trimmed();
    name.remove(u".."_s);
    for (QChar& c : name) {
        if (isIllegal(c))
            c = u'_';
    }
    name = stripDotsAndBlanks(name.trimmed());
    if (name.isEmpty())
        name = kFallbackName;
    return withExtension(truncatePreservingExtension(name), mimeType);
}

QString MediaFilenameSanitizer::resolveCollisionSafeFile(const QString& directory, const QString& fileName)
{
    if (fileName.isEmpty() || fileName == u"."_s || fileName == u".."_s || fileName.contains(u'/')
        || fileName.contains(u'\\'))
        throw std::invalid_argument("resolveCollisionSafeFile: the file name is not a single path component");

    const QDir folder(directory);
    const QString first = folder.filePath(fileName);
    if (!QFileInfo::exists(first))
        return first;

    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    for (qint64 n = 1;; ++n) {
        const QString candidate = folder.filePath(stem + u'_' + QString::number(n) + extension);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

} // namespace zv
