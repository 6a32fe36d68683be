#pragma once

#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"

#include <QColor>
#include <QDateTime>
#include <QString>

namespace zv {

// The texts the right pane's thread tab writes for times and bodies. Every day comparison is made on local
// calendar dates (a day of 23 or 25 hours still has exactly one "yesterday"); `now` is the caller's clock.

// A thread list row's date: "9:05 PM" today, the yesterday word, else the locale's short month and day.
QString formatThreadListItemDate(const QDateTime& time, const QDateTime& now, L10n::Language language);

// The date line above an open thread's root: "<today>, dd/MM", "<yesterday>, dd/MM", else
// "<short weekday>, dd/MM/yyyy".
QString formatThreadDateHeader(const QDateTime& time, const QDateTime& now, L10n::Language language);

// The time beside a sender's name: "HH:mm" today, "HH:mm • dd/MM" earlier this year, "HH:mm • dd/MM/yyyy" before.
QString formatThreadTime(const QDateTime& time, const QDateTime& now);

// A body without the reply quote it starts with ("> ..." lines, or everything up to the first blank line).
QString cleanThreadMessageBody(const QString& text);

// The name colour of a sender: the sum of the name's UTF-16 code units picks one of eight colours.
QColor threadUserColor(const QString& name, const AppThemeData& theme);

} // namespace zv
