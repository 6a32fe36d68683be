// The host program as a user runs it: i_Zentrivo as a process of its own, on an X server of this test alone
// (Xvfb) and on a profile of this test alone (data, configuration and cache folders, keyring entries under a
// service name of its own), over the local homeserver. The window is closed the way a window manager closes it,
// with a WM_DELETE_WINDOW message.
#include "host/close_request.h"
#include "host/services/keychain_secure_storage.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/matrix_api.h"
#include "tests/support/clear_secrets.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <nlohmann/json.hpp>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

// A cardinal or window property of a window; none when it has none.
std::optional<std::uint32_t> property32(xcb_connection_t* connection, xcb_window_t window, std::uint32_t name,
    std::uint32_t type)
{
    const auto cookie = xcb_get_property(connection, 0, window, name, type, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<std::uint32_t> value;
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

// The mapped top-level windows of a process.
struct ProcessWindows
{
    std::optional<xcb_window_t> main;    // the window no other window owns
    QList<xcb_window_t> transients;      // dialogs over a window of the process
};

// An X server of the test's own; each test starts one.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        // Xvfb writes the display number it took to the descriptor -displayfd names: its standard output here.
        server_.setProgram(u"Xvfb"_s);
        server_.setArguments({u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x1024x24"_s, u"-nolisten"_s,
            u"tcp"_s});
        server_.start();
        if (!server_.waitForStarted(10000))
            return;
        QByteArray number;
        QElapsedTimer waited;
        waited.start();
        while (!number.contains('\n') && waited.elapsed() < 20000 && server_.state() == QProcess::Running) {
            server_.waitForReadyRead(200);
            number += server_.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return;
        name_ = u":"_s + QString::fromLatin1(number.trimmed());
        connection_ = xcb_connect(name_.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection_)) {
            xcb_disconnect(connection_);
            connection_ = nullptr;
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        pid_ = host::internX11Atom(connection_, "_NET_WM_PID");
        transientFor_ = host::internX11Atom(connection_, "WM_TRANSIENT_FOR");
        protocols_ = host::internX11Atom(connection_, "WM_PROTOCOLS");
        deleteWindow_ = host::internX11Atom(connection_, "WM_DELETE_WINDOW");
    }

    ~VirtualDisplay()
    {
        if (connection_)
            xcb_disconnect(connection_);
        server_.terminate();
        if (!server_.waitForFinished(5000))
            server_.kill();
        server_.waitForFinished(5000);
    }

    bool isUp() const { return connection_ != nullptr; }
    const QString& name() const { return name_; }

    ProcessWindows windowsOf(qint64 processId) const
    {
        ProcessWindows found;
        const auto cookie = xcb_query_tree(connection_, root_);
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, cookie, nullptr);
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t window = children[i];
            if (property32(connection_, window, pid_, XCB_ATOM_CARDINAL) != std::uint32_t(processId))
                continue;
            const auto attributesCookie = xcb_get_window_attributes(connection_, window);
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(connection_, attributesCookie, nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable)
                continue;
            if (property32(connection_, window, transientFor_, XCB_ATOM_WINDOW))
                found.transients.append(window);
            else
                found.main = window;
        }
        std::free(tree);
        return found;
    }

    // What a window manager sends when the user closes the window.
    void requestClose(xcb_window_t window) const
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols_;
        event.data.data32[0] = deleteWindow_;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

private:
    QProcess server_;
    QString name_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::uint32_t pid_ = XCB_ATOM_NONE;
    std::uint32_t transientFor_ = XCB_ATOM_NONE;
    std::uint32_t protocols_ = XCB_ATOM_NONE;
    std::uint32_t deleteWindow_ = XCB_ATOM_NONE;
};

class HostProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(profile_.isValid());
        ASSERT_TRUE(display_.isUp()) << "Xvfb did not start";
    }

    void TearDown() override
    {
        if (host_.state() != QProcess::NotRunning) {
            host_.kill();
            host_.waitForFinished(5000);
        }
        // The profile's keyring entries go with the test.
        clearSecrets(secrets_);
    }

    // The profile of a user who signed in before: the session the registration opened is the saved one.
    void saveSession(const TestUser& user)
    {
        const nlohmann::json credentials{{"userId", user.userId.toStdString()},
            {"accessToken", user.accessToken.toStdString()}, {"deviceId", user.deviceId.toStdString()},
            {"homeserver", homeserverUrl().toString().toStdString()}};
        bool written = false;
        secrets_.write(u"matrix_credentials"_s, QByteArray::fromStdString(credentials.dump()),
            [&](const platform::SecureStorageOutcome& outcome) {
                EXPECT_EQ(outcome.status, platform::SecureStorageOutcome::Status::Ok) << outcome.message.toStdString();
                written = true;
            });
        ASSERT_TRUE(waitUntil([&] { return written; }, 20s));
    }

    void startHost(const QList<std::pair<QString, QString>>& extra = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : extra)
            environment.insert(name, value);
        const QString home = profile_.path();
        environment.insert(u"HOME"_s, home);
        environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
        environment.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
        environment.insert(u"XDG_CACHE_HOME"_s, home + u"/cache"_s);
        environment.insert(u"XDG_RUNTIME_DIR"_s, home + u"/runtime"_s);
        QDir(home).mkpath(u"runtime"_s);
        QFile::setPermissions(home + u"/runtime"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ExeOwner);
        environment.insert(u"ZV_KEYRING_SERVICE"_s, service_);
        environment.insert(u"ZV_DEFAULT_HOMESERVER"_s, homeserverUrl().toString());
        environment.insert(u"ZV_APP_LIBRARY"_s, QStringLiteral(ZV_APP_LIBRARY_PATH));
        environment.insert(u"DISPLAY"_s, display_.name());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        host_.setProcessEnvironment(environment);
        host_.setProcessChannelMode(QProcess::MergedChannels);
        host_.start(QStringLiteral(ZV_HOST_PATH), {});
        ASSERT_TRUE(host_.waitForStarted(10000));
    }

    // Waits for the host's window, and for `dialogs` dialogs over it.
    std::optional<xcb_window_t> waitForWindow(int dialogs, std::chrono::milliseconds limit)
    {
        ProcessWindows windows;
        waitUntil([&] {
            windows = display_.windowsOf(host_.processId());
            return windows.main && windows.transients.size() >= dialogs;
        }, limit);
        if (windows.transients.size() < dialogs)
            return std::nullopt;
        return windows.main;
    }

    QTemporaryDir profile_;
    VirtualDisplay display_;
    const QString service_ = u"ZentrivoHostProgramTest-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    host::KeychainSecureStorage secrets_{service_};
    QProcess host_;
};

// Ends the device's session as an administrator does; its access token dies with it.
void deleteDevice(const TestUser& user)
{
    const TestUser admin = runTask(registerUser(u"host-admin"_s, true));
    matrix::Api api(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), admin.accessToken);
    const QString path = u"/_synapse/admin/v2/users/"_s + matrix::Api::encodeSegment(user.userId) + u"/devices/"_s
        + matrix::Api::encodeSegment(user.deviceId);
    runTask(api.request("DELETE", path));
}

struct CloseCase {
    const char* name;
    bool signedIn; // a saved session: signed in, the program asks about the encryption key in a modal dialog
};

void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClosingTheWindow : public HostProgram, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingTheWindow, EndsTheProgramWithinTwoSeconds)
{
    if (GetParam().signedIn)
        saveSession(runTask(registerUser(u"host-close"_s)));
    startHost();
    const int dialogs = GetParam().signedIn ? 1 : 0;
    const std::optional<xcb_window_t> window = waitForWindow(dialogs, 90s);
    ASSERT_TRUE(window) << host_.readAll().right(4000).toStdString();

    display_.requestClose(*window);
    EXPECT_TRUE(host_.waitForFinished(2000)) << "still running 2 s after its window was asked to close";
    EXPECT_EQ(host_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host_.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ClosingTheWindow,
    ::testing::Values(CloseCase{"signed_out", false}, CloseCase{"signed_in_under_a_dialog", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostProgram, StartOnASessionDeletedElsewhereShowsTheSignedOutWindowAndKeepsRunning)
{
    const TestUser user = runTask(registerUser(u"host-revoked"_s));
    saveSession(user);
    deleteDevice(user);
    startHost();
    QByteArray output;
    const auto signedOut = [&] {
        output += host_.readAll();
        return output.contains("MatrixServiceState.loggedOut");
    };
    ASSERT_TRUE(waitUntil(signedOut, 60s)) << output.right(4000).toStdString();
    // It lives on, signed out: no dialog over its window, and the saved session is gone from the keyring.
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < 3000 && host_.state() == QProcess::Running)
        host_.waitForFinished(100);
    ASSERT_EQ(host_.state(), QProcess::Running) << output.right(4000).toStdString();
    const std::optional<xcb_window_t> window = waitForWindow(0, 10s);
    ASSERT_TRUE(window);
    EXPECT_TRUE(display_.windowsOf(host_.processId()).transients.isEmpty());
    std::optional<platform::SecureStorageOutcome::Status> saved;
    secrets_.read(u"matrix_credentials"_s, [&](const platform::SecureStorageOutcome& outcome, const QByteArray&) {
        saved = outcome.status;
    });
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }, 20s));
    EXPECT_EQ(*saved, platform::SecureStorageOutcome::Status::NotFound);

    display_.requestClose(*window);
    EXPECT_TRUE(host_.waitForFinished(2000));
    EXPECT_EQ(host_.exitStatus(), QProcess::NormalExit);
}

// One line of the program's console and when it was written: milliseconds of the monotonic clock, as Qt's
// "%{time boot}" prints them.
struct ConsoleLine {
    double ms = 0;
    QString text;
};

QList<ConsoleLine> consoleLines(const QByteArray& output)
{
    QList<ConsoleLine> lines;
    for (const QByteArray& raw : output.split('\n')) {
        const qsizetype bar = raw.indexOf('|');
        bool isTime = false;
        const double ms = bar > 0 ? raw.left(bar).trimmed().toDouble(&isTime) * 1000 : 0;
        if (isTime)
            lines.append({ms, QString::fromUtf8(raw.mid(bar + 1))});
    }
    return lines;
}

// The first line holding `marker`; none before it is written.
std::optional<ConsoleLine> firstLine(const QList<ConsoleLine>& lines, const QString& marker)
{
    for (const ConsoleLine& line : lines)
        if (line.text.contains(marker))
            return line;
    return std::nullopt;
}

// A signed-in start paints the shell first: push and its pusher, the call bridge and the encryption gate's check
// come up after that frame, within seconds, and the account is online. The session comes back from the keyring
// as on any restart; the program writes the moment of the shell's first frame (ZV_SHELL_PAINT_MARK) on the same
// clock as its console lines.
TEST_F(HostProgram, ASignedInStartPaintsTheShellBeforeTheServicesItDoesNotShow)
{
    const TestUser user = runTask(registerUser(u"host-deferred"_s));
    saveSession(user);
    const QString mark = profile_.filePath(u"shell-painted"_s);
    startHost({{u"ZV_SHELL_PAINT_MARK"_s, mark}, {u"QT_MESSAGE_PATTERN"_s, u"%{time boot}|%{message}"_s}});

    // What starts before the frame, as a check that the two clocks agree, and what waits for it.
    const QString beforeFrame = u"✅ Matrix service initialized"_s;
    const QStringList afterFrame{u"✅ Push notification service initialized"_s, u"✅ CallKit service initialized"_s,
        u"Cổng mã hoá: bắt đầu kiểm tra cho "_s + user.userId};
    QByteArray output;
    const auto allWritten = [&] {
        output += host_.readAll();
        const QList<ConsoleLine> lines = consoleLines(output);
        for (const QString& marker : afterFrame)
            if (!firstLine(lines, marker))
                return false;
        return QFileInfo::exists(mark) && firstLine(lines, beforeFrame).has_value();
    };
    ASSERT_TRUE(waitUntil(allWritten, 60s)) << output.right(6000).toStdString();

    QFile painted(mark);
    ASSERT_TRUE(painted.open(QIODevice::ReadOnly));
    const qint64 paintedNs = painted.readAll().trimmed().toLongLong();
    ASSERT_GT(paintedNs, 0);
    // The mark is written at the turn of the event loop after the frame, where the services waiting for the frame
    // start too, some just before it: a line up to kSameTurn before the mark counts as after the frame. The
    // console prints whole milliseconds.
    constexpr double kSameTurn = 10;
    const double paintedMs = std::floor(double(paintedNs) / 1e6);
    const QList<ConsoleLine> lines = consoleLines(output);
    EXPECT_LT(firstLine(lines, beforeFrame)->ms, paintedMs);
    for (const QString& marker : afterFrame)
        EXPECT_GE(firstLine(lines, marker)->ms, paintedMs - kSameTurn)
            << marker.toStdString() << " came before the first frame, at "
            << QString::number(firstLine(lines, marker)->ms, 'f', 0).toStdString() << " against "
            << QString::number(paintedMs, 'f', 0).toStdString() << " (ms of the clock)";

    // On the server: the pusher is there and the account is online.
    matrix::Api api(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), user.accessToken);
    const nlohmann::json pushers = runTask(api.request("GET", matrix::Api::clientPath({u"pushers"_s})));
    ASSERT_EQ(pushers.value("pushers", nlohmann::json::array()).size(), 1u) << pushers.dump();
    EXPECT_EQ(pushers["pushers"][0].value("app_id", std::string()), "com.zentrivo.app");
    // The server records the presence a sync sets on its own time.
    nlohmann::json presence;
    const auto online = [&] {
        presence = runTask(api.request("GET", matrix::Api::clientPath({u"presence"_s, user.userId, u"status"_s})));
        return presence.value("presence", std::string()) == "online";
    };
    EXPECT_TRUE(waitUntil(online, 10s)) << presence.dump();
}

} // namespace
} // namespace zv::test
