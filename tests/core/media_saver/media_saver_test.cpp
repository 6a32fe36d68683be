#include "core/media_saver/media_saver.h"

#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::FaultReply;
using test::FaultServer;
using test::runTask;

// The room service's side of an attachment, as each test needs it.
class FakeRoom final : public RoomMediaAccess
{
public:
    QCoro::Task<AttachmentDownload> downloadAttachmentBytes(const QString& roomId, const QString& eventId) override
    {
        ++downloads;
        lastRoom = roomId;
        lastEvent = eventId;
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        co_return attachment;
    }

    AttachmentDownload attachment;
    QString failure;
    int downloads = 0;
    QString lastRoom, lastEvent;
};

// The signed-in Matrix session, as far as media requests need it.
class Session final : public MatrixMediaSession
{
public:
    bool isReady() const override { return homeserver.has_value(); }
    std::optional<QUrl> homeserverUrl() const override { return homeserver; }
    std::optional<QString> accessToken() const override { return token; }

    std::optional<QUrl> homeserver;
    std::optional<QString> token;
};

class RecordingSnackBars final : public SnackBarHost
{
public:
    void hideCurrent() override { log.append(u"hide"_s); }
    void show(const SnackBar& snackBar) override
    {
        log.append(u"show"_s);
        shown.append(snackBar);
    }

    QStringList log;
    QList<SnackBar> shown;
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class MediaSaverTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(home_.isValid()); }

    MediaSaver makeSaver(bool withRoom = true)
    {
        MediaSaver::Environment environment;
        environment.downloadsFolder = [this] { return downloads_; };
        environment.documentsFolder = [this] { return documents_; };
        environment.cacheFolder = [this] { return cache_; };
        environment.openFile = [this](const QString& path) {
            opened_.append(path);
            return openAnswer_;
        };
        MediaSaver saver(environment);
        if (withRoom)
            saver.setRoomMediaAccess(room_);
        saver.setMatrixSession(session_, [this] { return userId_; });
        return saver;
    }

    void useFaultServerAsHomeserver()
    {
        session_->homeserver = server_.url(u"/"_s);
        session_->token = u"secret-token"_s;
    }

    QTemporaryDir home_;
    QString downloads_ = home_.filePath(u"Downloads"_s);
    QString documents_ = home_.filePath(u"Documents"_s);
    QString cache_ = home_.filePath(u"cache"_s);
    std::shared_ptr<FakeRoom> room_ = std::make_shared<FakeRoom>();
    std::shared_ptr<Session> session_ = std::make_shared<Session>();
    std::optional<QString> userId_;
    RecordingSnackBars snackBars_;
    FaultServer server_;
    QStringList opened_;
    bool openAnswer_ = true;
};

TEST_F(MediaSaverTest, SavesACachedAttachmentWithoutARequest)
{
    room_->attachment.bytes = QByteArray("%PDF-1.7 quarterly");
    useFaultServerAsHomeserver();
    auto saver = makeSaver();

    const auto result = runTask(saver.downloadAndSave(u"$ev"_s, u"report.pdf"_s, u"mxc://hs.example/abc"_s, u"!r:hs"_s,
                                                      &snackBars_));

    EXPECT_TRUE(result.isSuccess);
    EXPECT_EQ(result.path, QDir(downloads_).filePath(u"report.pdf"_s));
    EXPECT_EQ(result.filename, u"report.pdf"_s);
    EXPECT_EQ(result.mimeType, u"application/pdf"_s);
    EXPECT_EQ(result.location, u"Thư mục Tải xuống"_s);
    EXPECT_EQ(result.bytes, QByteArray("%PDF-1.7 quarterly"));
    EXPECT_EQ(readFile(*result.path), QByteArray("%PDF-1.7 quarterly"));
    EXPECT_EQ(room_->lastRoom, u"!r:hs"_s);
    EXPECT_EQ(room_->lastEvent, u"$ev"_s);
    EXPECT_TRUE(server_.requests().isEmpty());

    EXPECT_EQ(snackBars_.log, (QStringList{u"hide"_s, u"show"_s, u"hide"_s, u"show"_s}));
    ASSERT_EQ(snackBars_.shown.size(), 2);
    EXPECT_EQ(snackBars_.shown[0].text, u"Đang tải report.pdf..."_s);
    EXPECT_EQ(snackBars_.shown[0].style, SnackBar::Style::progress);
    EXPECT_EQ(snackBars_.shown[1].text, u"Đã lưu report.pdf vào Thư mục Tải xuống"_s);
    EXPECT_EQ(snackBars_.shown[1].style, SnackBar::Style::success);
    EXPECT_EQ(snackBars_.shown[1].duration, std::chrono::seconds(5));
    EXPECT_EQ(snackBars_.shown[1].actionLabel, u"Mở"_s);
}

TEST_F(MediaSaverTest, SameNameGetsNumberedTwinsAndNothingIsOverwritten)
{
    auto saver = makeSaver();
    QStringList names;
    for (const QByteArray& content : {QByteArray("one"), QByteArray("two"), QByteArray("three")}) {
        room_->attachment.bytes = content;
        names.append(runTask(saver.downloadAndSave(u"$ev"_s, u"report.pdf"_s, {}, u"!r:hs"_s, &snackBars_)).filename);
    }
    EXPECT_EQ(names, (QStringList{u"report.pdf"_s, u"report_1.pdf"_s, u"report_2.pdf"_s}));
    EXPECT_EQ(readFile(QDir(downloads_).filePath(u"report.pdf"_s)), "one");
    EXPECT_EQ(readFile(QDir(downloads_).filePath(u"report_2.pdf"_s)), "three");
    EXPECT_EQ(snackBars_.shown.back().text, u"Đã lưu report_2.pdf vào Thư mục Tải xuống"_s);

    const auto bare = runTask(saver.saveBytes("x", u"notes.txt"_s));
    const auto bareTwin = runTask(saver.saveBytes("y", u"notes.txt"_s));
    EXPECT_EQ(bare.filename, u"notes.txt"_s);
    EXPECT_EQ(bareTwin.filename, u"notes_1.txt"_s);
}

TEST_F(MediaSaverTest, OpenActionOpensTheFileAndSaysSoWhenItCannot)
{
    room_->attachment.bytes = QByteArray("img");
    auto saver = makeSaver();
    const auto result = runTask(saver.downloadAndSave(u"$ev"_s, u"photo.png"_s, {}, u"!r:hs"_s, &snackBars_));
    const SnackBar saved = snackBars_.shown.back();
    ASSERT_TRUE(saved.action);

    saved.action();
    EXPECT_EQ(opened_, QStringList{*result.path});
    EXPECT_EQ(snackBars_.shown.size(), 2);

    openAnswer_ = false;
    saved.action();
    ASSERT_EQ(snackBars_.shown.size(), 3);
    EXPECT_EQ(snackBars_.shown.back().text, u"Không mở được tệp. Tệp vẫn đã lưu trong Thư mục Tải xuống."_s);
}

TEST_F(MediaSaverTest, EncryptedAttachmentThatCannotBeDecryptedIsNeverSavedAsCiphertext)
{
    room_->attachment = AttachmentDownload{std::nullopt, true};
    useFaultServerAsHomeserver();
    server_.on("/_matrix/client/v1/media/download/hs.example/cipher", FaultReply::body(200, "ciphertext"));
    auto saver = makeSaver();

    const auto result = runTask(saver.downloadAndSave(u"$ev"_s, u"scan.pdf"_s, u"mxc://hs.example/cipher"_s, u"!r:hs"_s,
                                                      &snackBars_));

    EXPECT_FALSE(result.isSuccess);
    EXPECT_EQ(result.errorKind, MediaDownloadErrorKind::decryptionFailed);
    EXPECT_EQ(result.errorMessage, u"Không thể giải mã tệp tin \"scan.pdf\" do thiết bị chưa có khoá bảo mật."_s);
    EXPECT_TRUE(server_.requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(downloads_).filePath(u"scan.pdf"_s)));
    EXPECT_EQ(snackBars_.shown.back().style, SnackBar::Style::error);
}

// --- fetching the media address when the room service has no bytes ---

struct AddressCase
{
    const char* name;
    const char* address;  // "<server>" stands for the fault server's own http address
    int status;           // what the homeserver answers
    bool saved;
    MediaDownloadErrorKind kind;
    bool requested;
};

class MediaAddress : public MediaSaverTest, public ::testing::WithParamInterface<AddressCase>
{
};

TEST_P(MediaAddress, IsFetchedOnlyAsMxcThroughAuthenticatedMedia)
{
    const auto& c = GetParam();
    useFaultServerAsHomeserver();
    server_.on("/_matrix/client/v1/media/download/hs.example/AbC_12-x", FaultReply::body(c.status, "picture bytes"));
    server_.on("/_matrix/client/v1/media/download/hs.example/Empty", FaultReply::body(200, ""));
    server_.on("/media/photo.jpg", FaultReply::body(200, "picture bytes"));
    auto saver = makeSaver();
    const QString address = QString::fromUtf8(c.address).replace(u"<server>"_s, server_.url(u""_s).toString());

    const auto result = runTask(saver.downloadAndSave(u"$ev"_s, u"photo.jpg"_s, address, u"!r:hs"_s, &snackBars_));

    EXPECT_EQ(result.isSuccess, c.saved);
    if (c.saved) {
        EXPECT_EQ(readFile(*result.path), "picture bytes");
    } else {
        EXPECT_EQ(result.errorKind, c.kind);
        EXPECT_EQ(snackBars_.shown.back().text, *result.errorMessage);
    }
    ASSERT_EQ(server_.requests().size(), c.requested ? 1 : 0);
    if (c.requested) {
        EXPECT_EQ(server_.requests().front().target, "/_matrix/client/v1/media/download/hs.example/"
                                                         + QUrl(address.trimmed()).path().mid(1).toUtf8());
        EXPECT_EQ(server_.requests().front().header("Authorization"), "Bearer secret-token");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MediaAddress,
    ::testing::Values(
        AddressCase{"MxcSaved", "mxc://hs.example/AbC_12-x", 200, true, MediaDownloadErrorKind::unknown, true},
        AddressCase{"MxcPaddedSaved", "  mxc://hs.example/AbC_12-x ", 200, true, MediaDownloadErrorKind::unknown, true},
        AddressCase{"MxcNotFound", "mxc://hs.example/AbC_12-x", 404, false, MediaDownloadErrorKind::notFound, true},
        AddressCase{"MxcUnauthorised", "mxc://hs.example/AbC_12-x", 401, false, MediaDownloadErrorKind::notFound, true},
        AddressCase{"MxcEmptyBody", "mxc://hs.example/Empty", 200, false, MediaDownloadErrorKind::notFound, true},
        AddressCase{"OtherHostRefused", "https://cdn.evil.example/photo.jpg", 200, false, MediaDownloadErrorKind::unknown, false},
        AddressCase{"PlainHttpOfTheHomeserverRefused", "<server>/media/photo.jpg", 200, false, MediaDownloadErrorKind::unknown,
                    false},
        AddressCase{"FileSchemeRefused", "file:///etc/passwd", 200, false, MediaDownloadErrorKind::unknown, false},
        AddressCase{"MxcPathTraversalRefused", "mxc://hs.example/../../admin", 200, false, MediaDownloadErrorKind::unknown, false},
        AddressCase{"MxcWithQueryRefused", "mxc://hs.example/AbC?x=1", 200, false, MediaDownloadErrorKind::unknown, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MediaSaverTest, SignedOutSessionFetchesNothing)
{
    server_.on("/_matrix/client/v1/media/download/hs.example/abc", FaultReply::body(200, "picture bytes"));
    session_->token = u"secret-token"_s;  // a token, but no homeserver: not ready
    auto saver = makeSaver();
    const auto result = runTask(saver.downloadAndSave(u"$ev"_s, u"x.jpg"_s, u"mxc://hs.example/abc"_s, u"!r:hs"_s));
    EXPECT_EQ(result.errorKind, MediaDownloadErrorKind::notFound);
    EXPECT_TRUE(server_.requests().isEmpty());
}

TEST_F(MediaSaverTest, MediaArrivingAfterTheSessionEndedIsNotSaved)
{
    useFaultServerAsHomeserver();
    FaultReply late = FaultReply::body(200, "picture bytes");
    late.headerDelay = std::chrono::milliseconds(400);
    server_.on("/_matrix/client/v1/media/download/hs.example/abc", late);
    auto saver = makeSaver();
    // The user signs out while the download runs.
    QTimer::singleShot(100, [this] { session_->homeserver.reset(); });

    const auto result = runTask(saver.downloadAndSave(u"$ev"_s, u"x.jpg"_s, u"mxc://hs.example/abc"_s, u"!r:hs"_s));

    EXPECT_EQ(server_.requests().size(), 1);
    EXPECT_FALSE(result.isSuccess);
    EXPECT_EQ(result.errorKind, MediaDownloadErrorKind::notFound);
    EXPECT_TRUE(QDir(downloads_).isEmpty());
}

TEST_F(MediaSaverTest, NoBytesAndNoAddressIsNotFound)
{
    auto saver = makeSaver();
    const auto result = runTask(saver.downloadAndSave(u"$ev"_s, u"clip.mp4"_s, std::nullopt, u"!r:hs"_s, &snackBars_));

    EXPECT_FALSE(result.isSuccess);
    EXPECT_EQ(result.errorKind, MediaDownloadErrorKind::notFound);
    EXPECT_EQ(result.errorMessage, u"Không tìm thấy nội dung tệp tin \"clip.mp4\" trên máy chủ."_s);
    EXPECT_EQ(result.filename, u"clip.mp4"_s);
    EXPECT_EQ(result.mimeType, u"video/mp4"_s);
    EXPECT_EQ(result.location, QString());
    EXPECT_EQ(result.path, std::nullopt);
    EXPECT_EQ(snackBars_.shown.back().style, SnackBar::Style::error);
    EXPECT_EQ(snackBars_.shown.back().text, *result.errorMessage);
}

TEST_F(MediaSaverTest, MissingMatrixClientIsAClassifiedFailure)
{
    room_->failure = u"MatrixServiceError: Matrix client not initialized"_s;
    auto saver = makeSaver();
    const auto result = runTask(saver.downloadAndSave(u"$ev"_s, u"a.png"_s, u"mxc://hs.example/x"_s, u"!r:hs"_s, &snackBars_));

    EXPECT_FALSE(result.isSuccess);
    EXPECT_EQ(result.errorKind, MediaDownloadErrorKind::unknown);
    EXPECT_EQ(result.errorMessage, u"Không thể tải tệp tin \"a.png\". Vui lòng thử lại sau."_s);
}

TEST_F(MediaSaverTest, WithoutARoomServiceNothingIsAskedOfIt)
{
    auto saver = makeSaver(false);
    const auto result = runTask(saver.downloadAndSave(u"$ev"_s, u"a.png"_s, u"mxc://hs.example/x"_s, u"!r:hs"_s));
    EXPECT_EQ(result.errorKind, MediaDownloadErrorKind::notFound);
    EXPECT_EQ(room_->downloads, 0);
}

TEST_F(MediaSaverTest, MessengerThatIsGoneIsNotUsed)
{
    room_->attachment.bytes = QByteArray("bytes");
    auto saver = makeSaver();
    auto gone = std::make_unique<RecordingSnackBars>();
    auto pending = saver.downloadAndSave(u"$ev"_s, u"a.png"_s, {}, u"!r:hs"_s, gone.get());
    gone.reset();
    EXPECT_TRUE(runTask(std::move(pending)).isSuccess);
}

// --- saving bytes the caller holds ---

TEST_F(MediaSaverTest, SaveBytesWithoutMessengerWritesQuietlyAsJpeg)
{
    const auto result = runTask(makeSaver().saveBytes("jpeg bytes", u"   "_s));
    EXPECT_TRUE(result.isSuccess);
    EXPECT_EQ(result.filename, u"media_file.jpg"_s);
    EXPECT_EQ(result.mimeType, u"image/jpeg"_s);
    EXPECT_EQ(readFile(QDir(downloads_).filePath(u"media_file.jpg"_s)), "jpeg bytes");
    EXPECT_TRUE(snackBars_.log.isEmpty());
}

TEST_F(MediaSaverTest, NoDownloadsFolderFallsBackToDocuments)
{
    downloads_.clear();
    const auto result = runTask(makeSaver().saveBytes("x", u"edited.jpg"_s));
    EXPECT_EQ(result.path, QDir(documents_).filePath(u"edited.jpg"_s));
    EXPECT_EQ(result.location, u"Thư mục Tải xuống"_s);
}

TEST_F(MediaSaverTest, NameFromAMessageStaysInsideTheFolder)
{
    const auto result = runTask(makeSaver().saveBytes("x", u"../../.config/autostart/evil.desktop"_s));
    ASSERT_TRUE(result.isSuccess);
    EXPECT_EQ(QFileInfo(*result.path).absolutePath(), QFileInfo(downloads_).absoluteFilePath());
}

struct StorageCase
{
    const char* name;
    const char* folder;
    const char* message;
};

class StorageFailure : public MediaSaverTest, public ::testing::WithParamInterface<StorageCase>
{
};

TEST_P(StorageFailure, IsReportedAsStoragePermission)
{
    QFile blocker(home_.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    downloads_ = QString::fromUtf8(GetParam().folder).replace(u"<home>"_s, home_.path());
    const auto result = runTask(makeSaver().saveBytes("x", u"a.jpg"_s, &snackBars_));
    EXPECT_FALSE(result.isSuccess);
    EXPECT_EQ(result.errorKind, MediaDownloadErrorKind::storagePermission);
    EXPECT_EQ(result.errorMessage, QString::fromUtf8(GetParam().message));
    EXPECT_EQ(snackBars_.shown.back().style, SnackBar::Style::error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StorageFailure,
    ::testing::Values(
        // A folder that cannot be created: a file stands where its parent should be.
        StorageCase{"FolderCannotBeCreated", "<home>/blocker/Downloads",
                    "Không thể lưu tệp \"a.jpg\" vào thiết bị. Vui lòng kiểm tra dung lượng trống rồi thử lại."},
        // A folder that exists but takes no new files, not even from root.
        StorageCase{"FileCannotBeWritten", "/proc",
                    "Không thể lưu tệp \"a.jpg\" vào thiết bị. Vui lòng kiểm tra quyền lưu trữ."}),
    [](const auto& info) { return std::string(info.param.name); });

// --- files prepared for sharing ---

TEST_F(MediaSaverTest, ShareCopyGoesToThePrivateFolderOfTheUser)
{
    userId_ = u"@an:hs.example"_s;
    auto saver = makeSaver();

    const auto first = runTask(saver.prepareDecryptedFileForShare(u"$ev"_s, u"Hợp đồng.pdf"_s, u"!r:hs"_s, QByteArray("plain")));
    const auto second = runTask(saver.prepareDecryptedFileForShare(u"$ev"_s, u"Hợp đồng.pdf"_s, u"!r:hs"_s, QByteArray("plain2")));

    EXPECT_EQ(room_->downloads, 0);
    const QString folder = QDir(cache_).filePath(
        u"vanu_share_cache/"_s
        + QString::fromLatin1(QCryptographicHash::hash("@an:hs.example", QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(saver.shareFolderFor(u"@an:hs.example"_s), folder);
    EXPECT_TRUE(first.isSuccess);
    EXPECT_EQ(first.path, QDir(folder).filePath(u"Hợp đồng.pdf"_s));
    EXPECT_EQ(second.path, QDir(folder).filePath(u"Hợp đồng_1.pdf"_s));
    // The name before the collision rule.
    EXPECT_EQ(second.filename, u"Hợp đồng.pdf"_s);
    EXPECT_EQ(second.location, u"Thư mục tạm chia sẻ"_s);
    EXPECT_EQ(readFile(*second.path), "plain2");

    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                        | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(folder).permissions() & (ownerOnly | others), ownerOnly);
    EXPECT_EQ(QFileInfo(QDir(cache_).filePath(u"vanu_share_cache"_s)).permissions() & others, QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(*first.path).permissions() & others, QFileDevice::Permissions());
}

TEST_F(MediaSaverTest, ShareCopyDecryptsThroughTheRoomService)
{
    room_->attachment.bytes = QByteArray("decrypted");
    auto saver = makeSaver();
    const auto result = runTask(saver.prepareDecryptedFileForShare(u"$ev"_s, u"a.jpg"_s, u"!r:hs"_s));
    EXPECT_TRUE(result.isSuccess);
    EXPECT_EQ(room_->downloads, 1);
    EXPECT_EQ(readFile(*result.path), "decrypted");
    EXPECT_EQ(QFileInfo(*result.path).absolutePath(), saver.shareFolderFor(QString()));
}

TEST_F(MediaSaverTest, ShareWithoutBytesIsADecryptionFailure)
{
    const auto result = runTask(makeSaver(false).prepareDecryptedFileForShare(u"$ev"_s, u"a.jpg"_s, u"!r:hs"_s, QByteArray()));
    EXPECT_FALSE(result.isSuccess);
    EXPECT_EQ(result.errorKind, MediaDownloadErrorKind::decryptionFailed);
    EXPECT_EQ(result.errorMessage, u"Không thể giải mã tệp tin \"a.jpg\" do thiết bị chưa có khoá bảo mật."_s);
    EXPECT_FALSE(QFileInfo::exists(QDir(cache_).filePath(u"vanu_share_cache"_s)));
}

TEST_F(MediaSaverTest, ShareDownloadFailureReachesTheCaller)
{
    room_->failure = u"MatrixServiceError: Matrix client not initialized"_s;
    auto saver = makeSaver();
    EXPECT_THROW(runTask(saver.prepareDecryptedFileForShare(u"$ev"_s, u"a.jpg"_s, u"!r:hs"_s)), std::runtime_error);
}

TEST_F(MediaSaverTest, SharedFilesAreRemovedAfterUseAndPerUser)
{
    auto saver = makeSaver();
    userId_ = u"@an:hs.example"_s;
    const auto mine = runTask(saver.prepareDecryptedFileForShare(u"$1"_s, u"a.jpg"_s, u"!r:hs"_s, QByteArray("a")));
    const auto mineToo = runTask(saver.prepareDecryptedFileForShare(u"$2"_s, u"b.jpg"_s, u"!r:hs"_s, QByteArray("b")));
    userId_ = u"@binh:hs.example"_s;
    const auto theirs = runTask(saver.prepareDecryptedFileForShare(u"$3"_s, u"c.jpg"_s, u"!r:hs"_s, QByteArray("c")));
    const auto saved = runTask(saver.saveBytes("d", u"d.jpg"_s));

    EXPECT_TRUE(saver.removeSharedFile(*mine.path));
    EXPECT_FALSE(QFileInfo::exists(*mine.path));
    // Only files inside the share folders.
    EXPECT_FALSE(saver.removeSharedFile(*saved.path));
    EXPECT_TRUE(QFileInfo::exists(*saved.path));
    EXPECT_FALSE(saver.removeSharedFile(QDir(saver.shareRoot()).filePath(u"../../Downloads/d.jpg"_s)));
    EXPECT_TRUE(QFileInfo::exists(*saved.path));

    saver.clearShareCache(u"@an:hs.example"_s);
    EXPECT_FALSE(QFileInfo::exists(*mineToo.path));
    EXPECT_TRUE(QFileInfo::exists(*theirs.path));
    saver.clearShareCache();
    EXPECT_FALSE(QFileInfo::exists(saver.shareRoot()));
    EXPECT_TRUE(QFileInfo::exists(*saved.path));
}

TEST(MediaDownloadResultText, NamesTheOutcome)
{
    MediaDownloadResult result;
    result.mimeType = u"image/png"_s;
    result.filename = u"a.png"_s;
    result.errorKind = MediaDownloadErrorKind::notFound;
    EXPECT_EQ(result.toString(),
              u"MediaDownloadResult(isSuccess: false, filename: a.png, mimeType: image/png, path: null, location: , errorKind: notFound)"_s);
    auto withBytes = result;
    withBytes.bytes = QByteArray("x");
    EXPECT_EQ(withBytes, result);
    EXPECT_TRUE(withBytes.hasBytes());
    EXPECT_FALSE(withBytes.hasFile());
}

} // namespace
} // namespace zv
