// One fresh sign-in on an empty store, timed: the Matrix service, the room service and the providers as the
// application composes them, signed in with a password on a real homeserver. From the moment the sign-in
// completes it records when the room list's rows (the fast list: sliding sync placeholders merged into the room
// service's sorted rooms) first reach 50, and when the classic sync's rooms reach the room service's list
// (the first 50, and all of them).
//
// Run by sliding_first_window.py, which prepares the homeserver and its account, gives each run an empty HOME
// on a private session bus with an unlocked keyring, and hands the password on stdin:
//   sliding_first_window HOMESERVER_URL USER ROOMS < password
// It prints one JSON object of figures (milliseconds) on stdout; diagnostics go to stderr.

#include "app/room_service_setup.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/providers/sliding_room_list_providers.h"
#include "core/matrix/session/matrix_service.h"
#include "host/services/registrations.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

using namespace Qt::StringLiterals;

namespace {

struct Figures
{
    std::optional<qint64> slidingRows50;  // the fast list shows 50 rows
    std::optional<int> placeholdersIn50;  // how many of them were sliding sync placeholders then
    std::optional<qint64> classicRooms50; // the room service lists 50 rooms from the classic sync
    std::optional<qint64> classicAll;     // the room service lists every room of the account
};

nlohmann::json toJson(const std::optional<qint64>& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

QCoro::Task<int> measure(zv::MatrixService& matrix, zv::platform::state::ProviderContainer& providers,
    QString homeserver, QString user, QString password, int rooms)
{
    co_await matrix.initialize();

    Figures figures;
    QElapsedTimer sinceSignIn;
    QElapsedTimer sinceSubmit;
    bool signedIn = false;
    const auto look = [&] {
        if (!signedIn)
            return;
        const auto& rows = providers.read(zv::slidingRoomListProvider);
        if (!figures.slidingRows50 && rows.size() >= 50) {
            figures.slidingRows50 = sinceSignIn.elapsed();
            int placeholders = 0;
            for (std::size_t i = 0; i < 50; ++i)
                placeholders += rows[i].isPlaceholder() ? 1 : 0;
            figures.placeholdersIn50 = placeholders;
        }
        const auto& listed = providers.read(zv::roomListProvider);
        if (!figures.classicRooms50 && listed.size() >= 50)
            figures.classicRooms50 = sinceSignIn.elapsed();
        if (!figures.classicAll && int(listed.size()) >= rooms)
            figures.classicAll = sinceSignIn.elapsed();
    };
    // The room list screen watches these; the listeners keep them built, as the screen does.
    QObject listener;
    providers.listen(zv::slidingRoomListProvider, &listener, look);
    providers.listen(zv::roomListProvider, &listener, look);

    sinceSubmit.start();
    co_await matrix.loginWithPassword(homeserver, password, user);
    const qint64 signInMs = sinceSubmit.elapsed();
    sinceSignIn.start();
    signedIn = true;
    look();

    // Every change of either list is seen by a listener; the timer only bounds the wait.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &listener, look);
    poll.start(5);
    while ((!figures.slidingRows50 || !figures.classicAll) && sinceSignIn.elapsed() < 300'000) {
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(5);
        co_await qCoro(&tick, &QTimer::timeout);
    }
    poll.stop();

    const nlohmann::json out{
        {"sign_in_ms", signInMs},
        {"first_50_rows_ms", toJson(figures.slidingRows50)},
        {"placeholders_in_first_50", figures.placeholdersIn50 ? nlohmann::json(*figures.placeholdersIn50) : nlohmann::json(nullptr)},
        {"classic_first_50_rooms_ms", toJson(figures.classicRooms50)},
        {"classic_all_rooms_ms", toJson(figures.classicAll)},
        {"rooms", rooms},
    };
    std::cout << out.dump() << std::endl;

    // The device goes again, so the account on the homeserver stays as it was.
    try {
        co_await matrix.logout();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sign-out after the measure failed: %s\n", error.what());
    }
    co_return figures.slidingRows50 && figures.classicAll ? 0 : 3;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"Zentrivo"_s);
    QCoreApplication::setApplicationName(u"Zentrivo"_s);
    if (argc != 4) {
        std::fprintf(stderr, "usage: sliding_first_window HOMESERVER_URL USER ROOMS < password\n");
        return 2;
    }
    const QString homeserver = QString::fromLocal8Bit(argv[1]);
    const QString user = QString::fromLocal8Bit(argv[2]);
    const int rooms = QString::fromLocal8Bit(argv[3]).toInt();
    std::string password;
    std::getline(std::cin, password);
    if (password.empty() || rooms < 50) {
        std::fprintf(stderr, "sliding_first_window: a password on stdin and at least 50 rooms are needed\n");
        return 2;
    }

    zv::platform::PlatformRegistry registry;
    zv::host::registerSqlite(registry.registrarFor(zv::platform::names::sqlite));
    zv::host::registerPreferences(registry.registrarFor(zv::platform::names::preferences));
    zv::host::registerSecureStorage(registry.registrarFor(zv::platform::names::secureStorage));
    zv::platform::setRegistry(&registry);

    int result = 1;
    {
        zv::MatrixService::Dependencies dependencies;
        dependencies.defaultHomeserverUrl = homeserver;
        zv::MatrixService matrix(std::move(dependencies));
        zv::MatrixServiceSessionAccess access(matrix);
        zv::platform::state::ProviderContainer providers;
        providers.overrideWith(zv::matrixServiceProvider,
            [session = &access](zv::platform::state::Ref&) -> zv::MatrixSessionAccess* { return session; });
        zv::RoomServiceSetup roomService(matrix, access);
        try {
            result = QCoro::waitFor(
                measure(matrix, providers, homeserver, user, QString::fromStdString(password), rooms));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "sliding_first_window: %s\n", error.what());
        }
    }
    zv::platform::setRegistry(nullptr);
    return result;
}
