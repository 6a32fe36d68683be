#pragma once

#include <QString>
#include <QUrl>

namespace zv {

// The settings of the deployment that the sign-in screens read: configuration, never built-in values. An empty
// host or domain matches no address.
struct SignInDeployment
{
    // https address of the organisation's homeserver (scheme and host): the address input's first text.
    QString defaultHomeserverUrl;
    // Host name of the organisation's homeserver and the organisation's domain: the organisation test.
    QString organisationHomeserverHost;
    QString organisationDomain;
    // Host name of the organisation's identity service, named on its sign-on button.
    QString organisationSsoHost;
    // Host name of the public Matrix homeserver: the address hint and the public test.
    QString publicHomeserverHost;
    // https address of the product website.
    QString websiteBaseUrl;

    // websiteBaseUrl + "/terms/" and + "/privacy/"; empty URLs while no https website is configured.
    QUrl termsUrl() const;
    QUrl privacyUrl() const;

    // The values of this build (ZV_ORGANISATION_HOMESERVER_HOST, ZV_ORGANISATION_DOMAIN, ZV_ORGANISATION_SSO_HOST,
    // ZV_PUBLIC_HOMESERVER_HOST, ZV_WEBSITE_BASE_URL) with the given organisation homeserver address.
    static SignInDeployment fromBuild(const QString& defaultHomeserverUrl);
};

} // namespace zv
