// Kill -9 anywhere loses and duplicates nothing: a process of its own queues a 20 MB file for a plain or an
// encrypted room and is killed in the middle of the upload (a throttling proxy in front of the homeserver keeps
// it there), once the job has reached sending, or right after the homeserver answered the send. The next run of
// that process restores the job and finishes it. Bob, on a client of his own, then finds exactly one message of
// the job in the room whose attachment decrypts to the original bytes, and the journal holds no row and no
// staged file of it.
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"
#include "tests/core/media/upload_queue/throttling_proxy.h"
#include "tests/support/case_names.h"

#include "core/matrix/rooms/room_media_sends.h"
#include "core/media/upload_jobs/media_upload_journal.h"
#include "host/services/keychain_secure_storage.h"
#include "platform/crypto/random.h"
#include "platform/crypto/sha256.h"
#include "platform/db/database.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using nlohmann::json;

constexpr qint64 kFileBytes = 20 * 1024 * 1024;

enum class Crash { midUpload, atSending, afterSendAnswered };

struct CrashCase
{
    const char* what;
    bool encrypted;
    Crash crash;
};

void PrintTo(const CrashCase& c, std::ostream* out)
{
    *out << c.what;
}

// One run of the child process; its report lines are kept.
class ChildRun
{
public:
    explicit ChildRun(const QProcessEnvironment& environment)
    {
        process_.setProcessEnvironment(environment);
        process_.setProgram(QStringLiteral(ZV_UPLOAD_CHILD));
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
            output_ += process_.readAllStandardOutput();
        });
        process_.start();
    }
    ~ChildRun()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    bool finished(std::chrono::milliseconds limit)
    {
        return waitUntil([&] { return process_.state() == QProcess::NotRunning; }, limit);
    }
    void kill()
    {
        process_.kill();
        process_.waitForFinished(10000);
    }
    QProcess& process() { return process_; }
    QStringList lines()
    {
        output_ += process_.readAllStandardOutput();
        return QString::fromUtf8(output_).split(u'\n', Qt::SkipEmptyParts);
    }
    QString valueOf(const QString& tag)
    {
        for (const QString& line : lines()) {
            if (line.startsWith(tag + u' '))
                return line.mid(tag.size() + 1);
        }
        return {};
    }
    QString diagnostics() { return QString::fromUtf8(output_ + process_.readAllStandardError().right(4000)); }

private:
    QProcess process_;
    QByteArray output_;
};

class MediaUploadCrash : public RoomServiceSynapseFixture, public ::testing::WithParamInterface<CrashCase>
{
protected:
    void TearDown() override
    {
        // The child's secrets live under a keyring service name of its own.
        host::KeychainSecureStorage childSecrets(childKeyring_);
        QStringList keys;
        bool listed = false;
        childSecrets.listKeys(QString(), [&](const platform::SecureStorageOutcome&, const QStringList& found) {
            keys = found;
            listed = true;
        });
        waitUntil([&] { return listed; }, 10s);
        for (const QString& key : keys) {
            bool removed = false;
            childSecrets.remove(key, [&](const platform::SecureStorageOutcome&) { removed = true; });
            waitUntil([&] { return removed; }, 10s);
        }
        RoomServiceSynapseFixture::TearDown();
    }

    QProcessEnvironment childEnvironment(const TestUser& alice, const QString& proxyUrl, const QString& roomId,
        const QString& file, const QString& jobId, const QString& mode) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            environment.insert(QString::fromLatin1(name), childHome_.filePath(QString::fromLatin1(name)));
        environment.insert(u"ZV_CHILD_KEYRING_SERVICE"_s, childKeyring_);
        environment.insert(u"ZV_CHILD_HOMESERVER"_s, proxyUrl);
        environment.insert(u"ZV_CHILD_USER"_s, alice.userId);
        environment.insert(u"ZV_CHILD_PASSWORD"_s, alice.password);
        environment.insert(u"ZV_CHILD_ROOM"_s, roomId);
        environment.insert(u"ZV_CHILD_FILE"_s, file);
        environment.insert(u"ZV_CHILD_JOB"_s, jobId);
        environment.insert(u"ZV_CHILD_MODE"_s, mode);
        environment.remove(u"ZV_TEST_CRASH_POINT"_s);
        return environment;
    }

    // Bob's room: private, encrypted when asked, Alice invited.
    QString createRoom(MatrixService& bob, const TestUser& alice, bool encrypted)
    {
        json body{{"name", "Crash"}, {"preset", "private_chat"}, {"invite", json::array({alice.userId.toStdString()})}};
        if (encrypted) {
            body["initial_state"] = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
                {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
        }
        const json answer = runTask(bob.client().request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body));
        const QString roomId = platform::json::readString(answer, "room_id");
        EXPECT_TRUE(runTask(bob.client().waitForRoomJoined(roomId, 20s), 30s));
        return roomId;
    }

    // The ids of the events Alice sent to the room that carry a message (encrypted or not).
    static QStringList messagesOf(MatrixService& bob, const QString& roomId, const QString& aliceId)
    {
        const json page = runTask(bob.client().request("GET",
            matrix::Api::clientPath({u"rooms"_s, roomId, u"messages"_s}), {{u"dir"_s, u"b"_s}, {u"limit"_s, u"100"_s}}));
        QStringList ids;
        for (const json& event : page.value("chunk", json::array())) {
            const QString type = platform::json::readString(event, "type");
            if (platform::json::readString(event, "sender") == aliceId
                && (type == u"m.room.message"_s || type == u"m.room.encrypted"_s))
                ids.append(platform::json::readString(event, "event_id"));
        }
        return ids;
    }

    QTemporaryDir childHome_;
    const QString childKeyring_ = u"ZentrivoUploadChild-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

TEST_P(MediaUploadCrash, TheNextRunSendsTheJobExactlyOnceAndLeavesNothingBehind)
{
    const CrashCase& c = GetParam();
    const TestUser alice = runTask(registerUser(u"crash-alice"_s));
    const TestUser bobUser = runTask(registerUser(u"crash-bob"_s));
    MatrixService& bob = startSignedIn(bobUser);
    const QString roomId = createRoom(bob, alice, c.encrypted);
    ASSERT_FALSE(HasFailure());

    const QUrl homeserver = homeserverUrl();
    ThrottlingProxy proxy(0, homeserver.host(), quint16(homeserver.port()));
    ASSERT_TRUE(proxy.isListening());
    const QString proxyUrl = u"http://127.0.0.1:"_s + QString::number(proxy.port());

    QTemporaryDir files;
    const QString file = files.filePath(u"original.bin"_s);
    const QByteArray original = platform::crypto::randomBytes(kFileBytes);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(original), kFileBytes);
    }
    const QString jobId = u"crash-job-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);

    // The first run: killed where the case says.
    {
        QProcessEnvironment environment = childEnvironment(alice, proxyUrl, roomId, file, jobId, u"enqueue"_s);
        if (c.crash == Crash::midUpload)
            proxy.setRate(3 * 1024 * 1024);
        if (c.crash == Crash::atSending)
            environment.insert(u"ZV_TEST_CRASH_POINT"_s, u"sending"_s);
        if (c.crash == Crash::afterSendAnswered)
            environment.insert(u"ZV_TEST_CRASH_POINT"_s, u"sent"_s);
        ChildRun first(environment);
        if (c.crash == Crash::midUpload) {
            ASSERT_TRUE(waitUntil([&] { return proxy.uploadBytes() >= 4 * 1024 * 1024; }, 240s)) << first.diagnostics().toStdString();
            EXPECT_LT(proxy.uploadBytes(), kFileBytes);
            first.kill();
        }
        ASSERT_TRUE(first.finished(240s)) << first.diagnostics().toStdString();
        EXPECT_EQ(first.process().exitStatus(), QProcess::CrashExit) << first.diagnostics().toStdString();
        EXPECT_TRUE(first.lines().contains(u"ENQUEUED none"_s)) << first.diagnostics().toStdString();
        if (c.crash != Crash::midUpload)
            EXPECT_TRUE(first.lines().contains(u"STAGE sending"_s)) << first.diagnostics().toStdString();
        EXPECT_FALSE(first.lines().contains(u"STAGE sent"_s));
    }

    // The next run restores the job and finishes it.
    proxy.setRate(0);
    ChildRun next(childEnvironment(alice, proxyUrl, roomId, file, jobId, u"resume"_s));
    ASSERT_TRUE(next.finished(300s)) << next.diagnostics().toStdString();
    ASSERT_EQ(next.process().exitCode(), 0) << next.diagnostics().toStdString();
    const QString eventId = next.valueOf(u"SENT"_s);
    ASSERT_FALSE(eventId.isEmpty()) << next.diagnostics().toStdString();

    const QStringList journalPaths = next.valueOf(u"JOURNAL"_s).split(u'\t');
    ASSERT_EQ(journalPaths.size(), 2);
    EXPECT_TRUE(QDir(journalPaths[1]).entryList(QDir::Files).isEmpty());
    {
        auto db = platform::db::Database::open(journalPaths[0]);
        auto rows = db.prepare(u"SELECT COUNT(*) FROM media_upload_journal WHERE user_key = ?1"_s);
        rows.bind(1, MediaUploadJournal::userKeyOf(alice.userId));
        ASSERT_TRUE(rows.step());
        EXPECT_EQ(rows.columnInt64(0), 0);
    }

    // Bob sees one message of the job, the one the next run reported, decrypting to the original bytes.
    ASSERT_TRUE(waitUntil([&] { return messagesOf(bob, roomId, alice.userId).contains(eventId); }, 60s));
    EXPECT_EQ(messagesOf(bob, roomId, alice.userId), QStringList({eventId}));
    MatrixRoomServiceImpl& bobRooms = roomServiceOf(bob);
    std::optional<QByteArray> received;
    ASSERT_TRUE(waitUntil([&] {
        received = runTask(bobRooms.media().downloadAttachmentBytes(roomId, eventId), 120s);
        return received && !received->isEmpty();
    }, 120s));
    EXPECT_EQ(received->size(), kFileBytes);
    EXPECT_EQ(platform::crypto::sha256(*received).toHex(), platform::crypto::sha256(original).toHex());
}

INSTANTIATE_TEST_SUITE_P(Table, MediaUploadCrash,
    ::testing::Values(CrashCase{"plain_mid_upload", false, Crash::midUpload},
        CrashCase{"plain_at_sending", false, Crash::atSending},
        CrashCase{"plain_after_send_answered", false, Crash::afterSendAnswered},
        CrashCase{"encrypted_mid_upload", true, Crash::midUpload},
        CrashCase{"encrypted_at_sending", true, Crash::atSending},
        CrashCase{"encrypted_after_send_answered", true, Crash::afterSendAnswered}),
    CaseName());

} // namespace
} // namespace zv::test
