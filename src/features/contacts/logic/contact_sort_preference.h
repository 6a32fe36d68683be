#pragma once

#include "features/contacts/logic/contact_list.h"
#include "platform/async/shared_task.h"
#include "platform/state/family.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/state_holder.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zv::platform::prefs {
class Preferences;
}

namespace zv {

// The sort mode each Contacts tab last had, under "contacts_sort_<tab>" (no account suffix: shared by every
// account of the machine), stored as the mode's name.
class ContactSortPreferenceStore
{
public:
    using Opening = platform::async::SharedTask<std::shared_ptr<platform::prefs::Preferences>>;

    // Every read and write awaits `opening` first.
    explicit ContactSortPreferenceStore(Opening opening);
    // Over the application's preferences store.
    static std::shared_ptr<ContactSortPreferenceStore> application();

    static QString keyFor(ContactsTab tab);
    // The stored mode when it names a mode the tab allows (read afresh from the file), else the tab's default.
    QCoro::Task<ContactSortMode> read(ContactsTab tab);
    // Stores the mode's name when the tab allows it; otherwise nothing.
    QCoro::Task<void> write(ContactsTab tab, ContactSortMode mode);

private:
    Opening opening_;
};

// One tab's sort mode: the tab's default until the stored mode is read, then that, unless the user chose a mode
// first (the user's choice wins over a slow read). A choice shows at once and is written in the background
// (each write on a later turn of the event loop, so that the new order paints first; a notifier destroyed before
// then writes the choice as it goes) by one write chain at a time: the chain writes the mode it started with and then the newest mode chosen
// meanwhile, so of A, B, C chosen during A's write only A and C are written. A failed write ends the chain with
// its error (reaching the caller of set); the state keeps the chosen mode.
class ContactSortNotifier final : public platform::state::StateHolder<ContactSortMode>
{
public:
    // Starts load() without waiting for it.
    ContactSortNotifier(ContactsTab tab, std::shared_ptr<ContactSortPreferenceStore> store);
    ~ContactSortNotifier() override;

    ContactsTab tab() const { return tab_; }

    QCoro::Task<void> load();
    // A mode the tab does not allow changes nothing and does not count as a choice.
    QCoro::Task<void> set(ContactSortMode mode);

    // The load started by the constructor (tests wait for it).
    const platform::async::SharedTask<void>& initialLoad() const { return initialLoad_; }

private:
    platform::async::SharedTask<void> flushWrites();
    QCoro::Task<void> persistPendingModes();

    ContactsTab tab_;
    std::shared_ptr<ContactSortPreferenceStore> store_;
    int changeCounter_ = 0;
    std::optional<ContactSortMode> pendingMode_;
    // Taken by the write chain, waiting for its turn of the event loop.
    std::optional<ContactSortMode> deferredMode_;
    platform::async::SharedTask<void> runningWrite_;
    bool writing_ = false;
    platform::async::SharedTask<void> initialLoad_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One notifier per tab, kept for the life of the container.
extern const platform::state::Family<platform::state::NotifierProvider<ContactSortNotifier>, ContactsTab>
    contactSortModeProvider;

} // namespace zv
