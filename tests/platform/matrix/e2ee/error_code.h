#pragma once

#include "platform/matrix/e2ee/e2ee_error.h"

#include <gtest/gtest.h>

#include <functional>

namespace matrix::e2ee::test {

// The code of the E2eeError an action throws; a test failure when it throws none.
inline E2eeErrorCode errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const E2eeError& error) {
        return error.code();
    }
    ADD_FAILURE() << "no E2eeError thrown";
    return E2eeErrorCode::Library;
}

} // namespace matrix::e2ee::test
