#include "core/media_saver/media_saver.h"

#include "platform/http/http_client.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;

// The attachment is neither cached nor in an open timeline: the saver must fetch its address.
class RoomWithoutTheFile final : public RoomMediaAccess
{
public:
    QCoro::Task<AttachmentDownload> downloadAttachmentBytes(const QString&, const QString&) override { co_return {}; }
};

class Session final : public MatrixMediaSession
{
public:
    explicit Session(QString token) : token_(std::move(token)) {}
    bool isReady() const override { return true; }
    std::optional<QUrl> homeserverUrl() const override { return test::homeserverUrl(); }
    std::optional<QString> accessToken() const override { return token_; }

private:
    QString token_;
};

QCoro::Task<QString> upload(const test::TestUser& user, QByteArray bytes)
{
    platform::http::HttpClient client;
    platform::http::HttpRequest request;
    request.method = "POST";
    request.url = test::homeserverUrl().resolved(QUrl(u"/_matrix/media/v3/upload?filename=chart.png"_s));
    request.headers.set("Authorization", "Bearer " + user.accessToken.toUtf8());
    request.headers.set("Content-Type", "image/png");
    request.body = std::move(bytes);
    const auto response = co_await client.send(std::move(request));
    if (response.status != 200)
        throw std::runtime_error("upload failed: " + response.body.toStdString());
    co_return QString::fromStdString(nlohmann::json::parse(response.body.toStdString()).at("content_uri").get<std::string>());
}

TEST(MediaSaverHomeserver, FetchesMxcMediaThroughAuthenticatedDownload)
{
    const auto user = runTask(test::registerUser(u"mediasaver"_s));
    QByteArray picture("\x89PNG\r\n\x1a\n");
    picture.append(QByteArray(4096, '\x5a'));
    const QString mxc = runTask(upload(user, picture));
    ASSERT_TRUE(mxc.startsWith(u"mxc://"_s));

    QTemporaryDir downloads;
    MediaSaver::Environment environment;
    environment.downloadsFolder = [&] { return downloads.path(); };
    MediaSaver saver(environment);
    saver.setRoomMediaAccess(std::make_shared<RoomWithoutTheFile>());
    saver.setMatrixSession(std::make_shared<Session>(user.accessToken), [&] { return std::optional<QString>(user.userId); });

    const auto result = runTask(saver.downloadAndSave(u"$event"_s, u"chart.png"_s, mxc, u"!room:localhost"_s));
    ASSERT_TRUE(result.isSuccess) << result.errorMessage.value_or(QString()).toStdString();
    QFile saved(*result.path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), picture);

    // Without a valid session the homeserver serves nothing.
    saver.setMatrixSession(std::make_shared<Session>(u"not-a-token"_s), [&] { return std::optional<QString>(user.userId); });
    const auto refused = runTask(saver.downloadAndSave(u"$event"_s, u"chart.png"_s, mxc, u"!room:localhost"_s));
    EXPECT_FALSE(refused.isSuccess);
    EXPECT_EQ(refused.errorKind, MediaDownloadErrorKind::notFound);
}

} // namespace
} // namespace zv
