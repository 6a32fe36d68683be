#include "features/contacts/logic/contact_sort_preference.h"

#include "host/services/settings_preferences.h"
#include "platform/prefs/preferences.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// The real preferences file, with every value written recorded in order.
class RecordingPreferences final : public platform::PreferencesService
{
public:
    explicit RecordingPreferences(const QString& path) : file_(path) {}

    QVariant value(const QString& key) const override { return file_.value(key); }
    bool contains(const QString& key) const override { return file_.contains(key); }
    QStringList keys(const QString& prefix) const override { return file_.keys(prefix); }
    bool setValue(const QString& key, const QVariant& value) override
    {
        written.append(key + u'=' + value.toString());
        return file_.setValue(key, value);
    }
    bool remove(const QString& key) override { return file_.remove(key); }
    void reload() override { file_.reload(); }
    QString filePath() const override { return file_.filePath(); }

    QStringList written;

private:
    host::SettingsPreferences file_;
};

QCoro::Task<void> waitFor(platform::async::SharedTask<void> work)
{
    co_await work;
}

// Holds back whoever waits on it until release().
class Gate
{
public:
    auto wait()
    {
        struct Awaiter
        {
            Gate& gate;
            bool await_ready() const noexcept { return gate.open_; }
            void await_suspend(std::coroutine_handle<> handle) { gate.waiting_.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }
    void release()
    {
        open_ = true;
        auto waiting = std::move(waiting_);
        for (auto handle : waiting)
            handle.resume();
    }

private:
    bool open_ = false;
    std::vector<std::coroutine_handle<>> waiting_;
};

class ContactSortPreference : public ::testing::Test
{
protected:
    ContactSortPreference()
        : service(std::make_shared<RecordingPreferences>(folder.filePath(u"prefs.ini"_s)))
        , preferences(std::make_shared<platform::prefs::Preferences>(service))
    {
    }

    // A store whose preferences open only when the gate is released (a slow first read and write).
    std::shared_ptr<ContactSortPreferenceStore> slowStore(Gate& gate)
    {
        auto opening = [](Gate* gate, std::shared_ptr<platform::prefs::Preferences> prefs)
            -> QCoro::Task<std::shared_ptr<platform::prefs::Preferences>> {
            co_await gate->wait();
            co_return prefs;
        };
        return std::make_shared<ContactSortPreferenceStore>(ContactSortPreferenceStore::Opening(opening(&gate,
            preferences)));
    }

    std::shared_ptr<ContactSortPreferenceStore> openStore()
    {
        auto opening = [](std::shared_ptr<platform::prefs::Preferences> prefs)
            -> QCoro::Task<std::shared_ptr<platform::prefs::Preferences>> { co_return prefs; };
        return std::make_shared<ContactSortPreferenceStore>(ContactSortPreferenceStore::Opening(opening(preferences)));
    }

    QTemporaryDir folder;
    std::shared_ptr<RecordingPreferences> service;
    std::shared_ptr<platform::prefs::Preferences> preferences;
};

struct StoredCase
{
    ContactsTab tab;
    const char* stored; // nullptr: nothing stored
    ContactSortMode read;
};

class ContactSortPreferenceRead : public ContactSortPreference, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(ContactSortPreferenceRead, TakesAStoredModeTheTabAllowsElseTheDefault)
{
    const StoredCase& c = GetParam();
    if (c.stored)
        preferences->setString(ContactSortPreferenceStore::keyFor(c.tab), QString::fromUtf8(c.stored));
    ContactSortNotifier notifier(c.tab, openStore());
    test::runTask(waitFor(notifier.initialLoad()));
    EXPECT_EQ(notifier.value(), c.read);
}

INSTANTIATE_TEST_SUITE_P(Table, ContactSortPreferenceRead, ::testing::Values(
    StoredCase{ContactsTab::direct, nullptr, ContactSortMode::recent},
    StoredCase{ContactsTab::groups, nullptr, ContactSortMode::recent},
    StoredCase{ContactsTab::contacts, nullptr, ContactSortMode::nameAscending},
    StoredCase{ContactsTab::direct, "memberCountDescending", ContactSortMode::recent},
    StoredCase{ContactsTab::contacts, "onlineFirst", ContactSortMode::onlineFirst},
    StoredCase{ContactsTab::contacts, "OnlineFirst", ContactSortMode::nameAscending},
    StoredCase{ContactsTab::groups, "managedFirst", ContactSortMode::managedFirst}));

TEST_F(ContactSortPreference, KeysAreOnePerTabWithoutAnAccount)
{
    EXPECT_EQ(ContactSortPreferenceStore::keyFor(ContactsTab::direct), u"contacts_sort_direct"_s);
    EXPECT_EQ(ContactSortPreferenceStore::keyFor(ContactsTab::contacts), u"contacts_sort_contacts"_s);
    EXPECT_EQ(ContactSortPreferenceStore::keyFor(ContactsTab::groups), u"contacts_sort_groups"_s);
}

TEST_F(ContactSortPreference, AChoiceBeforeTheSlowReadWinsAndQuickChoicesWriteTheFirstAndTheLast)
{
    preferences->setString(u"contacts_sort_direct"_s, u"nameAscending"_s);
    service->written.clear();
    Gate gate;
    ContactSortNotifier notifier(ContactsTab::direct, slowStore(gate));
    EXPECT_EQ(notifier.value(), ContactSortMode::recent);

    // A's write waits for the store; B and C are chosen meanwhile.
    auto a = notifier.set(ContactSortMode::unreadFirst);
    auto b = notifier.set(ContactSortMode::onlineFirst);
    auto c = notifier.set(ContactSortMode::nameAscending);
    EXPECT_EQ(notifier.value(), ContactSortMode::nameAscending);
    gate.release();
    test::runTask(std::move(a));
    test::runTask(std::move(b));
    test::runTask(std::move(c));
    test::runTask(waitFor(notifier.initialLoad()));

    EXPECT_EQ(notifier.value(), ContactSortMode::nameAscending);
    EXPECT_EQ(service->written, (QStringList{u"contacts_sort_direct=unreadFirst"_s,
        u"contacts_sort_direct=nameAscending"_s}));
    EXPECT_EQ(preferences->getString(u"contacts_sort_direct"_s, {}, platform::prefs::Preferences::Read::Fresh),
        u"nameAscending"_s);
}

TEST_F(ContactSortPreference, AModeTheTabDoesNotAllowIsNotAChoice)
{
    ContactSortNotifier notifier(ContactsTab::direct, openStore());
    test::runTask(waitFor(notifier.initialLoad()));
    service->written.clear();
    test::runTask(notifier.set(ContactSortMode::managedFirst));
    EXPECT_EQ(notifier.value(), ContactSortMode::recent);
    EXPECT_TRUE(service->written.isEmpty());

    // Not counted as a choice: a later load still takes the stored mode.
    preferences->setString(u"contacts_sort_direct"_s, u"onlineFirst"_s);
    test::runTask(notifier.load());
    EXPECT_EQ(notifier.value(), ContactSortMode::onlineFirst);
}

TEST_F(ContactSortPreference, AChoiceIsWrittenOnALaterTurnAndStillWrittenWhenTheNotifierGoesFirst)
{
    for (const bool destroyedFirst : {false, true}) {
        auto notifier = std::make_unique<ContactSortNotifier>(ContactsTab::contacts, openStore());
        test::runTask(waitFor(notifier->initialLoad()));
        service->written.clear();
        auto choosing = notifier->set(ContactSortMode::recentContact);
        EXPECT_EQ(notifier->value(), ContactSortMode::recentContact);
        // Shown at once, not yet written: the file waits for the event loop.
        EXPECT_TRUE(service->written.isEmpty());
        if (destroyedFirst)
            notifier.reset();
        test::runTask(std::move(choosing));
        EXPECT_EQ(service->written, QStringList{u"contacts_sort_contacts=recentContact"_s}) << destroyedFirst;
        EXPECT_EQ(preferences->getString(u"contacts_sort_contacts"_s, {}, platform::prefs::Preferences::Read::Fresh),
            u"recentContact"_s);
        preferences->remove(u"contacts_sort_contacts"_s);
    }
}

TEST_F(ContactSortPreference, AChoiceIsTheStartingModeOfAnotherNotifierOnTheMachine)
{
    ContactSortNotifier first(ContactsTab::groups, openStore());
    test::runTask(first.set(ContactSortMode::memberCountDescending));
    ContactSortNotifier second(ContactsTab::groups, openStore());
    test::runTask(waitFor(second.initialLoad()));
    EXPECT_EQ(second.value(), ContactSortMode::memberCountDescending);
}

} // namespace
} // namespace zv
