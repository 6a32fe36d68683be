#pragma once

#include "shared/widgets/icon_glyphs.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace zv {

struct AppThemeData;

// The pieces the sign-in, registration, password-reset and QR pages are built from. Colours come from the
// widget's theme (WidgetTheme) each time they are painted, so a theme change repaints them right.

// Colours the theme data of a widget does not carry: the fixed status colours of the light and dark themes.
struct AccountColors {
    static QColor error(const AppThemeData& theme);
    static QColor errorContainer(const AppThemeData& theme);
    static QColor onErrorContainer(const AppThemeData& theme);
    static QColor success(const AppThemeData& theme);
    static QColor warning(const AppThemeData& theme);
};

// A label whose font and colour follow the theme: `role` picks the colour (text, muted, primary, error).
class ThemedLabel : public QLabel
{
    Q_OBJECT

public:
    enum class Role { text, muted, primary, error, onPrimary };

    ThemedLabel(const QString& text, int weight, double size, Role role = Role::text, QWidget* parent = nullptr);

    void setRole(Role role);
    Role role() const { return role_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    Role role_;
    bool restyling_ = false;
};

// A line edit with a caption, a leading icon, optional trailing controls and a validation message under it.
class FormField : public QWidget
{
    Q_OBJECT

public:
    // Returns the message to show, or an empty text when the value is fine.
    using Validator = std::function<QString(const QString&)>;

    FormField(const QString& label, const QString& hint, char16_t leadingGlyph, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QString text() const;
    void setText(const QString& text);
    void setLabel(const QString& label);
    void setHint(const QString& hint);
    void setMasked(bool masked);

    // A control at the end of the input (a button or a progress ring); the field takes ownership.
    void addTrailing(QWidget* widget);

    void setValidator(Validator validator) { validator_ = std::move(validator); }
    // Runs the validator and shows or hides its message; true when the value passes.
    bool validate();
    QString errorText() const;

signals:
    void submitted();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeTrailing();
    void restyle();

    char16_t glyph_;
    ThemedLabel* label_;
    QLineEdit* edit_;
    QWidget* trailing_;
    ThemedLabel* error_;
    Validator validator_;
};

// A rounded card with an icon and a wrapped message: a status line (an error, a found server, a decision).
class MessageCard : public QFrame
{
    Q_OBJECT

public:
    enum class Tone { neutral, error, success, primary };

    MessageCard(char16_t glyph, const QString& text, Tone tone = Tone::neutral, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setTone(Tone tone);
    Tone tone() const { return tone_; }
    // A second line under the message, 8 px below it; hidden when empty.
    void setDetail(const QString& detail);
    QString detail() const;
    void setGlyph(std::optional<char16_t> glyph);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    std::optional<char16_t> glyph_;
    Tone tone_;
    QLabel* icon_;
    QLabel* text_;
    QLabel* detail_;
};

// A page body: a vertical scroll area whose column is centred and at most `maxWidth` wide, with `padding` on
// every side. Items go into column().
class CenteredColumn : public QWidget
{
    Q_OBJECT

public:
    CenteredColumn(int maxWidth, int padding, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return column_; }
    QScrollArea* scrollArea() const { return scroll_; }

private:
    QScrollArea* scroll_;
    QVBoxLayout* column_;
};

// A flat top bar: a back button, a centred title and optional actions on the right.
class AccountTopBar : public QWidget
{
    Q_OBJECT

public:
    explicit AccountTopBar(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    QAbstractButton* backButton() const { return back_; }
    void addAction(QAbstractButton* button);

signals:
    void backRequested();

private:
    QAbstractButton* back_;
    ThemedLabel* title_;
    QWidget* actions_;
};

// Lays `screen` out as an account page: `topBar` above a scrolling column at most `maxWidth` wide, returned.
CenteredColumn* addAccountPage(QWidget* screen, AccountTopBar* topBar, int maxWidth);

// A rounded square (or a circle) tinted with a colour at low opacity, with one glyph in that colour in its
// middle: the mark at the top of the reset and QR pages. The colour is the theme's primary unless one is given.
class IconTile : public QWidget
{
    Q_OBJECT

public:
    IconTile(char16_t glyph, int size, int glyphSize, double radius, QWidget* parent = nullptr,
        std::optional<QColor> color = std::nullopt, double tint = 0.10);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t glyph_;
    int glyphSize_;
    double radius_;
    std::optional<QColor> color_;
    double tint_;
};

} // namespace zv
