#pragma once

#include <QObject>
#include <QString>

namespace zv {

// The composer's text with its selection and the range an input method is still composing. Offsets are UTF-16
// positions into `text`; -1 marks an absent selection or composing range.
struct ComposerValue
{
    QString text;
    // Where the selection started and where it ends now (the caret); equal when collapsed.
    int selectionBase = -1;
    int selectionExtent = -1;
    int composingStart = -1;
    int composingEnd = -1;

    // The text with the caret collapsed at `caret` and nothing composing.
    static ComposerValue collapsed(QString text, int caret);
    // The text with the caret at its end.
    static ComposerValue atEnd(QString text);

    // Both ends of the selection are at least 0.
    bool hasSelection() const { return selectionBase >= 0 && selectionExtent >= 0; }
    bool isCollapsed() const { return selectionBase == selectionExtent; }
    int selectionStart() const { return qMin(selectionBase, selectionExtent); }
    int selectionEnd() const { return qMax(selectionBase, selectionExtent); }
    // An input method is composing: both ends of the composing range at least 0 and apart.
    bool isComposing() const { return composingStart >= 0 && composingEnd >= 0 && composingStart != composingEnd; }

    bool operator==(const ComposerValue&) const = default;
};

// The one text model of a composer. The text field shows and edits it; the draft session, the send path, the
// typing notices and the mention check read it and listen to `changed`, in the order they connected.
class ComposerTextController : public QObject
{
    Q_OBJECT

public:
    explicit ComposerTextController(QObject* parent = nullptr);

    const ComposerValue& value() const { return value_; }
    const QString& text() const { return value_.text; }

    // Replaces the whole value; `changed` follows only when it differs from the current one.
    void setValue(ComposerValue value);
    // Replaces the text and puts the caret at its end, ending any composing range.
    void setText(const QString& text);
    void clear();

signals:
    void changed();

private:
    ComposerValue value_;
};

} // namespace zv
