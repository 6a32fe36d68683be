#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;

namespace zv {

class DraggableSheet;

// The views of the room's AI tools. Dialogs are modal over the screen; sheets come up from its bottom. Every
// text the AI or another user wrote is shown as plain text or as Markdown without HTML.
namespace roomaiview {

// A label that shows `text` as plain text (never Qt's rich-text guess), wrapped, in `font` and `color`.
QLabel* plainLabel(const QString& text, QWidget* parent, const QFont& font, const QColor& color, bool wrap = true);
// The dialog's closing row at its column's end: a quiet button that rejects it and a filled one that accepts it,
// on the right.
std::pair<QPushButton*, QPushButton*> cancelConfirmRow(QDialog* box, const QString& cancelText,
    const QString& cancelName, const QString& confirmText, const QString& confirmName);
// A small title row: a glyph in `color` (the primary colour without one) and a bold title.
QWidget* titleRow(QWidget* parent, char16_t glyph, const QString& title, const QString& objectName,
                  std::optional<QColor> color = std::nullopt);
// An icon button with a tooltip.
QAbstractButton* iconButton(QWidget* parent, char16_t glyph, const QString& toolTip, const QString& objectName);
// A dialog over `context` with a column layout and the usual margins; deleted when closed.
QDialog* dialog(QWidget* context, const QString& objectName, int width = 440);
// Opens `dialog` and waits until it is closed; its result (QDialog::Rejected when it was deleted meanwhile).
QCoro::Task<int> run(QDialog* dialog);

} // namespace roomaiview

// The room tools sheet: a heading and six rows, each with a title and a subtitle. A tap closes the sheet, then
// hands the row's index (0-5) over.
class AiToolsSheet : public QWidget
{
    Q_OBJECT

public:
    static AiToolsSheet* show(QWidget* page, std::function<void(int row)> onRow);
    AiToolsSheet(DraggableSheet* sheet, std::function<void(int)> onRow);
    DraggableSheet* sheet() const { return sheet_; }

private:
    DraggableSheet* sheet_;
};

// The reply suggestions sheet of the tools: a light-bulb heading and one row per suggestion; a tap closes the
// sheet, then hands the suggestion over.
class AiSuggestionsSheet : public QWidget
{
    Q_OBJECT

public:
    static AiSuggestionsSheet* show(QWidget* page, const QStringList& suggestions,
                                    std::function<void(const QString&)> onPick);
    AiSuggestionsSheet(DraggableSheet* sheet, const QStringList& suggestions,
                       std::function<void(const QString&)> onPick);

private:
    DraggableSheet* sheet_;
};

// The waiting dialog of a request: a spinner, the waiting text and "Huỷ". A tap outside and Escape do not
// close it; "Huỷ" runs the cancel action and closes it.
class AiLoadingDialog : public QDialog
{
    Q_OBJECT

public:
    AiLoadingDialog(QWidget* context, const QString& text, std::function<void()> onCancel);
    QPushButton* cancelButton() const { return cancel_; }

public slots:
    void reject() override {}

private:
    QPushButton* cancel_ = nullptr;
};

// The set-up dialog: true when the user chose "Cấu hình AI ngay".
QCoro::Task<bool> showAiSetupDialog(QWidget* context);

// The free question dialog; the trimmed question, or none when it was closed.
QCoro::Task<std::optional<QString>> askAiQuestion(QWidget* context);

// The language picker; the chosen language's name, or none when it was closed.
QCoro::Task<std::optional<QString>> pickAiLanguage(QWidget* context, const QString& title);

// The answer dialog: bold title, the answer as Markdown (no HTML), a copy button, "Chèn vào ô chat" when
// `onSendToChat` is given (closes, then runs it) and "Đóng". `onCopied` shows the copy confirmation.
QDialog* showAiResultDialog(QWidget* context, const QString& answer, const QString& title,
                            std::function<void()> onSendToChat, std::function<void(const QString&)> onCopied);

// The translation dialog of a message: the original and the translation, a copy button and "Đóng".
QDialog* showAiTranslationDialog(QWidget* context, const QString& body, const QString& translation,
                                 const QString& languageName, std::function<void(const QString&)> onCopied);

} // namespace zv
