#pragma once

#include <QCoro/QCoroTask>
#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace zv {

class VanuAppBar;

namespace platform::router {
class Router;
}

// Icons of the shipped icon font used by the AI hub, usage statistics and summary history screens, by code point.
namespace aihubglyph {
inline constexpr char16_t smartToy = 0xf06c;
inline constexpr char16_t editNote = 0xe745;
inline constexpr char16_t summarize = 0xf071;
inline constexpr char16_t autoFix = 0xe663;
inline constexpr char16_t faceRetouching = 0xef4e;
inline constexpr char16_t verifiedUser = 0xe8e8;
inline constexpr char16_t cake = 0xe7e9;
inline constexpr char16_t insights = 0xf092;
inline constexpr char16_t tune = 0xe429;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t bolt = 0xea0b;
inline constexpr char16_t dataUsage = 0xe1af;
inline constexpr char16_t errorOutline = 0xe001;
inline constexpr char16_t deleteOutline = 0xe92e;
inline constexpr char16_t deleteSweep = 0xe16c;
inline constexpr char16_t discussion = 0xe0b7; // forum
inline constexpr char16_t copy = 0xe14d;
inline constexpr char16_t search = 0xe8b6;
} // namespace aihubglyph

namespace aiscreen {

// The red of destructive actions and error figures on these screens.
inline constexpr QRgb kRed = 0xFFEF4444;

// The title bar of an AI screen: its back arrow goes back when there is a page to go back to, else to "/ai".
VanuAppBar* appBar(QWidget* screen, const QString& title, const QList<QWidget*>& actions,
    platform::router::Router* router);
void goBack(platform::router::Router* router);

// Asks before a destructive action: an alert with the title, the text, "Huỷ" (no) and a red "Xoá" (yes).
// Dismissing it any other way is no; so is a context that goes while it is open.
QCoro::Task<bool> confirmDeletion(QWidget* context, QString title, QString text);
// The same alert with its red button reading `confirmText` and named `confirmName`.
QCoro::Task<bool> confirmDestructive(QWidget* context, QString title, QString text, QString confirmText,
    QString confirmName);

// A plain-text label in the type scale (weight, size) that takes its colour from restyle calls.
QLabel* label(const QString& text, int weight, double size, QWidget* parent);
void setLabelColor(QLabel* label, const QColor& color);

// `content` at most `maxWidth` wide, centred in a full-width row.
QWidget* centred(QWidget* content, int maxWidth, QWidget* parent);

} // namespace aiscreen

} // namespace zv
