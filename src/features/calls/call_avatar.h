#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace zv {

class VanuAvatar;

// What a call avatar shows without a picture: a disc in the theme's primary colour holding the initial.
class CallInitialDisc : public QWidget
{
public:
    CallInitialDisc(QString initial, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString initial_;
};

// The avatar of the other party on the outgoing and incoming call screens: the shared avatar at 132 px (without
// a picture, a disc in the theme's primary colour holding callAvatarInitial of the name) in a 140 px circle
// that carries a ring.
// - outgoing: while ringing, a blue ring pulsing with a glow (value 0.8 to 1.2 and back, 2 s each way); else a
//   steady green ring without glow.
// - incoming: a green ring with a glow, the whole circle scaled 1.0 to 1.15 and back every 2 s.
class CallAvatar : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { callee, caller };

    CallAvatar(Kind kind, const std::optional<QString>& avatarUrl, const QString& name, QWidget* parent = nullptr);

    // The callee's ringing flag: starts or stops the pulse.
    void setRinging(bool ringing);
    bool isRinging() const { return ringing_; }
    bool isAnimating() const;
    // The fallback disc's text.
    QString initial() const { return initial_; }
    VanuAvatar* avatar() const { return avatar_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    QString initial_;
    bool ringing_ = false;
    VanuAvatar* avatar_;
    QVariantAnimation* animation_;
};

} // namespace zv
