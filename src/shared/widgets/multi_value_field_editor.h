#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zv {

// One multi-value contact field being edited (phones, e-mails or addresses): one text per row, never fewer
// than one row. It belongs to the dialog that edits the field: made when the dialog opens, filled by
// populateIfEmpty when the record arrives later, read with joinedValue on saving and disposed when the dialog
// closes. A group with neither flag holds e-mail addresses; the address flag wins over the phone flag.
class MultiValueInputGroup : public QObject
{
    Q_OBJECT

public:
    MultiValueInputGroup(const QStringList& initialValues, bool isAddress, bool isPhone = false,
                         QObject* parent = nullptr);

    bool isAddress() const { return isAddress_; }
    bool isPhone() const { return isPhone_ && !isAddress_; }

    int rowCount() const { return int(rows_.size()); }
    QString rowText(int index) const;
    // What the user typed into a row; no signal (typing does not redraw the host).
    void setRowText(int index, const QString& text);

    // The stored text of the rows: trimmed, empty rows left out, merged without repeats in the field's format.
    QString joinedValue() const;
    bool hasAnyNonEmpty() const;
    // Fills the rows from a stored text when every row is blank; a blank or unparseable text changes nothing.
    void populateIfEmpty(const std::optional<QString>& stored);
    void addRow();
    // With two or more rows removes that row; a single row only loses its text.
    void removeRowAt(int index);
    void dispose();

signals:
    // The rows were added, removed, refilled or cleared: editors rebuild their fields.
    void rowsChanged();

private:
    QStringList rows_;
    bool isAddress_;
    bool isPhone_;
};

// The editor of one multi-value field: a header with the title and an add button, one text field per row
// ("<label> <n>" and a remove button once there are two rows or more), and an optional footnote. It does not
// validate; the host reads what was typed through the group's joinedValue when it saves.
class MultiValueFieldEditor : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString title;
        QString label;
        QString hint;
        QString addLabel;
        QString iconLigature;
        QColor color;
        // Called after a row was added or removed, so that the host can redraw.
        std::function<void()> onChanged;
        // The input hints of the fields; without them, plain text (one line or several by maxLines).
        std::optional<Qt::InputMethodHints> keyboardType;
        int maxLines = 1;
        QString footnote;
    };

    MultiValueFieldEditor(MultiValueInputGroup* group, Options options, QWidget* parent = nullptr);

    MultiValueInputGroup* group() const { return group_; }

private:
    void rebuildRows();

    MultiValueInputGroup* group_;
    Options options_;
    QVBoxLayout* rows_ = nullptr;
};

} // namespace zv
