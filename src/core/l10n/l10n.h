#pragma once

namespace zv {

// The localised text catalogue of the application language (one of the Vietnamese, English, Chinese and
// Khmer catalogues). Screens that carry their own texts in four languages only ask which one is active.
class L10n
{
public:
    enum class Language { vi, en, zh, km };

    virtual ~L10n() = default;

    virtual Language language() const = 0;
};

} // namespace zv
