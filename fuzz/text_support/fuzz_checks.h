#pragma once

// What the text, link, payload and signalling targets share: a check that stops the run naming the condition
// it broke, Qt's log silenced (the code under test logs every step; thousands of runs a second would drown a
// finding), and the one application object a target that needs an event loop or timers creates.

#include <QCoreApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#define ZV_FUZZ_CHECK(condition)                                                                              \
    do {                                                                                                      \
        if (!(condition)) {                                                                                   \
            std::fprintf(stderr, "check failed: %s\n", #condition);                                           \
            std::abort();                                                                                     \
        }                                                                                                     \
    } while (false)

namespace zv::fuzz {

inline const QtMessageHandler kQuietQt = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

inline QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "zv_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace zv::fuzz
