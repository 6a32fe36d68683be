#pragma once

#include <QtGlobal>

namespace zv {

// How the system scales text: linear by a factor, or not at all. The window's own scaler is the base of
// AppTextScaler; Qt applies the display's scaling itself, so on this platform the base is usually none.
class TextScaler
{
public:
    static TextScaler noScaling() { return TextScaler(1.0); }
    static TextScaler linear(double factor) { return TextScaler(factor); }

    double scale(double fontSize) const { return fontSize * factor_; }
    double factor() const { return factor_; }

    bool operator==(const TextScaler&) const = default;

private:
    explicit TextScaler(double factor) : factor_(factor) {}

    double factor_;
};

// The user's text-size factor on top of the system's scaler.
class AppTextScaler
{
public:
    explicit AppTextScaler(TextScaler base = TextScaler::noScaling(), double factor = 1.0);

    // The base scaler's size times the factor.
    double scale(double fontSize) const;
    // scale(14) / 14.
    double textScaleFactor() const;

    const TextScaler& base() const { return base_; }
    double factor() const { return factor_; }

    bool operator==(const AppTextScaler&) const = default;

private:
    TextScaler base_;
    double factor_;
};

size_t qHash(const AppTextScaler& scaler, size_t seed = 0);

} // namespace zv
