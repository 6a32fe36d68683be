#include "core/utils/display_name_sanitizer.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Placeholder names of empty or still-loading rooms and members, compared trimmed and ignoring case. The texts
// compared here hold no letter whose case folding differs from its lower case, so ignoring case is lower-casing
// both sides, without a lower-cased copy of every name.
bool isPlaceholder(QStringView trimmed)
{
    static constexpr QStringView placeholders[] = {u"empty chat", u"phòng trống", u"loading...", u"cuộc trò chuyện",
        u"cuộc trò chuyện trống", u"người dùng"};
    return std::any_of(std::begin(placeholders), std::end(placeholders),
        [trimmed](QStringView placeholder) { return trimmed.compare(placeholder, Qt::CaseInsensitive) == 0; });
}

// A long run of ASCII letters, digits, "_" and "-" without a vowel is a generated id, not a name.
bool looksGenerated(QStringView name)
{
    const bool tokenCharacters = std::all_of(name.begin(), name.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
    });
    const bool hasVowel = std::any_of(name.begin(), name.end(), [](QChar c) {
        return QStringView(u"aeiouAEIOU").contains(c);
    });
    return tokenCharacters && !hasVowel;
}

} // namespace

bool DisplayNameSanitizer::isRawOrInvalid(const std::optional<QString>& name)
{
    if (!name)
        return true;
    const QStringView trimmed = QStringView(*name).trimmed();
    if (trimmed.isEmpty())
        return true;
    if (isPlaceholder(trimmed) || trimmed.startsWith(u"group with ", Qt::CaseInsensitive))
        return true;
    if (trimmed.startsWith(u'!') || trimmed.startsWith(u'@') || trimmed.startsWith(u'#'))
        return true;
    if (trimmed.contains(u"=3d", Qt::CaseInsensitive) || trimmed.contains(u"=20"))
        return true;
    if (trimmed.contains(u' '))
        return false;
    if (trimmed.contains(u'=') || trimmed.contains(u':'))
        return true;
    if (trimmed.size() < 24)
        return false;
    return looksGenerated(trimmed);
}

QString DisplayNameSanitizer::cleanMatrixId(const std::optional<QString>& matrixId, const QString& fallback)
{
    if (!matrixId || matrixId->isEmpty())
        return fallback;
    QString localPart = matrixId->section(u':', 0, 0);
    localPart.remove(u'@');
    return isRawOrInvalid(localPart) ? fallback : localPart;
}

QString DisplayNameSanitizer::sanitizeUserName(const std::optional<QString>& name)
{
    return isRawOrInvalid(name) ? defaultUserName() : name->trimmed();
}

QString DisplayNameSanitizer::sanitizeRoomName(const std::optional<QString>& name)
{
    return isRawOrInvalid(name) ? defaultRoomName() : name->trimmed();
}

QString DisplayNameSanitizer::defaultUserName()
{
    return u"Thành viên"_s;
}

QString DisplayNameSanitizer::defaultRoomName()
{
    return u"Nhóm trò chuyện"_s;
}

} // namespace zv
