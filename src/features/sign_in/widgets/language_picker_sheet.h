#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

namespace zv::sign_in {

// One row of the language picker: the current language is bold in the primary colour with a check mark, the
// others regular in the primary text colour.
class LanguagePickerRow : public QAbstractButton
{
    Q_OBJECT

public:
    LanguagePickerRow(const QString& code, const QString& name, QWidget* parent = nullptr);
    QString code() const { return code_; }
    void setCurrent(bool current);
    bool isCurrent() const { return current_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString code_;
    bool current_ = false;
};

// The language picker: a sheet from the bottom of the page in the surface colour with 20 px rounded top
// corners and one row per language. A tap on a row hands its code to the caller and closes the sheet; a tap
// outside it or Escape closes it.
class LanguagePickerSheet : public QWidget
{
    Q_OBJECT

public:
    LanguagePickerSheet(const QString& currentCode, std::function<void(const QString&)> onChoose, QWidget* page);

    const QList<LanguagePickerRow*>& rows() const { return rows_; }
    QWidget* panel() const { return panel_; }
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();

    QWidget* panel_ = nullptr;
    QList<LanguagePickerRow*> rows_;
    std::function<void(const QString&)> onChoose_;
};

} // namespace zv::sign_in
