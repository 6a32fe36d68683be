#pragma once

#include "shared/widgets/toggle_switch.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace zv::settings {

using zv::ToggleSwitch;

// The bar at the top of a settings page: a back arrow (when the page can go back), the title and an
// optional trailing widget, on the app bar colours of the theme.
class PageAppBar : public QWidget
{
    Q_OBJECT

public:
    explicit PageAppBar(QWidget* parent = nullptr);

    void setTitle(const QString& title, const QFont& font);
    void setColors(const QColor& background, const QColor& foreground);
    void setBackground(const QBrush& background);
    void setBackVisible(bool visible);
    void setTrailing(QWidget* widget);

    QToolButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return title_; }

signals:
    void backClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBrush background_;
    QColor foreground_;
    QToolButton* back_;
    QLabel* title_;
    QWidget* trailing_ = nullptr;
};

// A card: the surface colour on a rounded shape with a 1 px border.
class SettingsCard : public QFrame
{
    Q_OBJECT

public:
    explicit SettingsCard(QWidget* parent = nullptr, double radius = 16);

    void setColors(const QColor& surface, const QColor& border, double borderWidth = 1.0);

protected:
    void paintEvent(QPaintEvent* event) override;

    QColor surface_;
    QColor border_;
    double borderWidth_ = 1.0;
    double radius_;
};

// A card of list rows separated by 1 px dividers, drawn inset by 1 px inside the card's border.
class SettingsTileGroup : public SettingsCard
{
    Q_OBJECT

public:
    explicit SettingsTileGroup(QWidget* parent = nullptr);

    void addRow(QWidget* row);
    void setColors(const QColor& surface, const QColor& border);

private:
    QVBoxLayout* rows_;
    QList<QFrame*> dividers_;
};

// A section title: an icon, an 8 px gap and the title in bold.
class SectionHeader : public QWidget
{
    Q_OBJECT

public:
    SectionHeader(char16_t glyph, const QString& title, QWidget* parent = nullptr);

    void refresh(const QColor& iconColor, const QColor& textColor, const QFont& font);
    QString title() const { return title_->text(); }

private:
    QLabel* icon_;
    QLabel* title_;
};

// One tappable row of a tile group: a leading icon, a title over a subtitle, and a trailing mark (a radio
// button, a check circle, or a widget such as a switch).
class ChoiceRow : public QWidget
{
    Q_OBJECT

public:
    enum class Trailing { none, radio, checkCircle };

    ChoiceRow(char16_t glyph, const QString& title, const QString& subtitle, Trailing trailing,
              QWidget* parent = nullptr);

    void setTrailingWidget(QWidget* widget);
    void refresh(bool selected, const QColor& primary, const QColor& text, const QColor& secondary,
                 const QFont& titleFont, const QFont& subtitleFont, bool emphasiseTitle = false);

    bool isSelected() const { return selected_; }
    QString title() const { return title_->text(); }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t glyph_;
    Trailing trailing_;
    bool selected_ = false;
    QColor primary_;
    QColor secondary_;
    QLabel* icon_ = nullptr;
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* mark_;
};

// Paints a rounded shadow under a card, softer for a plain shadow, coloured for a glow.
void paintSoftShadow(QPainter& painter, const QRectF& card, double radius, const QColor& color, int spread);

} // namespace zv::settings
