#pragma once

#include <QString>

namespace zv {

// Whether a chat text looks like a task, a deadline or an appointment, without any network call: cheap enough
// to run for every text message the chat room draws.
class SmartDateKeywordDetector
{
public:
    static bool hasTaskOrDateIntent(const QString& text);
};

} // namespace zv
