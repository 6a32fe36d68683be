#pragma once

#include "core/l10n/l10n.h"

#include <QString>

#include <stdexcept>

namespace zv {

// The four catalogues. They hold nothing but their texts, so one instance of each serves the whole process.
class L10nVi final : public L10n
{
public:
    Language language() const override { return Language::vi; }
};

class L10nEn final : public L10n
{
public:
    Language language() const override { return Language::en; }
};

class L10nKm final : public L10n
{
public:
    Language language() const override { return Language::km; }
};

class L10nZh final : public L10n
{
public:
    Language language() const override { return Language::zh; }
};

// Asked for a catalogue of a language that has none.
class UnsupportedLocale : public std::invalid_argument
{
public:
    explicit UnsupportedLocale(const QString& locale);

    QString locale() const { return locale_; }

private:
    QString locale_;
};

// The catalogue of a language code ("vi", "en", "km", "zh"; a region after "_" or "-" is ignored). Throws
// UnsupportedLocale for any other language; resolve the locale first (L10nDelegate::resolve) where it may be
// anything.
const L10n& lookupL10n(const QString& locale);

} // namespace zv
