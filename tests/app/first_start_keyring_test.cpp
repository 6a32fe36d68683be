// A first start on a machine whose Secret Service has no unlocked keyring collection (none yet, or a locked one
// outside a desktop session whose unlock prompt cannot show or was cancelled): the shell says so on screen, and
// starts on a retry once the collection is unlocked.
//
// Every case runs on the process's private session bus with the project's test keyring started without a
// collection (or locked).
#include "app/feature_screens.h"
#include "app/root_view.h"
#include "app/router_view.h"
#include "app/secure_storage_gate.h"
#include "platform/securestore/secure_store_error.h"
#include "shared/widgets/vanu_button.h"
#include "tests/app/shell_over_service_fixture.h"
#include "tests/support/private_session_bus.h"

#include <QLabel>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::PrivateSessionBus;

const auto* const kBus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

class FirstStartWithoutKeyring : public test::ShellOverServiceFixture
{
protected:
    void SetUp() override
    {
        test::ShellOverServiceFixture::SetUp();
        registerFeatureScreens(screens_);
    }

    void keyring(const QString& command)
    {
        const auto failure = PrivateSessionBus::keyring(command);
        ASSERT_FALSE(failure) << failure->toStdString();
    }

    // The service's first start fails on the keyring and the root view shows the notice in place of the page.
    SecureStorageGate* startToTheNotice(MatrixService& service)
    {
        EXPECT_THROW(test::runTask(service.initialize(), 60s), std::exception);
        EXPECT_EQ(service.state(), MatrixServiceState::error);
        EXPECT_TRUE(isSecureStorageFailure(service.initializationFailure()));
        mount(service, u"/"_s, QSize(1000, 760));
        QCoreApplication::processEvents();
        auto* shown = root_->findChild<SecureStorageGate*>();
        if (!shown) {
            ADD_FAILURE() << "no gate around the pages";
            return nullptr;
        }
        EXPECT_TRUE(shown->isBlocking());
        EXPECT_TRUE(shown->notice()->isVisible()) << "the notice stands in for the page";
        EXPECT_FALSE(root_->routerView()->isVisible());
        EXPECT_EQ(shown->title()->text(), u"Chưa mở được kho khóa bảo mật của hệ thống"_s);
        EXPECT_TRUE(shown->body()->text().contains(u"gnome-keyring hoặc KWallet"_s));
        EXPECT_TRUE(shown->body()->text().contains(u"rồi bấm \"Thử lại\""_s));
        EXPECT_TRUE(shown->retryButton()->isVisible());
        return shown;
    }

    // The keyring started as `command`, the first start up to the notice and one retry in vain; null when the
    // notice never came.
    SecureStorageGate* startInVain(const QString& command, MatrixService& service)
    {
        keyring(command);
        if (HasFatalFailure())
            return nullptr;
        SecureStorageGate* shown = startToTheNotice(service);
        if (shown)
            retryInVain(service, *shown);
        return shown;
    }

    // A retry while the keyring is still unusable keeps the notice and says so.
    void retryInVain(MatrixService& service, SecureStorageGate& shown)
    {
        QTest::mouseClick(shown.retryButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return shown.status()->isVisible(); }, 60s));
        EXPECT_EQ(shown.status()->text(), u"Kho khóa vẫn chưa dùng được. Hãy kiểm tra lại rồi thử lại."_s);
        EXPECT_TRUE(shown.notice()->isVisible());
        EXPECT_EQ(service.state(), MatrixServiceState::error);
    }
};

TEST_F(FirstStartWithoutKeyring, WithoutACollectionTheNoticeSaysWhatToDoAndARetryKeepsIt)
{
    MatrixService& service = startService();
    startInVain(u"start-without-collection"_s, service);
}

TEST_F(FirstStartWithoutKeyring, ALockedCollectionShowsTheNoticeAndARetryStartsOnceItIsUnlocked)
{
    MatrixService& service = startService();
    SecureStorageGate* shown = startInVain(u"start-locked"_s, service);
    ASSERT_NE(shown, nullptr);
    ASSERT_FALSE(HasFatalFailure());

    // The collection is unlocked (as a desktop sign-in does): the retry starts the service, and the first run
    // goes on to onboarding.
    keyring(u"unlock"_s);
    ASSERT_FALSE(HasFatalFailure());
    QTest::mouseClick(shown->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return service.state() == MatrixServiceState::loggedOut; }, 60s));
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown->isBlocking());
    EXPECT_FALSE(shown->notice()->isVisible());
    EXPECT_TRUE(root_->routerView()->isVisible());
    EXPECT_EQ(location(), u"/onboarding"_s);
}

// Only a failure of the secure store stops the pages; any other start-up failure leaves them to their own
// error handling.
TEST(SecureStorageFailure, IsFoundThroughTheServiceErrorAndNestedCauses)
{
    const auto store = std::make_exception_ptr(
        platform::SecureStoreError(platform::SecureStoreError::Code::Other, u"secure storage write failed"_s));
    EXPECT_TRUE(isSecureStorageFailure(store));
    EXPECT_TRUE(isSecureStorageFailure(std::make_exception_ptr(MatrixServiceError(u"x"_s, u"CODE"_s, store))));
    std::exception_ptr nested;
    try {
        try {
            std::rethrow_exception(store);
        } catch (...) {
            std::throw_with_nested(std::runtime_error("opening the database"));
        }
    } catch (...) {
        nested = std::current_exception();
    }
    EXPECT_TRUE(isSecureStorageFailure(nested));
    EXPECT_FALSE(isSecureStorageFailure(std::make_exception_ptr(std::runtime_error("disk full"))));
    EXPECT_FALSE(isSecureStorageFailure(std::make_exception_ptr(MatrixServiceError(u"x"_s))));
    EXPECT_FALSE(isSecureStorageFailure(nullptr));
}

} // namespace
} // namespace zv
