#pragma once

#include "shared/widgets/icon_glyphs.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zv {

// Marks of the security screens that the shared glyph list does not name (Material icon code points).
namespace security_glyph {
inline constexpr char16_t warning = 0xe002;
inline constexpr char16_t contentCopy = 0xe14d;
inline constexpr char16_t share = 0xe80d;
inline constexpr char16_t lockOpen = 0xe898;
inline constexpr char16_t enhancedEncryption = 0xe63f;
inline constexpr char16_t phonelinkLock = 0xe0dc;
inline constexpr char16_t restartAlt = 0xf053;
inline constexpr char16_t smartphone = 0xe32c;
inline constexpr char16_t security = 0xe32a;
inline constexpr char16_t adminPanel = 0xef3d;
inline constexpr char16_t cloud = 0xe2bd;
inline constexpr char16_t editNote = 0xe745;
inline constexpr char16_t cancel = 0xe5c9;
inline constexpr char16_t tipsAndUpdates = 0xe79a;
inline constexpr char16_t devicesOther = 0xe337;
} // namespace security_glyph

// How a button of the security screens and dialogs looks.
enum class SecurityButtonKind { primary, outlined, text, danger, dangerText };

// A push button in one of the kinds above, with an optional leading mark; restyled on theme changes.
class SecurityButton : public QPushButton
{
    Q_OBJECT

public:
    SecurityButton(const QString& label, SecurityButtonKind kind, std::optional<char16_t> glyph = std::nullopt,
        QWidget* parent = nullptr);

    void setGlyph(std::optional<char16_t> glyph);
    // The label as written: an ampersand is shown as it is, never as a shortcut mark.
    void setLabel(const QString& label);
    QString label() const;
    // Draws a text button's label and mark in this colour instead of its kind's (none: the kind's).
    void setAccent(std::optional<QColor> accent);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    SecurityButtonKind kind_;
    std::optional<char16_t> glyph_;
    std::optional<QColor> accent_;
};

struct AppThemeData;

// A bordered card that opens something when clicked: rounded, outlined in the primary colour under the pointer,
// with a forward arrow at its end. Subclasses paint what it holds.
class ForwardCard : public QAbstractButton
{
    Q_OBJECT

protected:
    explicit ForwardCard(QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    // Paints the card's content between its left edge and the arrow.
    virtual void paintContent(QPainter& painter, const AppThemeData& theme) = 0;
    // The outline when the pointer is not over the card.
    virtual QColor restingEdge(const AppThemeData& theme) const;
};

// A rounded box tinted with one colour: a mark, an optional bold title and a wrapped text.
class TintedBox : public QFrame
{
    Q_OBJECT

public:
    enum class Tone { error, warning, info, success };

    TintedBox(Tone tone, std::optional<char16_t> glyph, const QString& title, const QString& text,
        QWidget* parent = nullptr);

    QLabel* textLabel() const { return text_; }
    QVBoxLayout* content() const { return content_; }
    QColor colour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    Tone tone_;
    QLabel* mark_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QVBoxLayout* content_ = nullptr;
};

// The modal dialog of the security screens: a title with a mark, a body, and a row of buttons that each close
// it with their own answer. A dismissible dialog also closes on Escape, with no answer; the others only close
// through their buttons.
class SecurityDialog : public QDialog
{
    Q_OBJECT

public:
    // The width of the dialog's text; wrapped text takes the height it needs at this width.
    static constexpr int kTextWidth = 440;

    SecurityDialog(const QString& title, std::optional<char16_t> glyph, bool dismissible, QWidget* parent);

    QVBoxLayout* body() const { return body_; }
    QLabel* addText(const QString& text);
    // Adds a tinted box whose text wraps at the dialog's width.
    TintedBox* addBox(TintedBox* box);
    // Adds a button to the row (in order) that closes the dialog with `answer`.
    SecurityButton* addButton(const QString& label, int answer, SecurityButtonKind kind,
        std::optional<char16_t> glyph = std::nullopt);
    // Closes the dialog with `answer`.
    void answer(int answer);

    std::optional<int> chosen() const { return chosen_; }
    QLabel* titleLabel() const { return title_; }
    QHBoxLayout* buttonRow() const { return buttons_; }

    // Opens the dialog (it deletes itself afterwards) and waits for its answer; none when it was dismissed or
    // went away unanswered.
    static QCoro::Task<std::optional<int>> ask(SecurityDialog* dialog);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    QLabel* title_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    std::optional<int> chosen_;
    bool dismissible_ = false;
};

class FormField;
class GlyphButton;

// A hidden text field with an eye button at its end that shows and hides the text, and an error line under it.
class SecretField : public QWidget
{
    Q_OBJECT

public:
    SecretField(const QString& label, const QString& hint, char16_t leadingGlyph, QWidget* parent = nullptr);

    FormField* field() const { return field_; }
    GlyphButton* eyeButton() const { return eye_; }
    QString text() const;
    void setText(const QString& text);
    bool isHidden() const { return hidden_; }
    void toggleHidden();
    // Shows `error` under the field; an empty text hides the line.
    void setError(const QString& error);
    QString error() const;

signals:
    void submitted();
    void edited();

private:
    FormField* field_ = nullptr;
    GlyphButton* eye_ = nullptr;
    QString error_;
    bool hidden_ = true;
};

// A snack bar over the page, on the given background colour or the theme's.
void showSecuritySnack(QWidget* page, const QString& text, std::optional<QColor> background = std::nullopt,
    int durationMs = 4000);

// The recovery key as the screens show it: selectable plain text, centred, monospaced and wide-spaced.
QLabel* recoveryKeyLabel(QWidget* parent);

// A wrapped label drawn as plain text.
QLabel* plainLabel(const QString& text, int weight, double size, QWidget* parent);

} // namespace zv
