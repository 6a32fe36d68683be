#include "core/notifications/previews/initial_avatar_generator.h"

#include <QBuffer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kPalette[10] = {{99, 102, 241}, {139, 92, 246}, {236, 72, 153}, {239, 68, 68}, {249, 115, 22},
                             {245, 158, 11}, {16, 185, 129}, {20, 184, 166}, {6, 182, 212}, {59, 130, 246}};

// Vietnamese letters with diacritics and their base letters.
const QHash<QChar, QChar>& baseLetters()
{
    static const QHash<QChar, QChar> map = [] {
        QHash<QChar, QChar> letters;
        const struct { const char16_t* accented; char16_t base; } groups[] = {
            {u"àáạảãâầấậẩẫăằắặẳẵ", u'a'}, {u"èéẹẻẽêềếệểễ", u'e'}, {u"ìíịỉĩ", u'i'},
            {u"òóọỏõôồốộổỗơờớợởỡ", u'o'}, {u"ùúụủũưừứựửữ", u'u'}, {u"ỳýỵỷỹ", u'y'}, {u"đ", u'd'},
        };
        for (const auto& group : groups) {
            for (const char16_t* c = group.accented; *c; ++c) {
                letters.insert(QChar(*c), QChar(group.base));
                letters.insert(QChar(*c).toUpper(), QChar(group.base).toUpper());
            }
        }
        return letters;
    }();
    return map;
}

// The first `count` code points of the text (surrogate pairs stay together).
QString firstCodePoints(const QString& text, int count)
{
    int end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(end);
}

} // namespace

QString InitialAvatarGenerator::getInitials(const QString& name)
{
    QString trimmed = name.trimmed();
    const qsizetype dash = trimmed.indexOf(u" - "_s);
    if (dash > 0)
        trimmed = trimmed.left(dash).trimmed();
    static const QRegularExpression blanks(u"\\s+"_s);
    const QStringList parts = trimmed.split(blanks, Qt::SkipEmptyParts);
    QString initials;
    if (parts.isEmpty())
        return u"?"_s;
    if (parts.size() == 1)
        initials = firstCodePoints(parts.first(), 2);
    else
        initials = firstCodePoints(parts.first(), 1) + firstCodePoints(parts.last(), 1);
    const auto& bases = baseLetters();
    for (QChar& c : initials)
        c = bases.value(c, c);
    return initials.toUpper();
}

QColor InitialAvatarGenerator::colorFor(const QString& name)
{
    const QString trimmed = name.trimmed();
    quint64 sum = 0;
    for (const QChar c : trimmed)
        sum += c.unicode();
    return kPalette[sum % 10];
}

std::optional<QByteArray> InitialAvatarGenerator::generatePngBytes(const QString& name)
{
    if (name.trimmed().isEmpty())
        return std::nullopt;
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorFor(name));
        painter.drawEllipse(QPointF(48, 48), 46, 46);
        QFont font(u"sans-serif"_s);
        font.setPixelSize(24);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, getInitials(name));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

} // namespace zv
