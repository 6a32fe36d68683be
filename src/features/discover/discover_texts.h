#pragma once

#include "core/l10n/l10n.h"

#include <QString>

namespace zv {

// The discover screen's own texts in the language of the active catalogue (Chinese, Vietnamese, Khmer, and
// English for any other).
struct DiscoverTexts
{
    QString headerTitle;
    QString aiSearchHint;
    QString spotlightBadge; // shown upper-cased
    QString spotlightTitle;
    QString spotlightDescription;
    QString tryNow;
    QString utilitiesTitle;
    QString allButton;
    QString suggestionsTitle;
    QString newsTitle;
    QString firstNewsTime;
    QString secondNewsTime;

    // `assistantName` is the AI assistant's product name (a deployment setting).
    static DiscoverTexts of(const L10n& catalogue, const QString& assistantName);
};

} // namespace zv
