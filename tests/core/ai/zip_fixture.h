#pragma once

// ZIP archives and Word documents made at test time, written by libzip.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <map>
#include <string>
#include <vector>

namespace zv::test {

// A ZIP archive with the given entries, deflated.
inline QByteArray zipOf(const std::map<std::string, QByteArray>& entries)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.zip"));
    int error = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    std::vector<QByteArray> kept;
    kept.reserve(entries.size());
    for (const auto& [name, data] : entries) {
        kept.push_back(data);
        zip_source_t* source = zip_source_buffer(archive, kept.back().constData(), zip_uint64_t(kept.back().size()), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    zip_close(archive);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray documentXml(const QByteArray& body)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
        + body + "</w:body></w:document>";
}

} // namespace zv::test
