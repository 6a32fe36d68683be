#pragma once

#include "host/services/registrations.h"
#include "platform/crypto/random.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace matrix::test {

// A plain text message as a sync delivers it.
inline nlohmann::json message(const std::string& eventId, qint64 ts, const std::string& body = "hello",
                              const std::string& sender = "@alice:example.org")
{
    return {{"event_id", eventId},
            {"type", "m.room.message"},
            {"sender", sender},
            {"origin_server_ts", ts},
            {"content", {{"msgtype", "m.text"}, {"body", body}}}};
}

inline nlohmann::json stateEvent(const std::string& type, const std::string& stateKey, nlohmann::json content,
                                 const std::string& sender = "@alice:example.org")
{
    return {{"event_id", "$" + type + "/" + stateKey},
            {"type", type},
            {"state_key", stateKey},
            {"sender", sender},
            {"origin_server_ts", 1000},
            {"content", std::move(content)}};
}

// A store in a real SQLite file in a temporary folder, opened through the host's real database factory
// (installed as the process registry for the test's duration) under a fresh random key.
class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        zv::host::registerSqlite(registry_.registrarFor(zv::platform::names::sqlite));
        zv::platform::setRegistry(&registry_);
        key_ = zv::platform::crypto::randomBytes(32);
        store_ = MatrixStore::open(path(), key_);
    }

    void TearDown() override
    {
        store_.reset();
        zv::platform::setRegistry(nullptr);
    }

    QString path() const { return folder_.filePath(QStringLiteral("account.db")); }

    // Closes the store and opens the file again, as a restart does.
    MatrixStore& reopen()
    {
        store_.reset();
        store_ = MatrixStore::open(path(), key_);
        return *store_;
    }

    MatrixStore& store() { return *store_; }

    QTemporaryDir folder_;
    zv::platform::PlatformRegistry registry_;
    QByteArray key_;
    std::unique_ptr<MatrixStore> store_;
};

} // namespace matrix::test
