#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace zv {

// One licence shown on the licences page: the packages it covers and its text.
struct LicenseEntry
{
    QStringList packages{};
    QString text{};

    // The text broken into paragraphs at its line breaks, as the licences page shows it.
    QStringList paragraphs() const;
};

// The process-wide registry of licences that feeds the licences page. A source produces its entries on
// demand and stops as soon as the consumer's sink returns false, so a page that shows the first few entries
// reads no more files than it needs.
class LicenseRegistry
{
public:
    // Receives one entry; returns false to stop the source.
    using Sink = std::function<bool(const LicenseEntry&)>;
    using Source = std::function<void(const Sink&)>;

    static void addSource(Source source);
    static int sourceCount();

    // Runs every source in registration order until the sink returns false.
    static void collect(const Sink& sink);
    static QList<LicenseEntry> collectAll();
};

} // namespace zv
