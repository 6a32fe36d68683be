#include "features/create_group/create_group_rules.h"

#include "core/utils/display_name_sanitizer.h"
#include "core/utils/vietnamese_text.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kMaxAvatarSide = 800;
constexpr int kAvatarQuality = 85;
constexpr int kNamesInSuggestion = 3;

} // namespace

QString shownProfileName(const MatrixProfile& profile)
{
    const bool hasName = profile.displayName && !profile.displayName->trimmed().isEmpty();
    return DisplayNameSanitizer::sanitizeUserName(hasName ? profile.displayName : std::optional(profile.userId));
}

QString buildSuggestedGroupName(const QList<MatrixProfile>& chosen)
{
    const QString fallback = u"Nhóm làm việc mới"_s;
    QStringList names;
    for (const MatrixProfile& profile : chosen.mid(0, kNamesInSuggestion)) {
        const QString name = shownProfileName(profile).section(u'-', 0, 0).trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    if (names.isEmpty())
        return fallback;
    QString suggestion = u"Nhóm: "_s + names.join(u", "_s);
    if (chosen.size() > kNamesInSuggestion)
        suggestion += u" (+"_s + QString::number(chosen.size() - kNamesInSuggestion) + u')';
    return suggestion;
}

QList<MatrixProfile> resolveDisplayedCandidates(const QList<MatrixProfile>& directory,
                                                const QList<MatrixProfile>& searchResults, const QString& query,
                                                const QString& ownUserId)
{
    const QString trimmed = query.trimmed();
    QString idQuery = trimmed;
    idQuery.remove(u'@');
    QList<MatrixProfile> candidates;
    QSet<QString> listed;
    const auto add = [&](const MatrixProfile& profile) {
        if (profile.userId == ownUserId || listed.contains(profile.userId))
            return;
        listed.insert(profile.userId);
        candidates.append(profile);
    };
    for (const MatrixProfile& profile : directory) {
        if (trimmed.isEmpty()) {
            add(profile);
            continue;
        }
        const bool hasName = profile.displayName && !profile.displayName->isEmpty();
        const QString name = hasName ? *profile.displayName : profile.userId;
        if (VietnameseText::matches(name, trimmed) || VietnameseText::matches(profile.userId, idQuery))
            add(profile);
    }
    if (!trimmed.isEmpty()) {
        for (const MatrixProfile& profile : searchResults)
            add(profile);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const MatrixProfile& a, const MatrixProfile& b) {
        const int byName = QString::compare(VietnameseText::fold(shownProfileName(a)),
                                            VietnameseText::fold(shownProfileName(b)));
        if (byName != 0)
            return byName < 0;
        return a.userId < b.userId;
    });
    return candidates;
}

GroupAvatarImage loadGroupAvatarImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxAvatarSide || size.height() > kMaxAvatarSide))
        reader.setScaledSize(size.scaled(kMaxAvatarSide, kMaxAvatarSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(reader.errorString().toStdString());
    // A reader that cannot scale while decoding (or an oriented picture) may still hand over a larger image.
    if (image.width() > kMaxAvatarSide || image.height() > kMaxAvatarSide)
        image = image.scaled(kMaxAvatarSide, kMaxAvatarSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kAvatarQuality);
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: transparent parts go white rather than black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    if (!writer.write(image))
        throw std::runtime_error(writer.errorString().toStdString());
    const QString base = QFileInfo(path).completeBaseName();
    return {bytes, base.isEmpty() ? u"group_avatar.jpg"_s : base + u".jpg"_s};
}

} // namespace zv
