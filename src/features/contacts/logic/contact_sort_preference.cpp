#include "features/contacts/logic/contact_sort_preference.h"

#include "core/services/app_log_service.h"
#include "platform/prefs/preferences.h"

#include <QCoro/QCoroTimer>

#include <chrono>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QCoro::Task<std::shared_ptr<platform::prefs::Preferences>> openApplicationPreferences()
{
    co_return std::make_shared<platform::prefs::Preferences>();
}

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

} // namespace

ContactSortPreferenceStore::ContactSortPreferenceStore(Opening opening) : opening_(std::move(opening)) {}

std::shared_ptr<ContactSortPreferenceStore> ContactSortPreferenceStore::application()
{
    return std::make_shared<ContactSortPreferenceStore>(Opening(openApplicationPreferences()));
}

QString ContactSortPreferenceStore::keyFor(ContactsTab tab)
{
    return u"contacts_sort_"_s + toString(tab);
}

QCoro::Task<ContactSortMode> ContactSortPreferenceStore::read(ContactsTab tab)
{
    Opening opening = opening_;
    std::shared_ptr<platform::prefs::Preferences> preferences = co_await opening;
    // Another window or process may have written the file since it was read.
    preferences->reload();
    const QString stored = preferences->getString(keyFor(tab), {}, platform::prefs::Preferences::Read::Fresh);
    const std::optional<ContactSortMode> mode = contactSortModeFromString(stored);
    if (mode && isSortModeAllowed(tab, *mode))
        co_return *mode;
    co_return defaultSortMode(tab);
}

QCoro::Task<void> ContactSortPreferenceStore::write(ContactsTab tab, ContactSortMode mode)
{
    if (!isSortModeAllowed(tab, mode))
        co_return;
    Opening opening = opening_;
    std::shared_ptr<platform::prefs::Preferences> preferences = co_await opening;
    if (!preferences->setString(keyFor(tab), toString(mode)))
        throw std::runtime_error("the contacts sort preference could not be written");
}

ContactSortNotifier::ContactSortNotifier(ContactsTab tab, std::shared_ptr<ContactSortPreferenceStore> store)
    : StateHolder(defaultSortMode(tab)), tab_(tab), store_(std::move(store))
{
    initialLoad_ = platform::async::SharedTask<void>(load());
}

ContactSortNotifier::~ContactSortNotifier()
{
    *alive_ = false;
    // A choice whose write was still waiting for its turn of the event loop is written now rather than lost.
    const std::optional<ContactSortMode> unwritten = pendingMode_ ? pendingMode_ : deferredMode_;
    if (unwritten) {
        auto writing = store_->write(tab_, *unwritten);
        Q_UNUSED(writing);
    }
}

QCoro::Task<void> ContactSortNotifier::load()
{
    std::shared_ptr<bool> alive = alive_;
    std::shared_ptr<ContactSortPreferenceStore> store = store_;
    const ContactsTab tab = tab_;
    const int noted = changeCounter_;
    try {
        auto reading = store->read(tab);
        const ContactSortMode stored = co_await std::move(reading);
        // A choice the user made while the read ran wins.
        if (!*alive || changeCounter_ != noted)
            co_return;
        StateHolder::set(stored);
    } catch (...) {
        // Nobody waits for the load: the default (or the user's newer choice) stays.
        AppLogService::warn(u"Không đọc được cách sắp xếp danh bạ"_s,
            {.details = errorText(std::current_exception()), .tag = u"CONTACTS"_s});
    }
}

QCoro::Task<void> ContactSortNotifier::set(ContactSortMode mode)
{
    if (!isSortModeAllowed(tab_, mode))
        co_return;
    ++changeCounter_;
    StateHolder::set(mode);
    pendingMode_ = mode;
    platform::async::SharedTask<void> chain = flushWrites();
    co_await chain;
}

platform::async::SharedTask<void> ContactSortNotifier::flushWrites()
{
    if (writing_)
        return runningWrite_;
    writing_ = true;
    runningWrite_ = platform::async::SharedTask<void>(persistPendingModes());
    return runningWrite_;
}

QCoro::Task<void> ContactSortNotifier::persistPendingModes()
{
    std::shared_ptr<bool> alive = alive_;
    std::shared_ptr<ContactSortPreferenceStore> store = store_;
    const ContactsTab tab = tab_;
    try {
        while (*alive && pendingMode_) {
            const ContactSortMode mode = *pendingMode_;
            pendingMode_.reset();
            // The file is written on a later turn of the event loop, after the repaint the choice asked for: a
            // write of the preferences file costs milliseconds the new order should not wait for.
            deferredMode_ = mode;
            auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await std::move(turn);
            if (!*alive)
                co_return;
            deferredMode_.reset();
            auto writing = store->write(tab, mode);
            co_await std::move(writing);
        }
    } catch (...) {
        if (*alive)
            writing_ = false;
        throw;
    }
    if (*alive)
        writing_ = false;
}

const platform::state::Family<platform::state::NotifierProvider<ContactSortNotifier>, ContactsTab>
    contactSortModeProvider([](platform::state::Ref&, const ContactsTab& tab) {
        return std::make_unique<ContactSortNotifier>(tab, ContactSortPreferenceStore::application());
    });

} // namespace zv
