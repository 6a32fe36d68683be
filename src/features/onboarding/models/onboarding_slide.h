#pragma once

#include "features/onboarding/models/onboarding_company.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace zv::onboarding {

enum class IllustrationType { chat, security, ai, company };

// One product slide.
struct SlideData
{
    QString tag;          // upper-case label in a pill above the title
    QString title;
    QString highlight;    // drawn in the accent colour where it occurs in the title
    QString description;
    char16_t icon = 0;    // watermark glyph of the visual card
    QColor accentColor;
    QStringList features; // three chips, each beginning with an emoji
    IllustrationType illustration = IllustrationType::chat;

    bool operator==(const SlideData&) const = default;
};

// The four slides in the language of `localeCode`: Vietnamese texts for "vi", English for any other code. The
// tags are Vietnamese in every language. The last slide presents `company`; a chip whose setting is missing is
// left out.
QList<SlideData> onboardingSlides(const QString& localeCode, const OnboardingCompany& company);

} // namespace zv::onboarding
