#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

namespace zv::test {

// Types `text` into the widget one character at a time as a keyboard would, each press carrying its character
// (QTest::keyClicks turns characters outside Latin-1, such as most Vietnamese letters, into '?').
inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        const Qt::Key key = c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
    }
}

} // namespace zv::test
