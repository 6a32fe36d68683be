#include "core/theme/app_text_scaler.h"

#include <QHashFunctions>

namespace zv {

AppTextScaler::AppTextScaler(TextScaler base, double factor)
    : base_(base)
    , factor_(factor)
{
}

double AppTextScaler::scale(double fontSize) const
{
    return base_.scale(fontSize) * factor_;
}

double AppTextScaler::textScaleFactor() const
{
    return scale(14.0) / 14.0;
}

size_t qHash(const AppTextScaler& scaler, size_t seed)
{
    return qHashMulti(seed, scaler.base().factor(), scaler.factor());
}

} // namespace zv
