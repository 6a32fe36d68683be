#pragma once

#include <QAbstractButton>
#include <QColor>

namespace zv::onboarding {

// The footer's button: a blue "next" pill with a forward arrow on every slide but the last, a green "start"
// pill with a rocket on the last.
class MainButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit MainButton(QWidget* parent = nullptr);

    // `start`: the last slide's form.
    void setForm(bool start, const QString& label);
    bool isStart() const { return start_; }
    char16_t iconGlyph() const;
    QColor fillColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool start_ = false;
};

// The language chip of the top bar: the current language's flag label followed by a down arrow.
class LanguageChip : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LanguageChip(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A plain text button (the top bar's Skip).
class TextButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TextButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zv::onboarding
