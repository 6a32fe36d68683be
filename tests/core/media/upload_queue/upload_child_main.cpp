// One run of the application as the crash tests need it: a process of its own that signs in (or restores the
// session of its previous run), joins the room, and either queues the file it is given (mode "enqueue") or lets
// the queue restore what an earlier run left (mode "resume"). It reports on stdout, one line each:
//   STAGE <stage>                 every stage the job enters
//   ENQUEUED <answer>             the queue's answer to enqueue
//   SENT <event id> / FAILED <reason>
//   JOURNAL <database path>\t<staged folder>   once the queue is closed
// The test kills it with SIGKILL, or ZV_TEST_CRASH_POINT stops it at a step of the job.
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/session/matrix_service.h"
#include "core/media/upload_jobs/media_upload_journal.h"
#include "core/media/upload_queue/media_upload_queue.h"
#include "host/services/keychain_secure_storage.h"
#include "host/services/registrations.h"
#include "platform/matrix/client/client.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QCoro/QCoroTimer>

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QString setting(const char* name)
{
    return qEnvironmentVariable(name);
}

void report(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QCoro::Task<int> runChild()
{
    const QString homeserver = setting("ZV_CHILD_HOMESERVER");
    const QString userId = setting("ZV_CHILD_USER");
    const QString roomId = setting("ZV_CHILD_ROOM");
    const QString jobId = setting("ZV_CHILD_JOB");
    const bool enqueue = setting("ZV_CHILD_MODE") == u"enqueue"_s;

    zv::MatrixService::Dependencies dependencies;
    dependencies.defaultHomeserverUrl = homeserver;
    zv::MatrixService service(std::move(dependencies));
    co_await service.initialize();
    if (!service.isLoggedIn()) {
        co_await service.loginWithPassword(homeserver, setting("ZV_CHILD_PASSWORD"), userId);
        if (!service.isLoggedIn()) {
            report(u"FAILED sign-in"_s);
            co_return 2;
        }
    }
    matrix::Client& client = service.client();
    // Joining a room already joined changes nothing.
    co_await client.joinRoom(roomId);
    bool joined = co_await client.waitForRoomJoined(roomId, 60s);
    if (!joined) {
        report(u"FAILED join"_s);
        co_return 2;
    }

    zv::MatrixRoomServiceImpl rooms(service);
    zv::RoomMediaSends& media = rooms.media();
    // An encrypted room has a port once the client can encrypt.
    for (int i = 0; i < 600 && !media.resolveMediaUploadRoom(roomId); ++i)
        co_await QCoro::sleepFor(100ms);
    const auto queue = media.mediaUploadQueue();
    if (!queue) {
        report(u"FAILED queue"_s);
        co_return 2;
    }

    std::optional<zv::MediaUploadJob> ended;
    QObject::connect(queue.get(), &zv::MediaUploadQueue::jobsChanged, queue.get(),
        [&](const QList<zv::MediaUploadJob>& jobs) {
            static std::optional<zv::MediaUploadStage> last;
            for (const zv::MediaUploadJob& job : jobs) {
                if (job.id != jobId)
                    continue;
                if (last != job.stage)
                    report(u"STAGE "_s + zv::toString(job.stage));
                last = job.stage;
                if (job.stage == zv::MediaUploadStage::sent || job.stage == zv::MediaUploadStage::failed)
                    ended = job;
            }
        });

    if (enqueue) {
        QFile file(setting("ZV_CHILD_FILE"));
        if (!file.open(QIODevice::ReadOnly)) {
            report(u"FAILED file"_s);
            co_return 2;
        }
        const QByteArray bytes = file.readAll();
        const zv::MediaUploadJob job = zv::MediaUploadJob::queued(jobId, roomId, zv::MediaUploadKind::file,
            jobId + u".bin"_s, u"application/octet-stream"_s, bytes.size(), QDateTime::currentDateTimeUtc(),
            std::nullopt, std::nullopt);
        zv::MediaUploadJournalRejection answer = co_await queue->enqueue(job, bytes);
        report(u"ENQUEUED "_s + zv::toString(answer));
    }
    for (int i = 0; i < 3000 && !ended; ++i)
        co_await QCoro::sleepFor(100ms);
    co_await queue->dispose();
    if (!ended) {
        report(u"FAILED timeout"_s);
        co_return 3;
    }
    if (ended->stage == zv::MediaUploadStage::sent) {
        report(u"SENT "_s + ended->eventId.value_or(QString()));
    } else {
        report(u"FAILED "_s + zv::toString(ended->failure.value_or(zv::MediaUploadFailure{}).reason));
    }
    zv::MediaUploadJournal& journal = zv::MediaUploadJournal::instance();
    report(u"JOURNAL "_s + journal.databasePath() + u'\t' + journal.stagedDirectoryOf(userId));
    co_return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(u"ZentrivoTests"_s);
    QGuiApplication::setApplicationName(u"zentrivo-upload-child"_s);

    zv::platform::PlatformRegistry registry;
    zv::host::registerSqlite(registry.registrarFor(zv::platform::names::sqlite));
    zv::host::registerPreferences(registry.registrarFor(zv::platform::names::preferences));
    registry.registrarFor(zv::platform::names::secureStorage)
        .provide(std::make_shared<zv::host::KeychainSecureStorage>(setting("ZV_CHILD_KEYRING_SERVICE")));
    zv::platform::setRegistry(&registry);

    int code = 1;
    auto running = [&]() -> QCoro::Task<void> {
        try {
            code = co_await runChild();
        } catch (const std::exception& error) {
            report(u"FAILED "_s + QString::fromUtf8(error.what()));
            code = 4;
        }
        QCoreApplication::exit(code);
    }();
    app.exec();
    zv::platform::setRegistry(nullptr);
    return code;
}
