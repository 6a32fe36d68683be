#include "features/onboarding/logic/onboarding_texts.h"

using namespace Qt::StringLiterals;

namespace zv::onboarding {

QString skipLabel(const L10n* catalogue)
{
    return catalogue ? catalogue->onboardingSkip() : u"Bỏ qua"_s;
}

QString nextLabel(const L10n* catalogue)
{
    return catalogue ? catalogue->onboardingNext() : u"Tiếp tục"_s;
}

QString getStartedLabel(const L10n* catalogue)
{
    return catalogue ? catalogue->onboardingGetStarted() : u"Bắt đầu ngay"_s;
}

QString languageChipLabel(const QString& localeCode)
{
    if (localeCode == u"vi"_s)
        return u"🇻🇳 VN"_s;
    if (localeCode == u"en"_s)
        return u"🇬🇧 EN"_s;
    if (localeCode == u"zh"_s)
        return u"🇨🇳 ZH"_s;
    if (localeCode == u"km"_s)
        return u"🇰🇭 KM"_s;
    return u"🌐"_s;
}

QList<LanguageOption> languageOptions()
{
    return {
        {u"vi"_s, u"🇻🇳 Tiếng Việt (Vietnamese)"_s},
        {u"en"_s, u"🇬🇧 English (International)"_s},
        {u"zh"_s, u"🇨🇳 中文 (Chinese)"_s},
        {u"km"_s, u"🇰🇭 ភាសាខ្មែរ (Khmer)"_s},
    };
}

std::optional<TitleParts> splitHighlightedTitle(const QString& title, const QString& highlight)
{
    if (highlight.isEmpty())
        return std::nullopt;
    const qsizetype at = title.indexOf(highlight);
    if (at < 0)
        return std::nullopt;
    return TitleParts{title.left(at), highlight, title.mid(at + highlight.size())};
}

} // namespace zv::onboarding
