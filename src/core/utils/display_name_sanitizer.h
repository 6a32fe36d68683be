#pragma once

#include <QString>

#include <optional>

namespace zv {

// Decides whether a display name or room name can be shown, and supplies the fallbacks "Thành viên" (member)
// and "Nhóm trò chuyện" (group chat) for names that are empty, placeholders, raw Matrix ids or aliases,
// quoted-printable left-overs or generated tokens.
class DisplayNameSanitizer
{
public:
    DisplayNameSanitizer() = delete;

    static bool isRawOrInvalid(const std::optional<QString>& name);
    // The local part of a Matrix id ("@lan:server" -> "lan"), or `fallback` when it is empty or not showable.
    static QString cleanMatrixId(const std::optional<QString>& matrixId, const QString& fallback = defaultUserName());
    static QString sanitizeUserName(const std::optional<QString>& name);
    static QString sanitizeRoomName(const std::optional<QString>& name);

    static QString defaultUserName();
    static QString defaultRoomName();
};

} // namespace zv
