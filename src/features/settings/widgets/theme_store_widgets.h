#pragma once

#include "core/theme/app_text_scaler.h"
#include "core/theme/vanu_theme_preset.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QVariantAnimation>
#include <QWidget>

namespace zv::settings {

// One preset of the theme store: a small chat in the preset's own colours. The active card has a 3 px border
// and a glow in the preset's primary; the change between the two looks animates over 300 ms.
class ThemeStoreCard : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kWidth = 140;
    static constexpr int kHeight = 200;
    static constexpr int kGap = 12;

    ThemeStoreCard(const VanuThemePreset& preset, QWidget* parent = nullptr);

    const VanuThemePreset& preset() const { return preset_; }
    bool isActivePreset() const { return active_; }
    void refresh(bool active, const AppTextScaler& scaler);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VanuThemePreset preset_;
    bool active_ = false;
    bool initialised_ = false;
    double activeness_ = 0; // 0 plain, 1 active
    QVariantAnimation animation_;
    QFont nameFont_;
};

// The store's apply button: a pill with a check-circle and the apply text; translucent white on a light
// preset's app bar, the preset's gradient on a dark one.
class ApplyThemeButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ApplyThemeButton(QWidget* parent = nullptr);

    void refresh(const VanuThemePreset& preset, const QString& text, const QFont& font);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VanuThemePreset preset_;
    QFont font_;
};

// The band under the store's app bar: the active preset's emoji on its gradient, the header title and the
// applied notice with the preset's name.
class ThemeStoreHeader : public QWidget
{
    Q_OBJECT

public:
    explicit ThemeStoreHeader(QWidget* parent = nullptr);

    void refresh(const VanuThemePreset& preset, const QString& title, const QString& appliedNotice,
                 const QColor& textColor, const QColor& mutedColor, const AppTextScaler& scaler);
    QString appliedLine() const { return notice_ + QStringLiteral(": ") + preset_.nameVi; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VanuThemePreset preset_;
    QString title_;
    QString notice_;
    QColor text_;
    QColor muted_;
    AppTextScaler scaler_;
};

// The success dialog of the store, over the page: a tap outside closes only the dialog; "Hoàn tất" closes
// it and then leaves the store.
class ApplySuccessDialog : public QWidget
{
    Q_OBJECT

public:
    ApplySuccessDialog(const VanuThemePreset& preset, const QString& appliedNotice, const AppTextScaler& scaler,
                       QWidget* host);

    QPushButton* doneButton() const { return done_; }
    const VanuThemePreset& preset() const { return preset_; }

signals:
    void done();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF cardRect() const;

    VanuThemePreset preset_;
    QString notice_;
    AppTextScaler scaler_;
    QPushButton* done_;
};

} // namespace zv::settings
