#include "core/utils/display_name_sanitizer.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Placeholder names of empty or still-loading rooms and members, compared trimmed and lower-cased.
bool isPlaceholder(const QString& lowered)
{
    static const QStringList placeholders = {u"empty chat"_s, u"phòng trống"_s, u"loading..."_s,
        u"cuộc trò chuyện"_s, u"cuộc trò chuyện trống"_s, u"người dùng"_s};
    return placeholders.contains(lowered);
}

// A long run of ASCII letters, digits, "_" and "-" without a vowel is a generated id, not a name.
bool looksGenerated(const QString& name)
{
    const bool tokenCharacters = std::all_of(name.begin(), name.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
    });
    const bool hasVowel = std::any_of(name.begin(), name.end(), [](QChar c) {
        return u"aeiouAEIOU"_s.contains(c);
    });
    return tokenCharacters && !hasVowel;
}

} // namespace

bool DisplayNameSanitizer::isRawOrInvalid(const std::optional<QString>& name)
{
    if (!name)
        return true;
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty())
        return true;
    const QString lowered = trimmed.toLower();
    if (isPlaceholder(lowered) || lowered.startsWith(u"group with "_s))
        return true;
    if (trimmed.startsWith(u'!') || trimmed.startsWith(u'@') || trimmed.startsWith(u'#'))
        return true;
    if (lowered.contains(u"=3d"_s) || lowered.contains(u"=20"_s))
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
