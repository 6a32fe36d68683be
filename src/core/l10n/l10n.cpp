#include "core/l10n/l10n.h"

using namespace Qt::StringLiterals;

namespace zv {

QString L10n::languageCode() const
{
    switch (language()) {
    case Language::vi:
        return u"vi"_s;
    case Language::en:
        return u"en"_s;
    case Language::zh:
        return u"zh"_s;
    case Language::km:
        return u"km"_s;
    }
    return u"en"_s;
}

QString L10n::pick(const QString& vi, const QString& en, const QString& km, const QString& zh) const
{
    return pickFor(language(), vi, en, km, zh);
}

QLocale L10n::localeFor(Language language)
{
    switch (language) {
    case Language::vi:
        return QLocale(QLocale::Vietnamese, QLocale::Vietnam);
    case Language::zh:
        return QLocale(QLocale::Chinese, QLocale::China);
    case Language::km:
        return QLocale(QLocale::Khmer, QLocale::Cambodia);
    case Language::en:
        break;
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString L10n::pickFor(Language language, const QString& vi, const QString& en, const QString& km, const QString& zh)
{
    switch (language) {
    case Language::zh:
        return zh;
    case Language::vi:
        return vi;
    case Language::km:
        return km;
    case Language::en:
        break;
    }
    return en;
}

QString L10n::onboardingSkip() const
{
    return pick(u"Bỏ qua"_s, u"Skip"_s, u"រំលង"_s, u"跳过"_s);
}

QString L10n::onboardingNext() const
{
    return pick(u"Tiếp tục"_s, u"Next"_s, u"បន្ត"_s, u"下一步"_s);
}

QString L10n::onboardingGetStarted() const
{
    return pick(u"Bắt đầu ngay"_s, u"Get Started"_s, u"ចាប់ផ្តើម"_s, u"开始使用"_s);
}

} // namespace zv
