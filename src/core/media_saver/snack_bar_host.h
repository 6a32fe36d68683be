#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zv {

// A short message at the bottom of a page.
struct SnackBar
{
    enum class Style {
        plain,
        progress,  // with a small spinner
        success,   // on the blue of confirmations
        error,     // on red
    };

    QString text;
    Style style = Style::plain;
    std::chrono::milliseconds duration{4000};
    std::optional<QString> actionLabel;
    std::function<void()> action;
};

// Where a page shows its snack bars. A QObject so that work outliving the page can tell it is gone.
class SnackBarHost : public QObject
{
public:
    using QObject::QObject;

    // Hides the snack bar shown now, if any.
    virtual void hideCurrent() = 0;
    virtual void show(const SnackBar& snackBar) = 0;
};

} // namespace zv
