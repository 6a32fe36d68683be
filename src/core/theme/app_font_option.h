#pragma once

#include "core/theme/text_style.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zv {

// One font family a user can choose; `id` is what AppearanceSettings::fontFamily stores.
struct AppFontOption
{
    QString id{};
    QString label{};
    QString description{};
    QString family; // the family the builder applies ("VanuRoboto" for the "Roboto" option)
    TextStyleBuilder styleBuilder{};
};

// The seven options in their fixed order; the first one (the system font) is the default.
const QList<AppFontOption>& availableFontOptions();

// The fallback families every option carries, in order.
const QStringList& fontFallbackFamilies();

} // namespace zv
