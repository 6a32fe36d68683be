#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <optional>

class QVariantAnimation;

namespace zv {

class VanuAvatar;

// A button of the rail that repaints when the pointer enters or leaves it (its look follows underMouse()).
class RailHoverButton : public QAbstractButton
{
    Q_OBJECT

public:
    using QAbstractButton::QAbstractButton;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// One entry of the rail: a 46 px rounded tile with a 22 px icon, filled with the primary colour when selected;
// a count badge at its top right, or else (while not selected) a small dot of the badge colour. Its tooltip is
// the label, with the count and the badge suffix in parentheses while there is a count.
class RailItemButton : public RailHoverButton
{
    Q_OBJECT

public:
    static constexpr int kTile = 46;

    RailItemButton(char16_t glyph, QWidget* parent = nullptr);

    QString label() const { return label_; }
    int badgeCount() const { return badge_; }
    std::optional<QColor> badgeColor() const { return badgeColor_; }
    bool isSelectedLook() const { return selected_; }
    // Whether the dot of the badge colour is drawn.
    bool showsDot() const { return badge_ <= 0 && badgeColor_ && !selected_; }

    void setLabel(const QString& label, const QString& badgeSuffix);
    void setBadge(int count, std::optional<QColor> color, const QString& badgeSuffix);
    void setSelectedLook(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshToolTip();

    char16_t glyph_;
    QString label_;
    QString badgeSuffix_;
    int badge_ = 0;
    std::optional<QColor> badgeColor_;
    bool selected_ = false;
    // 0 clear .. 1 filled; follows the selection over 200 ms.
    double fill_ = 0;
    QVariantAnimation* fillAnimation_ = nullptr;
};

// A space of the account: a 44 px tile with the first letter of its name ("S" without a name), a circle while
// not selected, a rounded square in the primary colour while selected; the unread count of its rooms on top.
class SpaceButton : public RailHoverButton
{
    Q_OBJECT

public:
    SpaceButton(const QString& spaceId, const QString& name, QWidget* parent = nullptr);

    QString spaceId() const { return spaceId_; }
    QString letter() const;
    int badgeCount() const { return badge_; }
    bool isSelectedLook() const { return selected_; }
    void setBadge(int count) { badge_ = count; update(); }
    void setSelectedLook(bool selected) { selected_ = selected; update(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString spaceId_;
    QString name_;
    int badge_ = 0;
    bool selected_ = false;
};

// The account's avatar at the top of the rail: a 38 px avatar in a 2 px ring (white while the profile is the
// active section, the primary colour at 60 % otherwise) with a green presence dot. A primary click is clicked();
// a right click emits secondaryClicked().
class RailAvatarButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit RailAvatarButton(QWidget* parent = nullptr);

    VanuAvatar* avatar() const { return avatar_; }
    void setRingActive(bool active) { ringActive_ = active; update(); }
    bool isRingActive() const { return ringActive_; }

    QSize sizeHint() const override;

signals:
    void secondaryClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    VanuAvatar* avatar_ = nullptr;
    QWidget* dot_ = nullptr;
    bool ringActive_ = false;
};

// A round or square glyph button of the rail that is not a section: the account chip and the "+" of spaces.
class RailGlyphButton : public RailHoverButton
{
    Q_OBJECT

public:
    enum class Shape { chip, plusCircle };

    RailGlyphButton(Shape shape, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape shape_;
};

} // namespace zv
