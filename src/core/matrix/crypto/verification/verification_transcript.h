#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

namespace zv {

// A short trace of every device verification in the application log under "VERIFY-TRACE": the user's actions,
// the verification's states and its to-device events, with key material, long base64 runs and number lists
// masked, ids shortened and user ids cut to their first letter. It also decides which of the Matrix client
// library's verification log lines are kept and masks its warnings. Stateless.
struct VerificationTranscript
{
    // "action=<text>": accept, reject, confirm, cancel, sas, scan, or "<operation>-error type=<error type>".
    static void recordAction(const QString& text);
    // "state=<text>": the verification's state each time it changes.
    static void recordState(const QString& text);
    // One line for a verification or encrypted to-device event; other events are not recorded.
    static void recordToDevice(const nlohmann::json& content, const QString& sender, const QString& type);
    // The line of an event whose content names it under "event_type" or "event".
    static QString formatToDevice(const nlohmann::json& content, const QString& sender);
    static QString sanitize(const QString& text);

    // "[Key Verification] <Received|Sending> type <m.key.verification.request|ready|start|done|cancel>" for a
    // one-line text that reads so followed by ":" and a JSON object; none for every other line, for a line
    // containing "VERIFY-TRACE" and for the start of a QR reciprocation.
    static std::optional<QString> filterSdkVerificationLog(const QString& line);
    // Cuts the line at the first "content:", masks the values of key-like fields, then sanitises it.
    static QString redactSdkWarning(const QString& line);
};

} // namespace zv
