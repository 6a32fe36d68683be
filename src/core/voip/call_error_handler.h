#pragma once

#include <QString>

#include <exception>

namespace zv {

// Turns a failure of call set-up into one Vietnamese sentence for the user, and tells camera and microphone
// permission problems apart. Never fails.
class CallErrorHandler
{
public:
    CallErrorHandler() = delete;

    static QString formatError(const std::exception_ptr& error);
    static bool isCameraPermissionError(const std::exception_ptr& error);
    static bool isMicrophonePermissionError(const std::exception_ptr& error);

    // The same on an error's text form ("Exception: <message>" for an error raised with a message).
    static QString formatErrorText(const QString& raw);
    static bool isCameraPermissionErrorText(const QString& raw);
    static bool isMicrophonePermissionErrorText(const QString& raw);

    // An error's text form, trimmed: "Exception: " and the message of a standard exception.
    static QString rawText(const std::exception_ptr& error);
};

} // namespace zv
