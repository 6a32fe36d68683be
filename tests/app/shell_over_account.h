#pragma once

// The application's shell over a real account of the local homeserver: the fixture's Matrix service with the
// session access the providers read, the room service's set-up and the shell services, the screens of every
// feature registered and the root view mounted; with helpers that act on the homeserver as another client would.
//
// Two ways in: attachShell() before the test signs in itself and mount() to show "/" in a wide window, or
// signIn() as a user and show() at a location in a window of a chosen size.

#include "app/feature_screens.h"
#include "app/room_service_setup.h"
#include "app/shell_screens.h"
#include "app/shell_services.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/theme/theme_providers.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "tests/app/shell_over_service_fixture.h"
#include "tests/support/first_visible.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>

namespace zv::test {

class ShellOverAccountFixture : public ShellOverServiceFixture
{
protected:
    void TearDown() override
    {
        unmount();
        shell_.reset();
        rooms_.reset();
        access_.reset();
        ShellOverServiceFixture::TearDown();
    }

    // The session access the providers read and the room service over `service`.
    void attachRooms(MatrixService& service)
    {
        // A second attachment (a sign-in, then the shell) takes down the first in the reverse order of its making:
        // the room service's set-up detaches itself from the session access it was made over as it goes, and the
        // shell services stand on that room service.
        shell_.reset();
        rooms_.reset();
        access_ = std::make_unique<MatrixServiceSessionAccess>(service);
        providers_.overrideWith(matrixServiceProvider, [session = access_.get()](platform::state::Ref&)
                                                           -> MatrixSessionAccess* { return session; });
        rooms_ = std::make_unique<RoomServiceSetup>(service, *access_);
        service_ = &service;
    }

    // The session access, the room service and the shell services over `service`.
    void attachShell(MatrixService& service)
    {
        attachRooms(service);
        shell_ = std::make_unique<ShellServices>(service, rooms_->service());
    }

    // The application's service with its room service, signed in as the user.
    MatrixService& signIn(const TestUser& user)
    {
        using namespace std::chrono_literals;
        MatrixService& service = startService();
        attachRooms(service);
        runTask(service.initialize(), 60s);
        runTask(service.loginWithPassword(homeserverUrl().toString(), user.password, user.localpart), 60s);
        return service;
    }

    // The application's shell over `service`, its root view showing "/" in a wide window.
    void mount(MatrixService& service)
    {
        registerScreens();
        ShellOverServiceFixture::mount(service, QStringLiteral("/"), QSize(1100, 760));
    }

    // The root view over the signed-in service, past the onboarding, in a window of `size`, showing `location`.
    void show(const QString& location, QSize size)
    {
        registerScreens();
        setOnboardingSeen();
        ShellOverServiceFixture::mount(*service_, location, size);
        settle();
    }

    MatrixRoomServiceImpl& roomService() const { return rooms_->service(); }
    platform::router::Router& router() const { return router_->router(); }

    template <class T>
    T* shown() const
    {
        return firstVisible<T>(*root_);
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    void setMode(ThemeMode mode)
    {
        providers_.read(themeModeProvider).setThemeMode(mode);
        settle();
    }

    // What the root view shows now, under the build's screenshot folder (or ZV_SCREENSHOT_DIR).
    bool shoot(const QString& name, bool settleFirst = true)
    {
        if (settleFirst)
            settle();
        QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
        QDir().mkpath(dir);
        return root_->grab().save(dir + u'/' + name + QStringLiteral(".png"));
    }

    static std::unique_ptr<matrix::Api> apiFor(const TestUser& user)
    {
        return std::make_unique<matrix::Api>(std::make_shared<platform::http::HttpClient>(), homeserverUrl(),
                                             user.accessToken);
    }

    // One client-server call as `user`.
    static nlohmann::json call(const TestUser& user, QByteArray method, QStringList path,
                               std::optional<nlohmann::json> body = std::nullopt)
    {
        auto api = apiFor(user);
        return runTask(api->request(std::move(method), matrix::Api::clientPath(std::move(path)), {}, std::move(body)));
    }

    // A full sync as `user`, seen afresh: the homeserver answers a repeated identical sync from its response
    // cache for minutes, so a poll for a receipt or a typing notice that arrived after the first answer would
    // never see it. Each call asks with a filter of its own.
    static nlohmann::json freshSync(const TestUser& user)
    {
        static int serial = 0;
        nlohmann::json filter;
        filter["room"]["timeline"]["limit"] = 10 + ++serial;
        matrix::Query query;
        query.emplace_back(QStringLiteral("filter"), QString::fromStdString(filter.dump()));
        auto api = apiFor(user);
        return runTask(api->request("GET", matrix::Api::clientPath({QStringLiteral("sync")}), std::move(query)));
    }

    static QString createRoom(matrix::Client& client, nlohmann::json body)
    {
        const auto answer =
            runTask(client.request("POST", QStringLiteral("/_matrix/client/v3/createRoom"), {}, std::move(body)));
        return platform::json::readString(answer, "room_id");
    }

    static QString createRoomAs(const TestUser& user, nlohmann::json body)
    {
        return platform::json::readString(call(user, "POST", {QStringLiteral("createRoom")}, std::move(body)),
                                          "room_id");
    }

    static void setDisplayName(const TestUser& user, const QString& name)
    {
        call(user, "PUT", {QStringLiteral("profile"), user.userId, QStringLiteral("displayname")},
             nlohmann::json{{"displayname", name.toStdString()}});
    }

    static void join(const TestUser& user, const QString& roomId)
    {
        call(user, "POST", {QStringLiteral("rooms"), roomId, QStringLiteral("join")}, nlohmann::json::object());
    }

    // The room's current state event of that type and key, as `user` sees it; null when there is none.
    static nlohmann::json stateOf(const TestUser& user, const QString& roomId, const QString& type,
                                  const QString& key = {})
    {
        try {
            return call(user, "GET", {QStringLiteral("rooms"), roomId, QStringLiteral("state"), type, key});
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    MatrixService* service_ = nullptr;
    std::unique_ptr<MatrixServiceSessionAccess> access_;
    std::unique_ptr<RoomServiceSetup> rooms_;
    std::unique_ptr<ShellServices> shell_;

private:
    // The screens of every feature and the shell's own, the shell services made over the signed-in service when
    // the test has not attached them before.
    void registerScreens()
    {
        if (!shell_)
            shell_ = std::make_unique<ShellServices>(*service_, rooms_->service());
        registerFeatureScreens(screens_);
        registerShellScreens(screens_, *shell_);
    }
};

} // namespace zv::test
