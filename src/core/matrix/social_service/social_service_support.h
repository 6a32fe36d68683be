#pragma once

#include <QDebug>
#include <QString>

#include <exception>

// The console lines of the social service's operations.
namespace zv::socialservice {

inline void note(const QString& line)
{
    qDebug().noquote() << line;
}

inline QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace zv::socialservice
