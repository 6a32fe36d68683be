#pragma once

#include "core/l10n/developer_mode_notifier.h"
#include "core/l10n/l10n.h"
#include "core/l10n/locale_notifier.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"

namespace zv {

// The application language and the developer-mode flag, created on first read and kept for the life of the
// container; each loads its stored value when created and stores every change.
extern const platform::state::NotifierProvider<LocaleNotifier> localeProvider;
extern const platform::state::NotifierProvider<DeveloperModeNotifier> developerModeProvider;

// The catalogue of the current language (a language without one resolves to Vietnamese). Never null; the
// catalogues live for the process.
extern const platform::state::Provider<const L10n*> l10nProvider;

} // namespace zv
