#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>

namespace zv::session_detail {

// The text of a failure for log and console lines.
QString describe(std::exception_ptr failure);
// The user id's local part: the text before its first colon, without at signs.
QString localPart(const QString& userId);
// The homeserver trimmed, with "https://" in front unless it names http or https already.
QString withScheme(const QString& homeserver);
// Runs work without anyone waiting for it; a failure only writes a console line starting with `what`.
void detach(QCoro::Task<void> work, QString what);
void consoleInfo(const QString& line);
void consoleWarning(const QString& line);

} // namespace zv::session_detail
