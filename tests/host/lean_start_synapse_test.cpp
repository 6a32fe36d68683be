// The host as a user meets it, in this process on the offscreen platform: the window loads libApp.so, the
// user signs in with a password on the sign-in screen against the local homeserver and reaches the signed-in
// shell, and nothing of that maps a heavy engine (web engine, Qt Quick and QML, Qt Multimedia, GStreamer,
// ZXing, OpenCV, speech, dlib and BLAS, a local model, the HEIF decoders) or the OpenGL driver stack, neither
// once started nor once signed in. Those load with the first use of their service.
#include "host/app_view.h"
#include "host/main_window.h"
#include "host/services/keychain_secure_storage.h"
#include "platform/services/preferences_service.h"
#include "platform/services/service_names.h"
#include "tests/support/engine_libraries.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"
#include "tests/support/build_paths.h"
#include "tests/support/clear_secrets.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

// The visible widget of `root` with the object name, or null.
QWidget* visibleNamed(QWidget* root, const QString& name)
{
    for (QWidget* widget : root->findChildren<QWidget*>(name))
        if (widget->isVisible())
            return widget;
    return nullptr;
}

template <class T>
QList<T*> visibleOfClass(QWidget* root, const char* className = nullptr)
{
    QList<T*> found;
    for (T* widget : root->findChildren<T*>())
        if (widget->isVisible() && (!className || qstrcmp(widget->metaObject()->className(), className) == 0))
            found.append(widget);
    return found;
}

TEST(LeanStart, SigningInWithAPasswordBringsUpNoEngine)
{
    // The test program itself links none of them.
    ASSERT_EQ(engineLibrariesIn(mappedFiles()).join(u' ').toStdString(), "");
    const TestUser user = runTask(registerUser(u"lean"_s));

    qputenv("ZV_APP_LIBRARY", QByteArrayLiteral(ZV_APP_LIBRARY_PATH));
    qputenv("ZV_ASSET_BASE_DIR", zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)).toUtf8());
    qputenv("ZV_DEFAULT_HOMESERVER", homeserverUrl().toString().toUtf8());
    host::MainWindow window;
    platform::PlatformRegistry& registry = window.appView()->registry();
    // A returning user past the introduction, whose secrets go to a keyring entry of this test's own.
    registry.require<platform::PreferencesService>(platform::names::preferences)
        ->setValue(u"vanu_has_seen_onboarding"_s, true);
    auto secrets = std::make_shared<host::KeychainSecureStorage>(u"ZentrivoLeanStartTest-"_s
                                                                 + QUuid::createUuid().toString(QUuid::WithoutBraces));
    registry.registrarFor(platform::names::secureStorage).provide(secrets);
    window.show();

    QWidget* login = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (login = visibleNamed(&window, u"LoginScreen"_s)) != nullptr; }, 60s));
    EXPECT_FALSE(mappedFilesNamed(u"libApp.so"_s).isEmpty());
    // Started: the services that wait for the first frame have come up by now too.
    QTest::qWait(2000);
    EXPECT_EQ(engineLibrariesIn(mappedFiles()).join(u' ').toStdString(), "");
    QLineEdit* userField = nullptr;
    QLineEdit* passwordField = nullptr;
    for (QLineEdit* field : visibleOfClass<QLineEdit>(login)) {
        if (field->echoMode() == QLineEdit::Password)
            passwordField = field;
        else if (!userField)
            userField = field;
    }
    ASSERT_NE(userField, nullptr);
    ASSERT_NE(passwordField, nullptr);
    const QList<QAbstractButton*> signIn = visibleOfClass<QAbstractButton>(login, "zv::sign_in::LoginButton");
    ASSERT_EQ(signIn.size(), 1);

    QTest::keyClicks(userField, user.localpart);
    QTest::keyClicks(passwordField, user.password);
    QTest::mouseClick(signIn.first(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return visibleNamed(&window, u"MainShellPage"_s) != nullptr; }, 90s));
    // The shell fills in its first sync and room list.
    QTest::qWait(2000);

    EXPECT_EQ(engineLibrariesIn(mappedFiles()).join(u' ').toStdString(), "");
    // Nor any engine plugin: the reading-aloud service installed at start-up has made no voice.
    EXPECT_EQ(mappedFilesNamed(u"libzv_engine_"_s).join(u' ').toStdString(), "");
    clearSecrets(*secrets);
}

} // namespace
} // namespace zv::test
