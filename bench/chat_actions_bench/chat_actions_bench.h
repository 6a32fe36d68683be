#pragma once

// The chat room screen's action benchmarks: one program, each area adding its figures from its own source file.
// A figure registers itself with a static ChatActionsFigure; main runs every figure, or those named on the
// command line.

#include <QString>

#include <functional>
#include <vector>

namespace zv::chatbench {

struct ChatActionsFigureEntry
{
    QString name;
    std::function<void()> run;
};

inline std::vector<ChatActionsFigureEntry>& chatActionsFigures()
{
    static std::vector<ChatActionsFigureEntry> figures;
    return figures;
}

struct ChatActionsFigure
{
    ChatActionsFigure(const char* name, std::function<void()> run)
    {
        chatActionsFigures().push_back({QString::fromUtf8(name), std::move(run)});
    }
};

} // namespace zv::chatbench
