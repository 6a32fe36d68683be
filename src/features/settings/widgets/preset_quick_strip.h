#pragma once

#include "core/theme/vanu_theme_preset.h"
#include "features/settings/widgets/appearance_view.h"

#include <QAbstractButton>
#include <QScrollArea>

namespace zv::settings {

// One card of the quick preset strip: a small chat drawn in the preset's own colours.
class PresetQuickCard : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kWidth = 105;
    static constexpr int kGap = 10;

    PresetQuickCard(const VanuThemePreset& preset, QWidget* parent = nullptr);

    const VanuThemePreset& preset() const { return preset_; }
    bool isSelectedPreset() const { return selected_; }
    void refresh(bool selected, const QColor& primary, const QColor& border, const AppTextScaler& scaler);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VanuThemePreset preset_;
    bool selected_ = false;
    QColor primary_;
    QColor border_;
    QFont nameFont_;
};

// The horizontal strip of every preset, in table order, 135 px high. When it first appears it scrolls so
// that the active preset's card sits in the middle (once; later changes do not scroll it).
class PresetQuickStrip : public QScrollArea
{
    Q_OBJECT

public:
    explicit PresetQuickStrip(QWidget* parent = nullptr);

    void refresh(const AppearanceView& view);
    const QList<PresetQuickCard*>& cards() const { return cards_; }
    int scrollOffset() const;

signals:
    void presetTapped(const zv::VanuThemePreset& preset);

protected:
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void revealSelected();

    QList<PresetQuickCard*> cards_;
    QString activeId_;
    bool revealScheduled_ = false;
};

} // namespace zv::settings
