#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace zv {

// A language the sheet offers: its code and the name shown.
struct LanguageChoiceRow
{
    QString code;
    QString name;
};

// How a language sheet is drawn. Colours left unset follow the theme: the surface for the panel, the primary
// text for the rows, the primary colour for the current one.
struct LanguageSheetLook
{
    QString title;                     // above the rows; none when empty
    std::optional<QColor> panel;       // the sheet's fill
    std::optional<QColor> outline;     // a hairline around the panel; none when unset
    std::optional<QColor> text;        // the rows' and the title's text
    std::optional<QColor> current;     // the current row's text and mark
    std::optional<QColor> hover;       // the fill of a row under the pointer or focus
    QColor barrier = QColor(0, 0, 0, 110); // the dimmed page around the sheet
    char16_t currentGlyph = 0xe5ca;    // check
    int glyphSize = 24;
    int glyphBox = 32;
    int rowHeight = 56;
    double rowFontSize = 16;
    int rowInset = 24;                 // left and right padding of a row's text
    int hoverRadius = 0;               // 0: the row's whole width; else a rounded, inset fill
    int radius = 20;                   // of the panel's top corners
    int maxWidth = 640;
    QMargins margins = {0, 16, 0, 24}; // inside the panel
    int rowSpacing = 0;
    bool handle = false;               // a grab handle at the top of the panel
};

// One row of the language sheet: the current language is bold in the current colour with a mark at the end.
class LanguageSheetRow : public QAbstractButton
{
    Q_OBJECT

public:
    LanguageSheetRow(const QString& code, const QString& name, const LanguageSheetLook& look,
                     QWidget* parent = nullptr);

    QString code() const { return code_; }
    void setCurrent(bool current);
    bool isCurrent() const { return current_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString code_;
    const LanguageSheetLook& look_;
    bool current_ = false;
};

// The language picker: a modal sheet from the bottom of the page with rounded top corners and one row per
// language. A tap on a row closes the sheet and hands its code to the caller; a tap outside the sheet or Escape
// closes it. Tab moves among the rows and stays inside the sheet while it is open.
class LanguageSheet : public QWidget
{
    Q_OBJECT

public:
    LanguageSheet(const QList<LanguageChoiceRow>& languages, const QString& currentCode,
                  std::function<void(const QString&)> onChoose, QWidget* page, LanguageSheetLook look = {});

    // The application's languages, each under its own name.
    static QList<LanguageChoiceRow> nativeLanguages();

    const QList<LanguageSheetRow*>& rows() const { return rows_; }
    QWidget* panel() const { return panel_; }
    QRect panelGeometry() const;
    QString titleText() const;
    void setCurrentCode(const QString& code);

    void dismiss();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();

    const LanguageSheetLook look_;
    QWidget* panel_ = nullptr;
    QLabel* title_ = nullptr;
    QList<LanguageSheetRow*> rows_;
    std::function<void(const QString&)> onChoose_;
    bool dismissed_ = false;
};

} // namespace zv
