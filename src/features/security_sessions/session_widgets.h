#pragma once

#include "core/matrix/crypto/devices/device_session_info.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zv {

class DraggableSheet;

// Status colours of the session screens, the same in light and dark themes.
inline const QColor kSessionGreen{0x10, 0xB9, 0x81};
inline const QColor kSessionAmber{0xF5, 0x9E, 0x0B};
inline const QColor kSessionRed{0xEF, 0x44, 0x44};

// A device name between straight double quotes, as the session messages quote it.
QString quotedName(const QString& name);

// Plain text (never rich text: names come from other devices), wrapped.
QLabel* sessionLabel(const QString& text, QWidget* parent);
// One glyph of the icon font at `size` pixels.
QLabel* glyphLabel(const QString& ligature, const QColor& color, int size, QWidget* parent);
QColor sessionSecondaryText(const QWidget* widget);
QFont sessionMonospace(int pixelSize);
// A flat icon button with a tooltip.
QAbstractButton* sessionIconButton(const QString& ligature, const QString& toolTip, QWidget* parent, int size = 20);

enum class SessionButtonTone { primary, outline, text, danger, dangerFilled };

// A rounded button with an optional leading glyph; shows a small spinner in place of the glyph while busy.
class SessionButton : public QAbstractButton
{
    Q_OBJECT

public:
    SessionButton(const QString& text, const QString& glyph, SessionButtonTone tone, QWidget* parent);
    void setBusy(bool busy);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString glyph_;
    SessionButtonTone tone_;
    bool busy_ = false;
    int angle_ = 0;
};

QAbstractButton* sessionButton(const QString& text, const QString& glyph, SessionButtonTone tone, QWidget* parent);

// A rounded box lightly tinted with a colour and edged with it.
class SessionTintedBox : public QWidget
{
public:
    SessionTintedBox(const QColor& tint, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
};

// This device's card on the theme's surface.
class SessionCard : public QWidget
{
public:
    explicit SessionCard(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A small pill with an optional glyph and a text in one colour.
class SessionBadge : public QWidget
{
public:
    SessionBadge(const QString& text, const QColor& color, const QString& glyph, QWidget* parent);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
    QString glyph_;
};

// One line of plain text cut with an ellipsis at the label's width.
class SessionNameLabel : public QLabel
{
public:
    SessionNameLabel(const QString& text, QWidget* parent);
    QString fullText() const { return full_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString full_;
};

// An entry of a menu with a glyph, a title in `titleColor` (the theme's text colour when invalid) and an optional
// second line below it. The action triggers on a click while it is enabled.
QAction* addSessionMenuEntry(QMenu* menu, const QString& glyph, const QColor& glyphColor, const QString& title,
    const QColor& titleColor = QColor(), bool bold = false, const QString& subtitle = QString());

// "Đổi tên thiết bị": the new name trimmed, or none when cancelled.
class SessionRenameDialog
{
public:
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent, QString currentName);
};

// The key details of a device over `context`: its id and both keys, each copyable, and "Sao chép toàn bộ".
// `copy` gets the text and the notice to show.
DraggableSheet* showSessionKeySheet(QWidget* context, const DeviceSessionInfo& row,
    std::function<void(const QString& text, const QString& notice)> copy);

} // namespace zv
