#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;

namespace zv {

// The fixed colours of the ways to reach a person; the same in both themes, so a number's "Gọi" badge looks
// alike wherever it is shown.
struct ContactActionColors
{
    static QColor phone() { return QColor(0x16, 0xA3, 0x4A); }
    static QColor email() { return QColor(0x0D, 0x94, 0x88); }
    static QColor address() { return QColor(0xEA, 0x58, 0x0C); }
    static QColor quenta() { return QColor(0x00, 0x68, 0xFF); }
    static QColor whatsApp() { return QColor(0x1D, 0xA8, 0x51); }
    static QColor sms() { return QColor(0x25, 0x63, 0xEB); }
};

// What a row's buttons start outside the app. Each takes the trimmed value; the result of a launch is not
// shown (a system without a handler for "tel:" simply opens nothing).
enum class ContactLaunch { directCall, quenta, whatsApp, sms, email, mapSearch };
void launchContactValue(ContactLaunch launch, const QString& value);

// Puts the trimmed value on the clipboard as plain text and confirms with `confirmationPrefix` followed by
// the value in a snack bar of 2 s over the page of `context`, replacing the one shown; an empty value does
// nothing at all.
void copyContactValue(QWidget* context, const QString& value, const QString& confirmationPrefix);

// A small round action: a glyph of the icon font in `color` on a circle of the same colour at 12 % opacity.
class ContactActionIconButton : public QAbstractButton
{
    Q_OBJECT

public:
    ContactActionIconButton(const QString& ligature, const QString& toolTip, const QColor& color, int size,
                            int iconSize, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString ligature_;
    QColor color_;
    int size_;
    int iconSize_;
};

// A pill 26 px high: an optional small glyph and a short bold text in `color`, on that colour at 13 %.
class ContactBadgeButton : public QAbstractButton
{
    Q_OBJECT

public:
    ContactBadgeButton(const QString& text, const std::optional<QString>& ligature, const QString& toolTip,
                       const QColor& color, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> ligature_;
    QColor color_;
};

// One phone number with its ways to reach it: call, Quenta, WhatsApp, SMS, copy. From 365 px wide the call
// and WhatsApp actions are labelled badges; narrower, the call is a round button and WhatsApp a "WA" badge.
class ContactPhoneItemWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideWidth = 365;

    explicit ContactPhoneItemWidget(const QString& value, const QString& label = {}, QWidget* parent = nullptr);

    QString value() const { return value_; }
    bool isWide() const { return wide_; }

    // The narrow layout's: a row given less than the wide layout needs switches to the narrow one instead of
    // holding its parent wider.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyWidth(int width);

    QString value_;
    bool wide_ = false;
    QLabel* number_ = nullptr;
    QWidget* callBadge_ = nullptr;
    QWidget* callButton_ = nullptr;
    QWidget* whatsAppBadge_ = nullptr;
    QWidget* whatsAppShort_ = nullptr;
};

// An e-mail address or a postal address with its two actions (send or map search, copy); the buttons stack
// when the row is too narrow to hold them side by side.
class ContactValueItemWidget : public QWidget
{
    Q_OBJECT

public:
    QString value() const { return value_; }

protected:
    struct Kind
    {
        QString tileLigature;
        QColor tileColor;
        QString actionLigature;
        QString actionToolTip;
        ContactLaunch launch;
        QString copyToolTip;
        QString copyConfirmation;
        bool alignTileTop;
    };
    ContactValueItemWidget(const Kind& kind, const QString& value, const QString& label, QWidget* parent);

    void resizeEvent(QResizeEvent* event) override;

private:
    QString value_;
    QBoxLayout* buttons_ = nullptr;
};

class ContactEmailItemWidget : public ContactValueItemWidget
{
    Q_OBJECT

public:
    explicit ContactEmailItemWidget(const QString& value, const QString& label = {}, QWidget* parent = nullptr);
};

class ContactAddressItemWidget : public ContactValueItemWidget
{
    Q_OBJECT

public:
    explicit ContactAddressItemWidget(const QString& value, const QString& label = {}, QWidget* parent = nullptr);
};

} // namespace zv
