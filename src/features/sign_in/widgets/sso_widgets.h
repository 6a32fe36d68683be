#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace zv::sign_in {

// A sign-on button: a full-width card reacting to a tap anywhere on it. The organisation's card has a
// blue-to-indigo gradient with a soft shadow and a white verified-user badge; the public homeserver's card is
// dark with a light-blue outline and a globe badge. Both end in a forward chevron.
class SsoCard : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Kind { organisation, publicServer };

    explicit SsoCard(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    void setTexts(const QString& title, const QString& subtitle);
    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    QString title_;
    QString subtitle_;
};

// A thin line in the border colour, a small spaced caption, another line.
class SectionDivider : public QWidget
{
    Q_OBJECT

public:
    explicit SectionDivider(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// The notice of register mode: a blue-outlined box with an info icon and the text, dark or light with the
// theme.
class RegistrationNotice : public QWidget
{
    Q_OBJECT

public:
    explicit RegistrationNotice(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    QLabel* label_;
};

} // namespace zv::sign_in
