#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

namespace zv {

// One desktop keyboard shortcut: a stable id, its Vietnamese name, sentence and group for the help, and the
// keys held together. The primary modifier of the design (Command) is Ctrl on this platform and its second
// modifier (Option) is Alt, so the keys are Qt keys as a Linux keyboard gives them.
struct VanuShortcut
{
    QString id;
    QString label;
    QString description;
    QString group;
    QList<Qt::Key> keys; // order-free: the set of keys

    bool operator==(const VanuShortcut&) const = default;

    // The key caps joined with " + ", modifiers first ("Ctrl + Shift + M").
    QString displayKeys() const;
    // The same caps one by one.
    QStringList keyCaps() const;
    // The keys as a key sequence of one chord (modifiers plus the one other key), for binding.
    QKeySequence keySequence() const;
};

// Whether a key is one of the modifiers (Ctrl, Alt, Shift, Meta).
bool isModifierKey(Qt::Key key);

// The cap of one key: the modifiers by their Linux names ("Ctrl", "Alt", "Shift", "Meta"), "Esc", "Enter",
// "↑", "↓", "/", ",", "." and otherwise the key's label in upper case ("K").
QString keyCap(Qt::Key key);

} // namespace zv
