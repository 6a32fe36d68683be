#pragma once

#include <QString>

namespace zv {

// Who the face-data agreement names: the operating company (controller and processor) and its data-protection
// contact. Deployment settings; the screens take them from the app's configuration.
struct FaceAgreementParties
{
    QString company;
    QString dataProtectionContact;
};

// The face-data agreement of version 2026-11-01 in Markdown, naming `parties`.
QString faceAgreementMarkdown(const FaceAgreementParties& parties);

} // namespace zv
