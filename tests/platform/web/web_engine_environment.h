#pragma once

#include <QtGlobal>

namespace zv::test {

// Chromium as the web view tests run it: no sandbox (the tests may run as root in a container) and none of
// the browser's own network traffic (updates, safe browsing, metrics). Set before the Qt application starts,
// from a static initialiser of the test executable.
inline bool quietChromium()
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--no-sandbox --disable-background-networking --disable-component-update --disable-sync "
                "--disable-domain-reliability --disable-breakpad --no-first-run --no-pings "
                "--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}

} // namespace zv::test
