#pragma once

// Looks for clear text left in files: every regular file under the given folders is read as bytes and searched
// for each needle. A text needle is looked for in UTF-8, in UTF-16 of both byte orders and, when it is not plain
// ASCII, as JSON writes it with \u escapes; a byte needle as it is.

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace zv::test {

struct Needle
{
    QString label; // what the needle is, for the report ("text \"…\" as UTF-16LE")
    QByteArray bytes;
};

struct PlaintextFinding
{
    QString file;
    QString label;
};

// The encodings a text may be written in.
inline std::vector<Needle> textNeedles(const QString& text)
{
    std::vector<Needle> needles;
    const QString name = u"text \""_qs + text + u'"';
    needles.push_back({name + u" as UTF-8"_qs, text.toUtf8()});
    QByteArray little;
    QByteArray big;
    QByteArray escaped;
    bool ascii = true;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        little.append(char(unit & 0xff)).append(char(unit >> 8));
        big.append(char(unit >> 8)).append(char(unit & 0xff));
        if (unit < 0x80) {
            escaped.append(char(unit));
        } else {
            ascii = false;
            escaped.append(QStringLiteral("\\u%1").arg(unsigned(unit), 4, 16, QLatin1Char('0')).toLatin1());
        }
    }
    needles.push_back({name + u" as UTF-16LE"_qs, little});
    needles.push_back({name + u" as UTF-16BE"_qs, big});
    if (!ascii) {
        needles.push_back({name + u" as JSON escapes"_qs, escaped});
        needles.push_back({name + u" as upper-case JSON escapes"_qs, escaped.toUpper().replace("\\U", "\\u")});
    }
    return needles;
}

// Windows of `size` bytes of `data` at `count` spread offsets: parts of a file's bytes that no other file holds
// by chance.
inline std::vector<Needle> byteWindows(const QString& label, const QByteArray& data, int count = 4, int size = 48)
{
    std::vector<Needle> needles;
    if (data.size() < size)
        return {{label, data}};
    for (int i = 0; i < count; ++i) {
        const qsizetype offset = (data.size() - size) * i / std::max(1, count - 1);
        needles.push_back({label + QStringLiteral(" at byte %1").arg(offset), data.mid(offset, size)});
    }
    return needles;
}

// Every file under the roots (recursively, hidden files included) that holds a needle, with the needle found.
inline std::vector<PlaintextFinding> findPlaintext(const QStringList& roots, const std::vector<Needle>& needles,
                                                   QStringList* scanned = nullptr)
{
    std::vector<PlaintextFinding> found;
    for (const QString& root : roots) {
        QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                found.push_back({path, u"(unreadable)"_qs});
                continue;
            }
            const QByteArray bytes = file.readAll();
            if (scanned)
                scanned->append(path);
            for (const Needle& needle : needles) {
                if (!needle.bytes.isEmpty() && bytes.contains(needle.bytes))
                    found.push_back({path, needle.label});
            }
        }
    }
    return found;
}

} // namespace zv::test
