#include "shared/video/video_renderer_view.h"

#include "core/voip/webrtc_service.h"
#include "platform/webrtc/gst_webrtc_engine.h"

#include "tests/support/wait_until.h"

#include <QDir>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;
using namespace zv;

namespace {

// A video track whose frames the test hands in.
class HandFedTrack final : public platform::webrtc::MediaStreamTrack
{
public:
    QString id() const override { return u"hand"_s; }
    QString kind() const override { return u"video"_s; }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override { enabled_ = enabled; }
    void stop() override {}
    bool isStopped() const override { return false; }
    void setVolume(double) override {}
    void switchCamera() override {}
    int addFrameSink(std::function<void(const QImage&)> sink) override
    {
        sinks_[++key_] = std::move(sink);
        return key_;
    }
    void removeFrameSink(int key) override { sinks_.erase(key); }

    void feed(const QImage& frame)
    {
        for (const auto& [key, sink] : sinks_)
            sink(frame);
    }

private:
    bool enabled_ = true;
    int key_ = 0;
    std::map<int, std::function<void(const QImage&)>> sinks_;
};

class OneTrackStream final : public platform::webrtc::MediaStream
{
public:
    explicit OneTrackStream(platform::webrtc::MediaStreamTrackPtr track) : track_(std::move(track)) {}
    QString id() const override { return u"s"_s; }
    std::vector<platform::webrtc::MediaStreamTrackPtr> tracks() const override { return {track_}; }
    void addTrack(platform::webrtc::MediaStreamTrackPtr) override {}
    void dispose() override {}

private:
    platform::webrtc::MediaStreamTrackPtr track_;
};

// 200 x 100: red on the left half, blue on the right.
QImage halves()
{
    QImage frame(200, 100, QImage::Format_RGB32);
    QPainter painter(&frame);
    painter.fillRect(0, 0, 100, 100, Qt::red);
    painter.fillRect(100, 0, 100, 100, Qt::blue);
    return frame;
}

struct FitCase
{
    const char* name;
    VideoRendererView::ObjectFit fit;
    bool mirror;
    QPoint point;
    QColor expected;
};

class VideoRendererViewFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(VideoRendererViewFit, PaintsTheFrameWhereTheFitAndMirrorPutIt)
{
    auto track = std::make_shared<HandFedTrack>();
    VideoRenderer renderer;
    renderer.setSrcObject(std::make_shared<OneTrackStream>(track));
    VideoRendererView view;
    view.resize(100, 100);
    view.setRenderer(&renderer);
    view.setObjectFit(GetParam().fit);
    view.setMirror(GetParam().mirror);
    track->feed(halves());

    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(GetParam().point), GetParam().expected)
        << shot.pixelColor(GetParam().point).name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, VideoRendererViewFit,
    ::testing::Values(
        // Cover: the 2:1 frame fills the square, its outer quarters cut off.
        FitCase {"cover_left", VideoRendererView::ObjectFit::cover, false, {5, 50}, Qt::red},
        FitCase {"cover_right", VideoRendererView::ObjectFit::cover, false, {95, 50}, Qt::blue},
        FitCase {"cover_top_is_picture", VideoRendererView::ObjectFit::cover, false, {5, 2}, Qt::red},
        FitCase {"mirrored_left", VideoRendererView::ObjectFit::cover, true, {5, 50}, Qt::blue},
        FitCase {"mirrored_right", VideoRendererView::ObjectFit::cover, true, {95, 50}, Qt::red},
        // Contain: the whole frame, 100 x 50, with bars above and below.
        FitCase {"contain_bar", VideoRendererView::ObjectFit::contain, false, {50, 5}, Qt::black},
        FitCase {"contain_left", VideoRendererView::ObjectFit::contain, false, {5, 50}, Qt::red}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoRendererView, ThePlaceholderStandsInUntilAPictureAndWhileTheCameraIsOff)
{
    auto track = std::make_shared<HandFedTrack>();
    VideoRenderer renderer;
    VideoRendererView view;
    view.resize(120, 80);
    auto* placeholder = new QLabel(u"Đang kết nối..."_s);
    view.setPlaceholder(placeholder);
    view.show();
    EXPECT_TRUE(placeholder->isVisible()) << "no renderer";

    view.setRenderer(&renderer);
    renderer.setSrcObject(std::make_shared<OneTrackStream>(track));
    EXPECT_TRUE(placeholder->isVisible()) << "no frame yet";
    EXPECT_EQ(placeholder->geometry(), view.rect());

    track->feed(halves());
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_TRUE(view.showsPicture());

    track->setEnabled(false);
    track->feed(halves());
    EXPECT_TRUE(placeholder->isVisible()) << "camera off";

    track->setEnabled(true);
    renderer.setSrcObject(nullptr);
    EXPECT_TRUE(placeholder->isVisible()) << "the call ended";
    EXPECT_FALSE(renderer.hasFrame());
}

TEST(VideoRendererView, ARendererDestroyedFirstLeavesTheViewBlank)
{
    VideoRendererView view;
    view.resize(50, 50);
    {
        auto track = std::make_shared<HandFedTrack>();
        VideoRenderer renderer;
        renderer.setSrcObject(std::make_shared<OneTrackStream>(track));
        view.setRenderer(&renderer);
        track->feed(halves());
        EXPECT_TRUE(view.showsPicture());
    }
    EXPECT_FALSE(view.showsPicture());
    EXPECT_EQ(view.grab().toImage().pixelColor(25, 25), QColor(Qt::black));
}

} // namespace

namespace {

// Pictures of the video surface over the engine's real test sources, in a light and a dark window, into
// test-state/screenshots for a person to look at: the peer's picture covering the window, the own camera as a
// mirrored rounded preview, a letterboxed screen share and a placeholder while the camera is off.
class VideoSurfaceScreenshots : public ::testing::TestWithParam<const char*> {};

TEST_P(VideoSurfaceScreenshots, ShowsThePeerThePreviewAndThePlaceholder)
{
    const bool dark = QString::fromUtf8(GetParam()) == u"dark"_s;
    qputenv("ZV_WEBRTC_TEST_SOURCES", "smpte:440");
    platform::webrtc::GstWebRtcEngine engine;
    auto capture = [&](const nlohmann::json& constraints, bool display) {
        QFuture<platform::webrtc::MediaStreamPtr> future =
            display ? engine.getDisplayMedia(constraints) : engine.getUserMedia(constraints);
        future.waitForFinished();
        return future.result();
    };
    const auto peer = capture({{"video", true}}, false);
    qputenv("ZV_WEBRTC_TEST_SOURCES", "pinwheel:440");
    const auto own = capture({{"video", true}}, false);
    const auto screen = capture({{"video", {{"cursor", "always"}}}}, true);

    VideoRenderer peerRenderer;
    VideoRenderer ownRenderer;
    VideoRenderer screenRenderer;
    VideoRenderer offRenderer;
    peerRenderer.setSrcObject(peer);
    ownRenderer.setSrcObject(own);
    screenRenderer.setSrcObject(screen);

    QWidget window;
    window.setPalette(dark ? QPalette(QColor(0x12, 0x14, 0x18)) : QPalette(QColor(0xf4, 0xf5, 0xf7)));
    window.setAutoFillBackground(true);
    window.resize(900, 420);
    auto* remote = new VideoRendererView(&window);
    remote->setGeometry(10, 10, 420, 400);
    remote->setRenderer(&peerRenderer);
    auto* preview = new VideoRendererView(remote);
    preview->setGeometry(300, 270, 110, 120);
    preview->setRenderer(&ownRenderer);
    preview->setMirror(true);
    preview->setCornerRadius(12);
    auto* shared = new VideoRendererView(&window);
    shared->setGeometry(440, 10, 450, 195);
    shared->setObjectFit(VideoRendererView::ObjectFit::contain);
    shared->setRenderer(&screenRenderer);
    auto* off = new VideoRendererView(&window);
    off->setGeometry(440, 215, 450, 195);
    off->setCornerRadius(16);
    off->setBackground(dark ? QColor(0x1f, 0x23, 0x2b) : QColor(0xdd, 0xe1, 0xe8));
    auto* label = new QLabel(u"Máy ảnh đang tắt"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(dark ? u"color: #e6e8ec; background: transparent;"_s : u"color: #2b2f36; background: transparent;"_s);
    off->setPlaceholder(label);
    off->setRenderer(&offRenderer);
    window.show();

    ASSERT_TRUE(test::waitUntil([&] {
        return remote->showsPicture() && preview->showsPicture() && shared->showsPicture();
    }, std::chrono::seconds(10)));
    EXPECT_FALSE(off->showsPicture());
    EXPECT_TRUE(label->isVisible());

    const QString dir = qEnvironmentVariable("ZV_TEST_STATE") + u"/screenshots"_s;
    QDir().mkpath(dir);
    EXPECT_TRUE(window.grab().save(dir + u"/video_surface_%1.png"_s.arg(QString::fromUtf8(GetParam()))));
    for (const auto& stream : {peer, own, screen})
        for (const auto& track : stream->tracks())
            track->stop();
}

INSTANTIATE_TEST_SUITE_P(Themes, VideoSurfaceScreenshots, ::testing::Values("light", "dark"));

} // namespace
