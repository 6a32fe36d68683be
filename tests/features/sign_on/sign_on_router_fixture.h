#pragma once

#include "app/app_router.h"
#include "app/feature_screens.h"
#include "app/matrix_service_session.h"
#include "app/screen_registry.h"
#include "core/matrix/session/pending_sign_ons.h"
#include "platform/router/router.h"
#include "tests/features/sign_on/sign_on_screen_fixture.h"

#include <QPointer>

#include <memory>

namespace zv::test {

// The application's router over the real route table and the screens the features register, on the test's
// own Matrix session: the callback routes show the sign-on callback page as the running application does.
class SignOnRouterTest : public SignOnScreenTest
{
protected:
    void SetUp() override
    {
        SignOnScreenTest::SetUp();
        registerFeatureScreens(screens_);
        session_ = std::make_unique<MatrixServiceSession>(*service_);
    }

    void TearDown() override
    {
        delete page_.data();
        router_.reset();
        session_.reset();
        SignOnScreenTest::TearDown();
    }

    platform::router::Router& router(const QString& defaultHomeserver)
    {
        router_ = std::make_unique<AppRouter>(AppRouter::Dependencies{
            .providers = *providers_,
            .screens = screens_,
            .session = *session_,
            .signOns = signOns_,
            .defaultHomeserverUrl = defaultHomeserver,
        });
        return router_->router();
    }

    // Navigates and shows the page the router then builds in the test's window, as the root view would.
    QWidget* show(const QString& location)
    {
        platform::router::Router& current = router_->router();
        current.go(location);
        delete page_.data();
        const platform::router::RouteState& state = current.state();
        page_ = current.pageBuilder(state)(state);
        page_->setParent(window_.get());
        page_->setGeometry(window_->rect());
        page_->show();
        return page_;
    }

    ScreenRegistry screens_;
    PendingSignOns signOns_;
    std::unique_ptr<MatrixServiceSession> session_;
    std::unique_ptr<AppRouter> router_;
    QPointer<QWidget> page_;
};

} // namespace zv::test
