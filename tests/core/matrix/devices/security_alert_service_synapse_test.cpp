// New-device alerts against the local homeserver: real device lists, real logins that add devices, a real
// preferences file, and the user-interactive authentication of device deletion answered with the password.
#include "core/matrix/devices/security_alert_service.h"

#include "host/services/settings_preferences.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/auth_api.h"
#include "platform/matrix/api/device_api.h"
#include "platform/matrix/client/client.h"

#include "tests/core/matrix/signed_in_clients.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zv;
using zv::test::runTask;

namespace {

// The Matrix session's generation as the test moves it.
class Generation : public AlertSession
{
public:
    qint64 sessionGeneration() const override { return value; }
    qint64 value = 7;
};

// Counts the device-list reads and deletions that go out; can hold device-list reads back until released, or
// refuse them as a network failure would.
class DeviceTraffic : public platform::http::HttpInterceptor
{
public:
    int listReads = 0;
    int deletions = 0;
    bool holdLists = false;
    bool refuseLists = false;

    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        const QString path = request.url.path();
        if (request.method == "GET" && path.endsWith(u"/devices"_s)) {
            ++listReads;
            while (holdLists)
                co_await QCoro::sleepFor(10ms);
            if (refuseLists)
                co_return platform::http::HttpDecision::refuse(u"offline"_s);
        }
        if (path.endsWith(u"/delete_devices"_s) || (request.method == "DELETE" && path.contains(u"/devices/"_s)))
            ++deletions;
        co_return platform::http::HttpDecision::proceed();
    }
};

class SecurityAlertSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        user_ = runTask(zv::test::registerUser(u"alerts"_s));
        client_ = clients_.open(&user_, traffic_);
        service_ = makeService();
    }

    void TearDown() override { service_.reset(); }

    std::unique_ptr<SecurityAlertService> makeService()
    {
        return std::make_unique<SecurityAlertService>(generation_, preferences_);
    }

    // Signs the user in elsewhere: a new device of the account.
    QString signInElsewhere(const QString& displayName = {})
    {
        matrix::Api api(nullptr, zv::test::homeserverUrl());
        matrix::LoginDevice device;
        device.initialDisplayName = displayName;
        return runTask(matrix::loginWithPassword(api, user_.localpart, user_.password, device)).deviceId;
    }

    QStringList serverDeviceIds()
    {
        QStringList ids;
        for (const auto& device : runTask(matrix::getDevices(client_->api())))
            ids << device.deviceId;
        return ids;
    }

    // Runs a check and returns the alerts it emitted.
    QList<NewDeviceLoginAlert> check(SecurityAlertService& service, matrix::Client* client)
    {
        QList<NewDeviceLoginAlert> emitted;
        const auto connection = QObject::connect(&service, &SecurityAlertService::newDeviceAlert,
            [&](const NewDeviceLoginAlert& alert) { emitted.append(alert); });
        runTask(service.checkNewDevices(client));
        QObject::disconnect(connection);
        return emitted;
    }
    QList<NewDeviceLoginAlert> check() { return check(*service_, client_); }

    nlohmann::json stored(const QString& key) const
    {
        return nlohmann::json::parse(preferences_->value(key).toString().toStdString(), nullptr, false);
    }

    QStringList storedKnown() const
    {
        const nlohmann::json value = stored(SecurityAlertService::storageKey(user_.userId));
        const nlohmann::json list = value.is_object() ? value["known"] : value;
        return platform::json::toQStringList(list);
    }

    QStringList storedPending() const
    {
        const nlohmann::json value = stored(SecurityAlertService::storageKey(user_.userId));
        if (!value.is_object())
            return {};
        return platform::json::toQStringList(value["pending"][SecurityAlertService::ownerHashOf(*client_).toStdString()]);
    }

    static QStringList idsOf(const QList<NewDeviceLoginAlert>& alerts)
    {
        QStringList ids;
        for (const auto& alert : alerts)
            ids << alert.deviceId;
        return ids;
    }

    SecurityAlertService::KickAuthentication withPassword(std::shared_ptr<int> asked = nullptr) const
    {
        SecurityAlertService::KickAuthentication auth;
        const QString password = user_.password;
        auth.askPassword = [password, asked]() -> QCoro::Task<std::optional<QString>> {
            if (asked)
                ++*asked;
            co_return password;
        };
        auth.openFallback = [](QUrl) -> QCoro::Task<bool> { co_return false; };
        return auth;
    }

    zv::test::SignedInClients clients_;
    std::shared_ptr<host::SettingsPreferences> preferences_ = clients_.preferences();
    std::shared_ptr<Generation> generation_ = std::make_shared<Generation>();
    std::shared_ptr<DeviceTraffic> traffic_ = std::make_shared<DeviceTraffic>();
    zv::test::TestUser user_;
    matrix::Client* client_ = nullptr;
    std::unique_ptr<SecurityAlertService> service_;
};

TEST_F(SecurityAlertSynapse, FirstCheckOnThisMachineRecordsEveryDeviceSilently)
{
    const QString laptop = signInElsewhere(u"Laptop"_s);
    EXPECT_TRUE(check().isEmpty());
    QStringList expected{user_.deviceId, laptop};
    expected.sort();
    EXPECT_EQ(storedKnown(), expected);
    for (const QString& prefix : {u"known_devices_"_s, u"alerted_devices_"_s})
        EXPECT_EQ(platform::json::toQStringList(stored(prefix + user_.userId)), expected) << prefix.toStdString();
    EXPECT_TRUE(service_->pendingAlerts().isEmpty());
}

TEST_F(SecurityAlertSynapse, NewDeviceIsAlertedUntilItsDialogReachesTheScreen)
{
    check();
    const QString phone = signInElsewhere(u"Điện thoại của Lan"_s);
    const QString bare = signInElsewhere();

    const auto first = check();
    ASSERT_EQ(first.size(), 2);
    const auto alert = first[idsOf(first).indexOf(phone)];
    EXPECT_EQ(alert.displayName, u"Điện thoại của Lan"_s);
    EXPECT_EQ(alert.client.data(), client_);
    EXPECT_EQ(alert.ownerHash, SecurityAlertService::ownerHashOf(*client_));
    EXPECT_EQ(alert.sessionGeneration, generation_->value);
    const auto unnamed = first[idsOf(first).indexOf(bare)];
    EXPECT_EQ(unnamed.displayName, u"Thiết bị mới"_s);
    EXPECT_TRUE(service_->isCurrentAlert(alert));
    QStringList pending = storedPending();
    pending.sort();
    QStringList both{phone, bare};
    both.sort();
    EXPECT_EQ(pending, both);

    // Emitted again by every pass until presented.
    EXPECT_EQ(idsOf(check()), idsOf(first));

    runTask(service_->markPresented(unnamed));
    EXPECT_TRUE(idsOf(service_->pendingAlerts()).contains(bare)) << "only a claimed alert can be marked";

    ASSERT_TRUE(service_->claimPresentation(alert));
    EXPECT_FALSE(service_->claimPresentation(unnamed)) << "one presentation at a time";
    EXPECT_EQ(idsOf(service_->pendingAlerts()), QStringList{bare});
    runTask(service_->markPresented(alert));
    service_->releasePresentation(alert);
    EXPECT_FALSE(service_->claimPresentation(alert)) << "no longer the pending alert of its device";
    ASSERT_TRUE(service_->claimPresentation(unnamed)) << "the next alert once the first was released";
    service_->releasePresentation(unnamed);

    EXPECT_EQ(idsOf(check()), QStringList{bare});
    EXPECT_TRUE(storedKnown().contains(phone));
    EXPECT_EQ(storedPending(), QStringList{bare});

    // Presented once means known for good, also after a restart.
    service_ = makeService();
    EXPECT_EQ(idsOf(check()), QStringList{bare});
}

TEST_F(SecurityAlertSynapse, AlertNeverPresentedComesBackAfterARestart)
{
    check();
    const QString tablet = signInElsewhere(u"Tablet"_s);
    EXPECT_EQ(idsOf(check()), QStringList{tablet});
    service_ = makeService();
    EXPECT_EQ(idsOf(check()), QStringList{tablet});
}

TEST_F(SecurityAlertSynapse, OwnDeviceIsNeverAlertedEvenWhenTheStoreLacksIt)
{
    const QString other = signInElsewhere(u"Other"_s);
    const QString key = SecurityAlertService::storageKey(user_.userId);
    preferences_->setValue(key, QString::fromStdString(nlohmann::json::array({other.toStdString()}).dump()));
    EXPECT_TRUE(check().isEmpty());
    EXPECT_TRUE(storedKnown().contains(user_.deviceId));
}

TEST_F(SecurityAlertSynapse, MalformedStoredValueCountsAsAbsentAndTheOthersStillCount)
{
    const QString old = signInElsewhere(u"Old"_s);
    preferences_->setValue(SecurityAlertService::storageKey(user_.userId), u"{not json"_s);
    preferences_->setValue(u"known_devices_"_s + user_.userId,
        QString::fromStdString(nlohmann::json::array({old.toStdString(), user_.deviceId.toStdString()}).dump()));
    preferences_->setValue(u"alerted_devices_"_s + user_.userId, u"{\"known\": 5}"_s);
    const QString fresh = signInElsewhere(u"Fresh"_s);
    EXPECT_EQ(idsOf(check()), QStringList{fresh});
}

TEST_F(SecurityAlertSynapse, PendingAlertOfADeviceThatLeftIsDropped)
{
    check();
    const QString gone = signInElsewhere(u"Gone"_s);
    const auto alerts = check();
    ASSERT_EQ(idsOf(alerts), QStringList{gone});

    // The device signs out elsewhere (deleted with the account password).
    matrix::Api alerted(nullptr, zv::test::homeserverUrl());
    const nlohmann::json auth{{"type", "m.login.password"},
        {"identifier", {{"type", "m.id.user"}, {"user", user_.userId.toStdString()}}},
        {"password", user_.password.toStdString()}};
    alerted.setAccessToken(user_.accessToken);
    try {
        runTask(matrix::deleteDevice(alerted, gone));
    } catch (const matrix::MatrixException& challenge) {
        nlohmann::json withSession = auth;
        withSession["session"] = challenge.body().value("session", "");
        runTask(matrix::deleteDevice(alerted, gone, withSession));
    }
    ASSERT_FALSE(serverDeviceIds().contains(gone));

    EXPECT_TRUE(check().isEmpty());
    EXPECT_TRUE(service_->pendingAlerts().isEmpty());
    EXPECT_FALSE(service_->claimPresentation(alerts.front()));
    EXPECT_TRUE(storedPending().isEmpty());
}

TEST_F(SecurityAlertSynapse, FailedDeviceListEndsThePassAndTheNextCheckRunsAgain)
{
    traffic_->refuseLists = true;
    EXPECT_NO_THROW(check());
    EXPECT_FALSE(preferences_->contains(SecurityAlertService::storageKey(user_.userId)));
    traffic_->refuseLists = false;
    const int before = traffic_->listReads;
    check();
    EXPECT_EQ(traffic_->listReads, before + 1);
    EXPECT_EQ(storedKnown(), QStringList{user_.deviceId});
}

TEST_F(SecurityAlertSynapse, RequestsDuringAPassCollapseIntoOneMorePass)
{
    check();
    const int before = traffic_->listReads;
    traffic_->holdLists = true;
    std::vector<QCoro::Task<void>> calls;
    calls.push_back(service_->checkNewDevices(client_));
    QCoreApplication::processEvents();
    for (int i = 0; i < 10; ++i)
        calls.push_back(service_->checkNewDevices(client_));
    traffic_->holdLists = false;
    for (auto& call : calls)
        runTask(std::move(call));
    EXPECT_EQ(traffic_->listReads - before, 2);
}

TEST_F(SecurityAlertSynapse, AccountSwitchDuringAPassEndsItWithoutWritesOrAlerts)
{
    const QString other = signInElsewhere(u"Other"_s);
    traffic_->holdLists = true;
    QList<NewDeviceLoginAlert> emitted;
    QObject::connect(service_.get(), &SecurityAlertService::newDeviceAlert,
        [&](const NewDeviceLoginAlert& alert) { emitted.append(alert); });
    auto running = service_->checkNewDevices(client_);
    QCoreApplication::processEvents();
    generation_->value += 2;
    traffic_->holdLists = false;
    runTask(std::move(running));
    EXPECT_TRUE(emitted.isEmpty());
    EXPECT_FALSE(preferences_->contains(SecurityAlertService::storageKey(user_.userId)));

    // The next call belongs to the new generation and starts afresh: a first check again.
    check();
    QStringList expected{user_.deviceId, other};
    expected.sort();
    EXPECT_EQ(storedKnown(), expected);
}

TEST_F(SecurityAlertSynapse, KickDeviceSignsItOutThroughThePasswordStep)
{
    check();
    const QString intruder = signInElsewhere(u"Intruder"_s);
    const auto alerts = check();
    ASSERT_EQ(idsOf(alerts), QStringList{intruder});
    auto asked = std::make_shared<int>(0);
    EXPECT_TRUE(runTask(service_->kickDevice(client_, intruder, withPassword(asked))));
    EXPECT_EQ(*asked, 1) << "the server asks for the password";
    EXPECT_FALSE(serverDeviceIds().contains(intruder));
    EXPECT_FALSE(storedKnown().contains(intruder));
    EXPECT_TRUE(check().isEmpty());
}

TEST_F(SecurityAlertSynapse, KickDeviceCancelledAtThePasswordKeepsTheDevice)
{
    check();
    const QString device = signInElsewhere(u"Keep"_s);
    SecurityAlertService::KickAuthentication cancel;
    cancel.askPassword = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    cancel.openFallback = [](QUrl) -> QCoro::Task<bool> { co_return false; };
    EXPECT_FALSE(runTask(service_->kickDevice(client_, device, cancel)));
    EXPECT_TRUE(serverDeviceIds().contains(device));
}

TEST_F(SecurityAlertSynapse, EarlierSessionCannotClaimMarkOrKick)
{
    check();
    const QString device = signInElsewhere(u"Late"_s);
    const auto alerts = check();
    ASSERT_EQ(alerts.size(), 1);
    generation_->value += 1;
    EXPECT_FALSE(service_->isCurrentAlert(alerts.front()));
    EXPECT_FALSE(service_->claimPresentation(alerts.front()));
    EXPECT_TRUE(service_->pendingAlerts().isEmpty());
    const int deletions = traffic_->deletions;
    EXPECT_FALSE(runTask(service_->kickDevice(client_, device, withPassword())));
    EXPECT_EQ(traffic_->deletions, deletions) << "no request for a session that is gone";
    EXPECT_TRUE(serverDeviceIds().contains(device));
}

TEST_F(SecurityAlertSynapse, ClientWithoutASessionIsIgnored)
{
    matrix::Client* loggedOut = clients_.open(nullptr, traffic_);
    const int before = traffic_->listReads;
    EXPECT_TRUE(check(*service_, loggedOut).isEmpty());
    EXPECT_TRUE(check(*service_, nullptr).isEmpty());
    EXPECT_EQ(traffic_->listReads, before);
}

TEST_F(SecurityAlertSynapse, AtMost128PendingIdsAreStored)
{
    check();
    QStringList added;
    for (int i = 0; i < 130; ++i)
        added << signInElsewhere(u"Bulk %1"_s.arg(i));
    const auto alerts = check();
    ASSERT_EQ(alerts.size(), 130);
    const QStringList pending = storedPending();
    EXPECT_EQ(pending.size(), SecurityAlertService::kMaxStoredPending);
    EXPECT_EQ(pending, idsOf(alerts).mid(0, SecurityAlertService::kMaxStoredPending));
}

} // namespace
