#pragma once

#include <QString>
#include <QUrl>

namespace zv::onboarding {

// The operating company as the last onboarding slide presents it: settings of the deployment, with no built-in
// values.
struct OnboardingCompany
{
    QString legalNameVi;  // the slide title in Vietnamese
    QString legalNameEn;  // the slide title in every other language
    QUrl website;         // an https address; anything else counts as none
    QString contactEmail;

    // The web site when it is a valid https address with a host, else an empty URL.
    QUrl websiteUrl() const;
    // Its host name ("www.example.com"); empty without a web site.
    QString websiteHost() const;

    // The values this build was configured with (ZV_COMPANY_LEGAL_NAME_VI, ZV_COMPANY_LEGAL_NAME_EN,
    // ZV_COMPANY_WEBSITE, ZV_COMPANY_CONTACT_EMAIL).
    static OnboardingCompany fromBuild();
};

} // namespace zv::onboarding
