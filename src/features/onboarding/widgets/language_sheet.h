#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;

namespace zv::onboarding {

// One row of the language sheet.
class LanguageRow : public QAbstractButton
{
    Q_OBJECT

public:
    LanguageRow(const QString& code, const QString& text, QWidget* parent = nullptr);

    QString code() const { return code_; }
    // The row of the current language: bold green with a check-circle icon.
    void setCurrent(bool current);
    bool isCurrent() const { return current_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString code_;
    bool current_ = false;
};

// The language sheet: a modal sheet from the bottom of the screen, in the cards' dark blue-grey with rounded top
// corners, titled "Chọn ngôn ngữ / Select Language", with one row per language. A tap on a row hands its code to
// the caller and closes the sheet; a tap outside the sheet or Escape closes it.
class LanguageSheet : public QWidget
{
    Q_OBJECT

public:
    LanguageSheet(const QString& currentCode, std::function<void(const QString&)> onChoose, QWidget* host);

    const QList<LanguageRow*>& rows() const { return rows_; }
    QString titleText() const;
    void setCurrentCode(const QString& code);
    QRect panelGeometry() const;

    void dismiss();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Tab moves among the rows and stays inside the sheet while it is open.
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* panel_ = nullptr;
    QLabel* title_ = nullptr;
    QList<LanguageRow*> rows_;
    std::function<void(const QString&)> onChoose_;
    bool dismissed_ = false;
};

} // namespace zv::onboarding
