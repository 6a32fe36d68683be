#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

namespace zv {

// What the summary card's texts are built from: the digest's counts and text, and the stored display
// context of its rooms.
struct BackgroundSummaryCounts
{
    int eventCount = 0;
    QStringList roomIds;
    QString text;
};

struct SummaryRoomContext
{
    QString displayName;
    qint64 updatedAtMs = 0;
};

struct BackgroundNotificationPresentation
{
    QString title;
    QString body;

    bool operator==(const BackgroundNotificationPresentation&) const = default;
};

// Title and body of the background summary card: the room's name when every pending message comes from one
// room whose context is fresh and safely named, else "Tin nhắn mới" over the digest's own text.
class BackgroundNotificationPresentationFactory
{
public:
    BackgroundNotificationPresentationFactory() = delete;

    // Contexts are kept fresh for this long.
    static constexpr qint64 kFreshMs = 30LL * 24 * 60 * 60 * 1000;

    static BackgroundNotificationPresentation build(const QHash<QString, SummaryRoomContext>& contexts,
                                                    const BackgroundSummaryCounts& summary, const QDateTime& now);
    // The trimmed display name; the app's name for a blank one or one that looks like a raw room or user id.
    static QString titleFor(const SummaryRoomContext& context);
    static bool isFresh(const SummaryRoomContext& context, const QDateTime& now);
};

} // namespace zv
