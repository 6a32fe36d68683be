#pragma once

#include <QDebug>
#include <QString>

#include <exception>

namespace zv::calldebug {

// One developer console line of the calls subsystem.
inline void line(const QString& text)
{
    qDebug().noquote() << text;
}

// The text of a failure for a console line.
inline QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace zv::calldebug
