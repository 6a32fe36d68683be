// Services this build does not provide yet or that Linux lacks. Each is registered under its name as an
// unavailable service that says why, so callers can tell the user instead of failing silently.
#include "host/services/registrations.h"

namespace zv::host {

namespace {
void provideUnavailable(const Registrar& registrar, const char* what)
{
    registrar.provide(std::make_shared<platform::UnavailableService>(QString::fromUtf8(what)));
}
} // namespace

void registerAudioSession(const Registrar& r) { provideUnavailable(r, "audio session configuration is not available in this build"); }
void registerPushCore(const Registrar& r) { provideUnavailable(r, "push messaging is not available on Linux"); }
void registerPushMessaging(const Registrar& r) { provideUnavailable(r, "push messaging is not available on Linux"); }
void registerImageCompression(const Registrar& r) { provideUnavailable(r, "image compression is not available in this build"); }

} // namespace zv::host
