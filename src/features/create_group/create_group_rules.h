#pragma once

#include "core/matrix/accounts/matrix_profile.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace zv {

// The name a colleague is shown by in the group creation screen: the sanitised display name, or the
// sanitised user id when there is no display name.
QString shownProfileName(const MatrixProfile& profile);

// The name offered for a new group from the members chosen, in order of choice: "Nhóm: " and the first three
// shown names (each cut before its first "-"), with " (+n)" for the members beyond three; "Nhóm làm việc mới"
// when nobody (or no usable name) is chosen.
QString buildSuggestedGroupName(const QList<MatrixProfile>& chosen);

// The colleagues to list for a search text: the directory's profiles that match it (by name, or by user id with
// the at signs of the query ignored), then the server's results not in the directory; never the own user, each
// user once, ordered by folded shown name, then user id. Without a query the whole directory.
QList<MatrixProfile> resolveDisplayedCandidates(const QList<MatrixProfile>& directory,
                                                const QList<MatrixProfile>& searchResults, const QString& query,
                                                const QString& ownUserId);

// A picked group picture as it is uploaded: scaled to fit 800 × 800 (never enlarged), as JPEG of quality 85.
struct GroupAvatarImage
{
    QByteArray bytes;
    QString fileName;
};

// Reads the image file and prepares it; the file name keeps the picked file's base name with ".jpg", or
// "group_avatar.jpg". Throws std::runtime_error with the reader's or writer's message when the file cannot be
// read or encoded.
GroupAvatarImage loadGroupAvatarImage(const QString& path);

} // namespace zv
