#include "core/theme/license_registry.h"

namespace zv {

namespace {

QList<LicenseRegistry::Source>& sources()
{
    static QList<LicenseRegistry::Source> list;
    return list;
}

} // namespace

QStringList LicenseEntry::paragraphs() const
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return normalised.split(QLatin1Char('\n'));
}

void LicenseRegistry::addSource(Source source)
{
    sources().append(std::move(source));
}

int LicenseRegistry::sourceCount()
{
    return static_cast<int>(sources().size());
}

void LicenseRegistry::collect(const Sink& sink)
{
    bool listening = true;
    const Sink guarded = [&](const LicenseEntry& entry) {
        listening = listening && sink(entry);
        return listening;
    };
    // A copy: a sink that registers another source must not invalidate the loop.
    const QList<Source> current = sources();
    for (const Source& source : current) {
        if (!listening)
            return;
        source(guarded);
    }
}

QList<LicenseEntry> LicenseRegistry::collectAll()
{
    QList<LicenseEntry> entries;
    collect([&](const LicenseEntry& entry) {
        entries.append(entry);
        return true;
    });
    return entries;
}

} // namespace zv
