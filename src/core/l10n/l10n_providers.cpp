#include "core/l10n/l10n_providers.h"

#include "core/l10n/l10n_delegate.h"

namespace zv {

using platform::state::NotifierProvider;
using platform::state::Provider;
using platform::state::Ref;

const NotifierProvider<LocaleNotifier> localeProvider([](Ref&) { return std::make_unique<LocaleNotifier>(); });

const NotifierProvider<DeveloperModeNotifier> developerModeProvider(
    [](Ref&) { return std::make_unique<DeveloperModeNotifier>(); });

const Provider<const L10n*> l10nProvider([](Ref& ref) -> const L10n* {
    const QString locale = ref.watch(localeProvider).value();
    return &L10nDelegate::load(L10nDelegate::resolve(locale));
});

} // namespace zv
