#pragma once

#include "features/settings/widgets/appearance_view.h"
#include "features/settings/widgets/settings_components.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSlider>

namespace zv::settings {

// The label of a text-size factor: ≤ 0.95 "Nhỏ (90%)", ≤ 1.05 "Vừa (100%)", ≤ 1.15 "Lớn (110%)", else
// "Rất lớn (120%)".
QString textSizeLabel(double scale);

// The card that leads to the theme store: a palette tile, "Chọn phong cách của bạn", the applied preset's
// name and a chevron, on a soft blue-to-violet gradient.
class ThemeGalleryCard : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ThemeGalleryCard(QWidget* parent = nullptr);

    void refresh(const AppearanceView& view);
    QString appliedText() const { return applied_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppearanceView view_;
    QString applied_;
};

// The text size card: the current step's label, a slider over the four steps (0.9, 1.0, 1.1, 1.2) between a
// small and a large "A", and the four step labels.
class TextSizeCard : public SettingsCard
{
    Q_OBJECT

public:
    static const QList<double>& steps();

    explicit TextSizeCard(QWidget* parent = nullptr);

    void refresh(const AppearanceView& view);
    QSlider* slider() const { return slider_; }
    QString currentLabel() const { return current_->text(); }

signals:
    void scaleChosen(double scale);

private:
    QLabel* title_;
    QLabel* current_;
    QLabel* smallA_;
    QLabel* largeA_;
    QSlider* slider_;
    QList<QLabel*> stepLabels_;
    bool refreshing_ = false;
};

// One accent chip: a circle of the colour (with a check when selected) and the accent's name, on a pill.
class AccentChip : public QAbstractButton
{
    Q_OBJECT

public:
    AccentChip(int index, QWidget* parent = nullptr);

    int index() const { return index_; }
    bool isSelectedAccent() const { return selected_; }
    void refresh(bool selected, const QColor& border, const QColor& text, const QFont& font);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int index_;
    bool selected_ = false;
    QColor border_;
    QColor text_;
    QFont font_;
};

// The accent colour card: one chip per accent, wrapped into lines 14 px apart.
class AccentColorCard : public SettingsCard
{
    Q_OBJECT

public:
    explicit AccentColorCard(QWidget* parent = nullptr);

    void refresh(const AppearanceView& view);
    const QList<AccentChip*>& chips() const { return chips_; }

signals:
    void accentChosen(int index);

private:
    QList<AccentChip*> chips_;
};

// One bubble corner option: a sample bubble of the radius and its label.
class BubbleCornerOption : public QAbstractButton
{
    Q_OBJECT

public:
    BubbleCornerOption(const QString& label, double radius, QWidget* parent = nullptr);

    double radius() const { return radius_; }
    bool isSelectedOption() const { return selected_; }
    void refresh(bool selected, const QColor& primary, const QColor& border, const QColor& text, const QFont& font);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    bool selected_ = false;
    QColor primary_;
    QColor border_;
    QColor text_;
    QFont font_;
};

// The three bubble corner options side by side: classic (8 px), standard (16 px) and pill (22 px).
class BubbleCornerCard : public SettingsCard
{
    Q_OBJECT

public:
    explicit BubbleCornerCard(QWidget* parent = nullptr);

    void refresh(const AppearanceView& view);
    const QList<BubbleCornerOption*>& options() const { return options_; }

signals:
    void radiusChosen(double radius);

private:
    QList<BubbleCornerOption*> options_;
};

} // namespace zv::settings
