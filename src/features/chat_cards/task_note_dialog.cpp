#include "features/chat_cards/task_note_dialog.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Stays open while its note is on the way: Esc or the window's close button would otherwise drop the outcome, and
// a refused note would be lost without a word.
class NoteDialog : public QDialog
{
public:
    using QDialog::QDialog;
    bool sending = false;

    void reject() override
    {
        if (!sending)
            QDialog::reject();
    }
};

struct NoteDialogParts
{
    QPointer<NoteDialog> dialog;
    QPointer<QPushButton> save;
    QPointer<QPushButton> cancel;
    QPointer<QLabel> error;
};

QCoro::Task<void> saveNote(NoteDialogParts parts, std::function<QCoro::Task<void>(QString)> save,
    std::function<void()> onSaved, QString note)
{
    std::optional<QString> failure;
    try {
        if (save)
            co_await save(note);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!parts.dialog)
        co_return;
    parts.dialog->sending = false;
    if (!failure) {
        parts.dialog->accept();
        if (onSaved)
            onSaved();
        co_return;
    }
    parts.error->setText(u"Không thể lưu ghi chú: "_s + *failure);
    parts.error->show();
    parts.save->setEnabled(true);
    parts.save->setText(u"Lưu ghi chú"_s);
    parts.cancel->setEnabled(true);
}

} // namespace

QDialog* openTaskNoteDialog(QWidget* parent, const QWidget* themeSource, const QString& hint,
    std::function<QCoro::Task<void>(QString)> save, std::function<void()> onSaved)
{
    const AppThemeData theme = WidgetTheme::of(themeSource ? themeSource : parent);
    const QColor primary = AppColors::primaryOf(theme);
    auto* dialog = new NoteDialog(parent);
    dialog->setObjectName(u"task_note_dialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"Ghi chú tiến độ"_s);
    dialog->setMinimumWidth(380);
    dialog->setStyleSheet(
        u"QDialog { background: %1; } QLabel { color: %2; } QPlainTextEdit { background: %3; color: %2;"
        u" border: 1px solid %4; border-radius: 8px; padding: 4px; }"
        u" QPushButton#task_note_cancel { color: %2; background: transparent; border: none; padding: 8px 14px; }"
        u" QPushButton#task_note_save { color: white; background: %5; border: none; border-radius: 8px;"
        u" padding: 8px 16px; font-weight: 600; } QPushButton#task_note_save:disabled { background: %6; }"_s
            .arg(AppColors::surface(theme).name(), AppColors::textPrimary(theme).name(),
                AppColors::background(theme).name(), AppColors::border(theme).name(), primary.name(),
                AppColors::textSecondary(theme).name()));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(dialog);
    icon->setPixmap(glyphIcon(u"edit_note"_s, primary, 22).pixmap(22, 22));
    titleRow->addWidget(icon);
    auto* title = new QLabel(u"Ghi chú tiến độ"_s, dialog);
    title->setFont(WidgetTheme::font(700, 16));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto* field = new QPlainTextEdit(dialog);
    field->setObjectName(u"task_note_field"_s);
    field->setPlaceholderText(hint);
    field->setFixedHeight(3 * QFontMetrics(field->font()).lineSpacing() + 20);
    column->addWidget(field);
    auto* error = new QLabel(dialog);
    error->setObjectName(u"task_note_error"_s);
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setStyleSheet(u"color: #EF4444;"_s);
    error->hide();
    column->addWidget(error);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(u"Hủy"_s, dialog);
    cancel->setObjectName(u"task_note_cancel"_s);
    auto* saveButton = new QPushButton(u"Lưu ghi chú"_s, dialog);
    saveButton->setObjectName(u"task_note_save"_s);
    row->addWidget(cancel);
    row->addWidget(saveButton);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(saveButton, &QPushButton::clicked, dialog,
        [dialog, field, saveButton, cancel, error, save = std::move(save), onSaved = std::move(onSaved)] {
            const QString text = field->toPlainText().trimmed();
            if (text.isEmpty() || !saveButton->isEnabled())
                return;
            // The dialog stays until the note is sent, so that a failed note is neither lost nor silent.
            dialog->sending = true;
            saveButton->setEnabled(false);
            cancel->setEnabled(false);
            saveButton->setText(u"…"_s);
            error->hide();
            saveNote({dialog, saveButton, cancel, error}, save, onSaved, text);
        });
    dialog->show();
    field->setFocus();
    return dialog;
}

} // namespace zv
