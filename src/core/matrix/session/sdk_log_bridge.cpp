#include "core/matrix/session/sdk_log_bridge.h"

#include "core/matrix/crypto/verification/verification_transcript.h"
#include "core/services/app_log_service.h"


#include <memory>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kTag = u"MATRIX-SDK"_s;
const QString kHarmlessWarning =
    u"Tried to update inbound group session indexes of a session which was not found in the database!"_s;
const QString kKeyUploadRejected = u"Key upload was rejected by the homeserver"_s;
// The local cooldown refusal of the request layer; the library hands over its error as text only.
const QString kCooldownError = u"Local key-upload cooldown:"_s;

} // namespace

void SdkLogBridge::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    auto bridge = std::make_shared<SdkLogBridge>();
    auto& logs = matrix::Logs::instance();
    logs.setLevel(matrix::LogLevel::Error);
    logs.setCallback([bridge](const matrix::LogEvent& event) { bridge->handle(event); });
}

SdkLogBridge::SdkLogBridge(Clock clock)
    : clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

void SdkLogBridge::handle(const matrix::LogEvent& event)
{
    matrix::Logs::instance().clearRetained();
    switch (event.level) {
    case matrix::LogLevel::Warning:
        handleWarning(event);
        return;
    case matrix::LogLevel::Info:
        if (event.message.startsWith(u"[Key Verification]"_s)) {
            if (const auto line = VerificationTranscript::filterSdkVerificationLog(event.formatted()))
                AppLogService::debug(*line, kTag);
        }
        return;
    default:
        return;
    }
}

void SdkLogBridge::handleWarning(const matrix::LogEvent& event)
{
    if (event.message == kHarmlessWarning) {
        const auto now = clock_();
        if (!lastFolded_ || now - *lastFolded_ >= kFoldWindow) {
            QString line = event.message + u" (vô hại; lặp lại trong 30 giây tới được gộp"_s;
            if (foldedCount_ >= 1)
                line += u"; đợt trước đã gộp "_s + QString::number(foldedCount_) + u" dòng"_s;
            line += u")"_s;
            AppLogService::warn(line, {.details = std::nullopt, .tag = kTag});
            lastFolded_ = now;
            foldedCount_ = 0;
        } else {
            ++foldedCount_;
        }
        return;
    }
    if (event.message == kKeyUploadRejected) {
        if (event.error.startsWith(kCooldownError) || event.error.contains(u"Local key-upload cooldown"_s))
            return;
        AppLogService::warn(u"Key upload rejected; server details redacted; root unresolved"_s, {.details = std::nullopt, .tag = kTag});
        return;
    }
    AppLogService::warn(VerificationTranscript::redactSdkWarning(event.formatted()), {.details = std::nullopt, .tag = kTag});
}

} // namespace zv
