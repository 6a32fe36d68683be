#include "app/draft_quit_flush.h"

#include "core/storage/encrypted_draft_store.h"
#include "platform/async/event_wait.h"

#include <QCoreApplication>
#include <QDebug>

#include <QCoro/QCoroTask>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QCoro::Task<void> flushAllThen(std::shared_ptr<bool> finished)
{
    try {
        auto flushing = EncryptedDraftStore::instance().flushAll();
        co_await std::move(flushing);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [Drafts] Không lưu được bản nháp trước khi thoát: "_s
                + QString::fromUtf8(error.what());
    } catch (...) {
        qWarning().noquote() << u"⚠️ [Drafts] Không lưu được bản nháp trước khi thoát"_s;
    }
    *finished = true;
}

} // namespace

void installDraftFlushOnQuit(QObject* context, std::chrono::milliseconds limit)
{
    auto* application = QCoreApplication::instance();
    if (!application || !context)
        return;
    QObject::connect(application, &QCoreApplication::aboutToQuit, context, [limit] {
        auto finished = std::make_shared<bool>(false);
        auto flushing = flushAllThen(finished);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!*finished && std::chrono::steady_clock::now() < deadline)
            zv::platform::async::processEventsFor(std::chrono::milliseconds(20));
        if (!*finished)
            qWarning().noquote() << u"⚠️ [Drafts] Hết thời gian chờ lưu bản nháp khi thoát"_s;
    });
}

} // namespace zv
