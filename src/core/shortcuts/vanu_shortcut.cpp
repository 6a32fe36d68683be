#include "core/shortcuts/vanu_shortcut.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The order of several modifiers on a cap row, the order Qt writes them on Linux.
int modifierRank(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Control:
        return 0;
    case Qt::Key_Alt:
        return 1;
    case Qt::Key_Shift:
        return 2;
    case Qt::Key_Meta:
        return 3;
    default:
        return 4;
    }
}

QList<Qt::Key> orderedKeys(const QList<Qt::Key>& keys)
{
    QList<Qt::Key> ordered;
    for (const Qt::Key key : keys) {
        if (!ordered.contains(key))
            ordered.append(key);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](Qt::Key a, Qt::Key b) { return modifierRank(a) < modifierRank(b); });
    return ordered;
}

Qt::KeyboardModifier modifierOf(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Meta:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

} // namespace

bool isModifierKey(Qt::Key key)
{
    return modifierOf(key) != Qt::NoModifier;
}

QString keyCap(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Control:
        return u"Ctrl"_s;
    case Qt::Key_Alt:
        return u"Alt"_s;
    case Qt::Key_Shift:
        return u"Shift"_s;
    case Qt::Key_Meta:
        return u"Meta"_s;
    case Qt::Key_Escape:
        return u"Esc"_s;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        return u"Enter"_s;
    case Qt::Key_Up:
        return u"↑"_s;
    case Qt::Key_Down:
        return u"↓"_s;
    case Qt::Key_Slash:
        return u"/"_s;
    case Qt::Key_Comma:
        return u","_s;
    case Qt::Key_Period:
        return u"."_s;
    default:
        return QKeySequence(key).toString(QKeySequence::PortableText).toUpper();
    }
}

QStringList VanuShortcut::keyCaps() const
{
    QStringList caps;
    for (const Qt::Key key : orderedKeys(keys))
        caps.append(keyCap(key));
    return caps;
}

QString VanuShortcut::displayKeys() const
{
    return keyCaps().join(u" + "_s);
}

QKeySequence VanuShortcut::keySequence() const
{
    Qt::KeyboardModifiers modifiers;
    Qt::Key main = Qt::Key_unknown;
    for (const Qt::Key key : keys) {
        if (isModifierKey(key))
            modifiers |= modifierOf(key);
        else
            main = key;
    }
    if (main == Qt::Key_unknown)
        return {};
    return QKeySequence(QKeyCombination(modifiers, main));
}

} // namespace zv
