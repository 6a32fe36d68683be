#pragma once

// A page of a window in the light or the dark theme, for the sheets of the conversation screen that open over it,
// and screenshots of the window named after the theme.

#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zv::test {

class ThemedPageTest : public ::testing::TestWithParam<ThemeMode>
{
public:
    static std::string paramName(const ::testing::TestParamInfo<ThemeMode>& info)
    {
        return info.param == ThemeMode::dark ? "dark" : "light";
    }

protected:
    void SetUp() override
    {
        env_.setThemeMode(GetParam());
        window_ = std::make_unique<QWidget>();
        window_->resize(480, 800);
        page_ = new QWidget(window_.get());
        page_->setGeometry(window_->rect());
        window_->show();
    }

    QString themeName() const { return GetParam() == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"); }

    bool screenshot(const QString& name)
    {
        QCoreApplication::processEvents();
        return env_.screenshot(*window_, name + u'_' + themeName());
    }

    WorkspaceEnvironment env_;
    std::unique_ptr<QWidget> window_;
    QWidget* page_ = nullptr;
};

} // namespace zv::test
