#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

#include <optional>

namespace zv {

// The picture a notification shows for a sender without an avatar: the name's initials in white on a circle
// whose colour follows from the name.
class InitialAvatarGenerator
{
public:
    InitialAvatarGenerator() = delete;

    static constexpr int kSize = 96;

    // A 96 x 96 PNG; none for a blank name.
    static std::optional<QByteArray> generatePngBytes(const QString& name);
    // One or two upper-case letters without Vietnamese diacritics; "?" when the name has no word. Letters are
    // whole characters: a name starting with an emoji or another character outside the basic plane keeps it
    // whole.
    static QString getInitials(const QString& name);
    // The circle's colour: the sum of the trimmed name's UTF-16 code units picks one of ten.
    static QColor colorFor(const QString& name);
};

} // namespace zv
