#pragma once

#include <QAbstractButton>
#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace zv {

// A filled pill-shaped button with a leading icon font ligature and a label; while busy a turning ring takes
// the icon's place. Faded draws the fill at 85 % of the accent colour without disabling the button. With
// `floating` it carries a soft shadow (the extended floating action button).
class PillButton : public QAbstractButton
{
    Q_OBJECT

public:
    PillButton(const QString& glyph, const QString& label, int height, bool floating, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setBusy(bool busy);
    void setFaded(bool faded);
    bool isBusy() const { return busy_; }
    bool isFaded() const { return faded_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QString glyph_;
    int height_;
    bool floating_;
    bool busy_ = false;
    bool faded_ = false;
    int spinTimer_ = 0;
    int angle_ = 0;
};

// A chip of a choice: an icon ligature and a label in a rounded outline; checked draws it on an accent tint.
// `checkedColor` colours the checked state (the accent when absent).
class ChoiceChip : public QAbstractButton
{
    Q_OBJECT

public:
    ChoiceChip(const QString& glyph, const QString& label, QWidget* parent = nullptr,
               std::optional<QColor> checkedColor = std::nullopt);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString glyph_;
    std::optional<QColor> checkedColor_;
};

// The group picture: a circle showing the picked image cropped to fill, or an add-photo icon on an accent tint.
class GroupAvatarButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit GroupAvatarButton(int size, QWidget* parent = nullptr);

    // Empty bytes show the icon again.
    void setImageBytes(const QByteArray& bytes);
    bool showsImage() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

// The small red round button with a cross on the picture's corner.
class RemoveBadgeButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit RemoveBadgeButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zv
