#include "features/onboarding/models/onboarding_company.h"

using namespace Qt::StringLiterals;

namespace zv::onboarding {

QUrl OnboardingCompany::websiteUrl() const
{
    if (!website.isValid() || website.scheme() != u"https"_s || website.host().isEmpty())
        return {};
    return website;
}

QString OnboardingCompany::websiteHost() const
{
    return websiteUrl().host();
}

OnboardingCompany OnboardingCompany::fromBuild()
{
    OnboardingCompany company;
    company.legalNameVi = QStringLiteral(ZV_COMPANY_LEGAL_NAME_VI).trimmed();
    company.legalNameEn = QStringLiteral(ZV_COMPANY_LEGAL_NAME_EN).trimmed();
    company.website = QUrl(QStringLiteral(ZV_COMPANY_WEBSITE).trimmed());
    company.contactEmail = QStringLiteral(ZV_COMPANY_CONTACT_EMAIL).trimmed();
    return company;
}

} // namespace zv::onboarding
