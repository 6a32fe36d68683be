// Runs the chat room screen's action figures on the offscreen platform: every figure, or those named as
// arguments. Run: `QT_QPA_PLATFORM=offscreen build-release/bench/chat_actions_bench/chat_actions_bench`.
#include "chat_actions_bench.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList wanted = QCoreApplication::arguments().mid(1);
    for (const auto& figure : zv::chatbench::chatActionsFigures()) {
        if (wanted.isEmpty() || wanted.contains(figure.name))
            figure.run();
    }
    std::fflush(stdout);
    return 0;
}
