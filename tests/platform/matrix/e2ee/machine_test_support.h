#pragma once

// Devices of the local test homeserver driven at the encryption layer: each has its own store file, a real
// session (access token and device id) and a CryptoMachine, and syncs by hand so that a test decides when
// to-device messages and room events are read.

#include "host/services/registrations.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/transaction_id.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace matrix::test {

// One device: a session of a user with its store and machine.
struct TestDevice {
    zv::test::TestUser user;
    std::shared_ptr<Api> api;
    std::unique_ptr<MatrixStore> store;
    std::unique_ptr<e2ee::CryptoMachine> machine;
    QByteArray pickleKey;
    QString since;

    // The machine as a restart makes it: a new one on the same store and pickle key.
    void restart()
    {
        machine.reset();
        machine = std::make_unique<e2ee::CryptoMachine>(api, store->crypto(), user.userId, user.deviceId, pickleKey);
        machine->initialize();
    }

    QString userId() const { return user.userId; }
    QString deviceId() const { return user.deviceId; }

    // One /sync without waiting: to-device events, device list changes and key counts go to the machine
    // as sync processing hands them over. Returns the response.
    nlohmann::json sync()
    {
        Query query{{QStringLiteral("timeout"), QStringLiteral("0")}};
        if (!since.isEmpty())
            query.emplace_back(QStringLiteral("since"), since);
        const nlohmann::json response =
            zv::test::runTask(api->request("GET", Api::clientPath({QStringLiteral("sync")}), query));
        since = zv::platform::json::readString(response, "next_batch");
        const nlohmann::json toDevice = response.value("to_device", nlohmann::json::object())
                                            .value("events", nlohmann::json::array());
        announced = machine->processToDevice(toDevice);
        const auto lists = response.value("device_lists", nlohmann::json::object());
        machine->deviceListsChanged(zv::platform::json::toQStringList(lists.value("changed", nlohmann::json::array())),
                                    zv::platform::json::toQStringList(lists.value("left", nlohmann::json::array())));
        machine->oneTimeKeysCounts(response.value("device_one_time_keys_count", nlohmann::json()),
                                   response.value("device_unused_fallback_key_types", nlohmann::json()));
        return response;
    }

    // The room's timeline events of a sync response.
    static std::vector<nlohmann::json> timeline(const nlohmann::json& response, const QString& roomId)
    {
        std::vector<nlohmann::json> events;
        const auto rooms = response.value("rooms", nlohmann::json::object()).value("join", nlohmann::json::object());
        const auto room = rooms.find(roomId.toStdString());
        if (room == rooms.end())
            return events;
        for (const auto& event : room->value("timeline", nlohmann::json::object()).value("events", nlohmann::json::array()))
            events.push_back(event);
        return events;
    }

    // Syncs until an event with this id shows up in the room (at most `attempts` syncs).
    std::optional<nlohmann::json> syncUntilEvent(const QString& roomId, const QString& eventId, int attempts = 20)
    {
        for (int i = 0; i < attempts; ++i) {
            const auto response = sync();
            for (const auto& event : timeline(response, roomId)) {
                if (zv::platform::json::readString(event, "event_id") == eventId)
                    return event;
            }
            QThread::msleep(100);
        }
        return std::nullopt;
    }

    QString send(const QString& roomId, const QString& type, const nlohmann::json& content)
    {
        const QString path = Api::clientPath({QStringLiteral("rooms"), roomId, QStringLiteral("send"), type,
                                              newTransactionId()});
        const auto answer = zv::test::runTask(api->request("PUT", path, {}, content));
        return zv::platform::json::readString(answer, "event_id");
    }

    // Encrypts and sends a message; its event id.
    QString sendEncrypted(const QString& roomId, const QString& body)
    {
        const nlohmann::json clear{{"msgtype", "m.text"}, {"body", body.toStdString()}};
        const auto content = zv::test::runTask(machine->encryptRoomEvent(roomId, QStringLiteral("m.room.message"), clear));
        return send(roomId, QStringLiteral("m.room.encrypted"), content);
    }

    nlohmann::json announced = nlohmann::json::array();
};

class MachineSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        zv::host::registerSqlite(registry_.registrarFor(zv::platform::names::sqlite));
        zv::platform::setRegistry(&registry_);
    }

    void TearDown() override
    {
        devices_.clear();
        zv::platform::setRegistry(nullptr);
    }

    // A device of `user` with a fresh store and machine; its keys are not uploaded yet.
    TestDevice& deviceFor(const zv::test::TestUser& user, QByteArray pickleKey = {})
    {
        const QString file = user.deviceId + QStringLiteral("-") + QString::number(devices_.size())
            + QStringLiteral(".db");
        auto device = std::make_unique<TestDevice>();
        device->user = user;
        device->api = std::make_shared<Api>(std::make_shared<zv::platform::http::HttpClient>(),
                                            zv::test::homeserverUrl(), user.accessToken);
        device->store = MatrixStore::open(folder_.filePath(file),
                                          zv::platform::crypto::randomBytes(32));
        device->pickleKey = pickleKey.isEmpty() ? zv::platform::crypto::randomBytes(32) : pickleKey;
        device->machine = std::make_unique<e2ee::CryptoMachine>(
            device->api, device->store->crypto(), user.userId, user.deviceId, device->pickleKey);
        devices_.push_back(std::move(device));
        return *devices_.back();
    }

    // A new user's first device, its account created and its keys uploaded.
    TestDevice& newDevice(const QString& prefix)
    {
        auto& device = deviceFor(zv::test::runTask(zv::test::registerUser(QStringLiteral("e2ee-") + prefix)));
        device.machine->initialize();
        zv::test::runTask(device.machine->uploadKeys());
        device.sync();
        return device;
    }

    // Another device of the same user (a password login), its keys uploaded.
    TestDevice& anotherDevice(const TestDevice& of)
    {
        Api anonymous(std::make_shared<zv::platform::http::HttpClient>(), zv::test::homeserverUrl());
        const nlohmann::json body{{"type", "m.login.password"},
                                  {"identifier", {{"type", "m.id.user"}, {"user", of.user.localpart.toStdString()}}},
                                  {"password", of.user.password.toStdString()}};
        RequestOptions options;
        options.authenticated = false;
        const auto answer = zv::test::runTask(
            anonymous.request("POST", Api::clientPath({QStringLiteral("login")}), {}, body, options));
        zv::test::TestUser user = of.user;
        user.accessToken = zv::platform::json::readString(answer, "access_token");
        user.deviceId = zv::platform::json::readString(answer, "device_id");
        auto& device = deviceFor(user);
        device.machine->initialize();
        zv::test::runTask(device.machine->uploadKeys());
        device.sync();
        return device;
    }

    // An encrypted room of `owner` that the others have joined.
    static QString encryptedRoom(TestDevice& owner, std::vector<TestDevice*> members)
    {
        nlohmann::json invite = nlohmann::json::array();
        for (auto* member : members)
            invite.push_back(member->userId().toStdString());
        nlohmann::json body = nlohmann::json::object();
        body["preset"] = "private_chat";
        body["invite"] = invite;
        body["initial_state"] = nlohmann::json::array({nlohmann::json{
            {"type", "m.room.encryption"}, {"state_key", ""}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
        const auto answer =
            zv::test::runTask(owner.api->request("POST", Api::clientPath({QStringLiteral("createRoom")}), {}, body));
        const QString roomId = zv::platform::json::readString(answer, "room_id");
        for (auto* member : members) {
            const nlohmann::json empty = nlohmann::json::object();
            zv::test::runTask(member->api->request("POST", Api::clientPath({QStringLiteral("join"), roomId}), {}, empty));
        }
        return roomId;
    }

    QTemporaryDir folder_;
    zv::platform::PlatformRegistry registry_;
    std::vector<std::unique_ptr<TestDevice>> devices_;
};

} // namespace matrix::test
