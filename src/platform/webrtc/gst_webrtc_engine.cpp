#include "platform/webrtc/gst_webrtc_engine.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QDebug>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

using namespace Qt::StringLiterals;

namespace zv::platform::webrtc {

namespace {

// -- small helpers --

QString fromGChar(const gchar* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

GstElement* makeElement(const char* factory, const char* name = nullptr)
{
    GstElement* element = gst_element_factory_make(factory, name);
    if (!element)
        throw WebRtcError(u"NotSupportedError"_s, u"the GStreamer element %1 is missing"_s.arg(QLatin1String(factory)));
    return element;
}

GstCaps* capsFrom(const QString& text)
{
    return gst_caps_from_string(text.toUtf8().constData());
}

// What a connection sends and offers to receive: VP8 video, Opus audio.
QString rtpCaps(const QString& kind)
{
    if (kind == u"video"_s)
        return u"application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000"_s;
    return u"application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000"_s;
}

GstElement* makeCapsFilter(const QString& text)
{
    GstElement* filter = makeElement("capsfilter");
    GstCaps* caps = capsFrom(text);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    return filter;
}

// A queue that drops its oldest buffers beyond `size`: a slow consumer sees fresh data, never a backlog.
GstElement* makeLeakyQueue(int size)
{
    GstElement* queue = makeElement("queue");
    g_object_set(queue, "leaky", 2, "max-size-buffers", size, nullptr);
    return queue;
}

void linkOrThrow(GstElement* from, GstElement* to)
{
    if (!gst_element_link(from, to))
        throw WebRtcError(u"OperationError"_s, u"cannot link %1 to %2"_s.arg(fromGChar(GST_ELEMENT_NAME(from)), fromGChar(GST_ELEMENT_NAME(to))));
}

void linkChain(std::initializer_list<GstElement*> elements)
{
    GstElement* previous = nullptr;
    for (GstElement* element : elements) {
        if (previous)
            linkOrThrow(previous, element);
        previous = element;
    }
}

template <class T>
QFuture<T> readyFuture(T value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

QFuture<void> readyVoidFuture()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

template <class T>
QFuture<T> failedFuture(std::exception_ptr error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

// Hands work from a streaming thread to the UI thread. Detached once its owner is gone: later posts are dropped.
class Relay
{
public:
    explicit Relay(QObject* context) : context_(context) {}

    void post(std::function<void()> work)
    {
        std::lock_guard lock(mutex_);
        if (context_)
            QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
    }
    void detach()
    {
        std::lock_guard lock(mutex_);
        context_ = nullptr;
    }

private:
    std::mutex mutex_;
    QObject* context_;
};

// The object all relays post to: it lives on the UI thread as long as the process.
QObject& uiContext()
{
    static QObject* context = [] {
        auto* object = new QObject();
        if (QCoreApplication::instance())
            object->moveToThread(QCoreApplication::instance()->thread());
        return object;
    }();
    return *context;
}

// Frames of a video track and the level of an audio track, from the streaming thread to the UI thread. Only the
// newest frame waits: a frame that arrives while one is still on its way replaces it.
class FrameHub : public std::enable_shared_from_this<FrameHub>
{
public:
    FrameHub() : relay_(std::make_shared<Relay>(&uiContext())) {}

    // Streaming thread.
    void offer(QImage frame)
    {
        {
            std::lock_guard lock(mutex_);
            latest_ = std::move(frame);
        }
        if (pending_.exchange(true))
            return;
        relay_->post([weak = weak_from_this()] {
            if (auto hub = weak.lock())
                hub->deliver();
        });
    }
    void setLevel(double level) { level_.store(level); }
    double level() const { return level_.load(); }

    // UI thread.
    int add(std::function<void(const QImage&)> sink)
    {
        const int key = ++lastKey_;
        sinks_.emplace(key, std::move(sink));
        return key;
    }
    void remove(int key) { sinks_.erase(key); }
    void detach() { relay_->detach(); }

private:
    void deliver()
    {
        pending_.store(false);
        QImage frame;
        {
            std::lock_guard lock(mutex_);
            frame = latest_;
        }
        const auto sinks = sinks_;
        for (const auto& [key, sink] : sinks)
            if (sink)
                sink(frame);
    }

    std::shared_ptr<Relay> relay_;
    std::mutex mutex_;
    QImage latest_;
    std::atomic<bool> pending_ = false;
    std::atomic<double> level_ = 0.0;
    std::map<int, std::function<void(const QImage&)>> sinks_;
    int lastKey_ = 0;
};

// A sample's mapped buffer, kept until the last QImage over it is gone.
struct MappedSample
{
    GstSample* sample = nullptr;
    GstBuffer* buffer = nullptr;
    GstMapInfo map {};
};

void releaseMappedSample(void* data)
{
    auto* mapped = static_cast<MappedSample*>(data);
    gst_buffer_unmap(mapped->buffer, &mapped->map);
    gst_sample_unref(mapped->sample);
    delete mapped;
}

// The frame of an RGBx sample, over the sample's own memory: frames come from the converter's buffer pool and go
// back to it when the renderer lets go, so a call does not allocate a frame-sized block 30 times a second.
QImage imageOfSample(GstSample* sample)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer)
        return {};
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    int width = 0;
    int height = 0;
    if (!gst_structure_get_int(structure, "width", &width) || !gst_structure_get_int(structure, "height", &height))
        return {};
    auto* mapped = new MappedSample {gst_sample_ref(sample), buffer, {}};
    if (!gst_buffer_map(buffer, &mapped->map, GST_MAP_READ)) {
        gst_sample_unref(mapped->sample);
        delete mapped;
        return {};
    }
    const int stride = static_cast<int>(mapped->map.size) / std::max(height, 1);
    if (stride < width * 4) {
        releaseMappedSample(mapped);
        return {};
    }
    return QImage(mapped->map.data, width, height, stride, QImage::Format_RGBX8888, releaseMappedSample, mapped);
}

double peakOfSample(GstSample* sample)
{
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return 0.0;
    const auto* samples = reinterpret_cast<const gint16*>(map.data);
    const gsize count = map.size / sizeof(gint16);
    int peak = 0;
    for (gsize i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    gst_buffer_unmap(buffer, &map);
    return peak / 32768.0;
}

GstFlowReturn onFrameSample(GstAppSink* sink, gpointer data)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    auto* hub = static_cast<std::shared_ptr<FrameHub>*>(data);
    QImage image = imageOfSample(sample);
    gst_sample_unref(sample);
    if (!image.isNull())
        (*hub)->offer(std::move(image));
    return GST_FLOW_OK;
}

// The sound the calls play, as the microphone's echo canceller hears it: every remote audio track's samples go
// into one echo probe that lives as long as the process, so the canceller finds it whenever a microphone starts.
class EchoReference
{
public:
    static constexpr const char* kProbeName = "zv_echo_probe";
    static constexpr const char* kCaps = "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1";

    static EchoReference& instance()
    {
        static EchoReference* reference = new EchoReference();
        return *reference;
    }

    bool isRunning() const { return source_ != nullptr; }

    // Streaming thread: samples just played (timestamps cleared, the probe's pipeline stamps them on arrival).
    void push(GstBuffer* buffer)
    {
        if (!source_ || !buffer)
            return;
        GstBuffer* copy = gst_buffer_copy(buffer);
        GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
        gst_app_src_push_buffer(GST_APP_SRC(source_), copy);
    }

private:
    EchoReference()
    {
        GstElement* source = gst_element_factory_make("appsrc", nullptr);
        GstElement* probe = gst_element_factory_make("webrtcechoprobe", kProbeName);
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        if (!source || !probe || !sink)
            return;
        GstCaps* caps = gst_caps_from_string(kCaps);
        g_object_set(source, "caps", caps, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE,
            "max-buffers", static_cast<guint64>(16), "leaky-type", 2, nullptr);
        gst_caps_unref(caps);
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        pipeline_ = gst_pipeline_new("zv-echo-reference");
        gst_bin_add_many(GST_BIN(pipeline_), source, probe, sink, nullptr);
        if (!gst_element_link_many(source, probe, sink, nullptr)
            || gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
            pipeline_ = nullptr;
            return;
        }
        source_ = source;
    }

    GstElement* pipeline_ = nullptr;
    GstElement* source_ = nullptr;
};

GstFlowReturn onLevelSample(GstAppSink* sink, gpointer data)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    auto* hub = static_cast<std::shared_ptr<FrameHub>*>(data);
    (*hub)->setLevel(peakOfSample(sample));
    EchoReference::instance().push(gst_sample_get_buffer(sample));
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void deleteHubHandle(gpointer data)
{
    delete static_cast<std::shared_ptr<FrameHub>*>(data);
}

// An appsink that hands frames (or levels) to `hub`.
GstElement* makeHubSink(const std::shared_ptr<FrameHub>& hub, bool level)
{
    GstElement* sink = makeElement("appsink");
    g_object_set(sink, "sync", FALSE, "async", FALSE, "drop", TRUE, "max-buffers", 1, "emit-signals", FALSE, nullptr);
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = level ? onLevelSample : onFrameSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<FrameHub>(hub), deleteHubHandle);
    return sink;
}

// The first error on a pipeline's bus, as the engine's error for a capture device.
WebRtcError captureError(GstElement* pipeline, const QString& device)
{
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    int resourceCode = -1;
    QString text;
    QString debug;
    if (message) {
        GError* error = nullptr;
        gchar* details = nullptr;
        gst_message_parse_error(message, &error, &details);
        if (error) {
            if (error->domain == GST_RESOURCE_ERROR)
                resourceCode = error->code;
            text = fromGChar(error->message);
            g_error_free(error);
        }
        debug = fromGChar(details);
        g_free(details);
        gst_message_unref(message);
    }
    return GstWebRtcEngine::captureError(device, resourceCode, text, debug);
}

// Starts a pipeline and waits for it to run; the device's error when it does not.
void startPipeline(GstElement* pipeline, const QString& device)
{
    const GstStateChangeReturn started = gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstStateChangeReturn settled = started;
    if (started == GST_STATE_CHANGE_ASYNC)
        settled = gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND);
    if (settled == GST_STATE_CHANGE_FAILURE) {
        WebRtcError error = captureError(pipeline, device);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        throw error;
    }
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// -- local tracks --

// A consumer of a local track's buffers: the appsrc of a connection's sender.
struct TrackSubscriber
{
    GstElement* appsrc = nullptr;
};

// A local capture track: its own pipeline, from the source to an appsink whose buffers go to every connection
// that sends the track, and a second branch with the frames the renderers show.
class LocalTrack final : public MediaStreamTrack, public std::enable_shared_from_this<LocalTrack>
{
public:
    enum class Source { camera, microphone, screen };

    LocalTrack(Source source, const nlohmann::json& audioOptions)
        : source_(source), kind_(source == Source::microphone ? u"audio"_s : u"video"_s), id_(newId()),
          hub_(std::make_shared<FrameHub>())
    {
        build(audioOptions);
    }
    ~LocalTrack() override { stop(); }

    QString id() const override { return id_; }
    QString kind() const override { return kind_; }
    bool enabled() const override { return enabled_.load(); }
    void setEnabled(bool enabled) override { enabled_.store(enabled); }
    void stop() override
    {
        if (!pipeline_)
            return;
        {
            std::lock_guard lock(mutex_);
            for (auto& subscriber : subscribers_)
                gst_object_unref(subscriber.appsrc);
            subscribers_.clear();
        }
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
        hub_->detach();
    }
    bool isStopped() const override { return pipeline_ == nullptr; }
    void setVolume(double) override {}
    void switchCamera() override;
    int addFrameSink(std::function<void(const QImage&)> sink) override { return hub_->add(std::move(sink)); }
    void removeFrameSink(int key) override { hub_->remove(key); }

    // The caps of the buffers the track hands its subscribers.
    QString caps() const { return caps_; }

    void subscribe(GstElement* appsrc)
    {
        std::lock_guard lock(mutex_);
        subscribers_.push_back({GST_ELEMENT(gst_object_ref(appsrc))});
    }
    void unsubscribe(GstElement* appsrc)
    {
        std::lock_guard lock(mutex_);
        for (auto it = subscribers_.begin(); it != subscribers_.end(); ++it) {
            if (it->appsrc == appsrc) {
                gst_object_unref(it->appsrc);
                subscribers_.erase(it);
                return;
            }
        }
    }

private:
    static GstFlowReturn onOutSample(GstAppSink* sink, gpointer data)
    {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        static_cast<LocalTrack*>(data)->forward(gst_sample_get_buffer(sample));
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    // Streaming thread: a fresh copy (timestamps cleared, so each connection stamps it with its own clock) to
    // every subscriber; silence or black while the track is disabled.
    void forward(GstBuffer* buffer)
    {
        if (!buffer)
            return;
        std::lock_guard lock(mutex_);
        if (subscribers_.empty())
            return;
        GstBuffer* copy = nullptr;
        if (enabled_.load()) {
            copy = gst_buffer_copy(buffer);
        } else {
            copy = gst_buffer_copy_deep(buffer);
            GstMapInfo map;
            if (gst_buffer_map(copy, &map, GST_MAP_WRITE)) {
                if (kind_ == u"audio"_s) {
                    std::memset(map.data, 0, map.size);
                } else {
                    // I420: luma at black, chroma at neutral.
                    const gsize luma = map.size * 2 / 3;
                    std::memset(map.data, 16, luma);
                    std::memset(map.data + luma, 128, map.size - luma);
                }
                gst_buffer_unmap(copy, &map);
            }
        }
        GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
        for (const auto& subscriber : subscribers_)
            gst_app_src_push_buffer(GST_APP_SRC(subscriber.appsrc), gst_buffer_ref(copy));
        gst_buffer_unref(copy);
    }

    GstElement* makeSource(const nlohmann::json& audioOptions);
    void build(const nlohmann::json& audioOptions);
    QString deviceName() const
    {
        if (source_ == Source::camera)
            return u"camera"_s;
        if (source_ == Source::microphone)
            return u"microphone"_s;
        return u"screen"_s;
    }

    const Source source_;
    const QString kind_;
    const QString id_;
    std::shared_ptr<FrameHub> hub_;
    std::atomic<bool> enabled_ = true;
    GstElement* pipeline_ = nullptr;
    GstElement* sourceElement_ = nullptr;
    GstElement* afterSource_ = nullptr;
    QString caps_;
    QString deviceDisplayName_;
    std::mutex mutex_;
    std::vector<TrackSubscriber> subscribers_;
};

std::vector<GstDevice*> devicesOfClass(const char* deviceClass)
{
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    GList* list = gst_device_monitor_get_devices(monitor);
    std::vector<GstDevice*> devices;
    for (GList* item = list; item; item = item->next)
        devices.push_back(GST_DEVICE(item->data));
    g_list_free(list);
    gst_object_unref(monitor);
    return devices;
}

void unrefDevices(std::vector<GstDevice*>& devices)
{
    for (GstDevice* device : devices)
        gst_object_unref(device);
    devices.clear();
}

QString displayNameOf(GstDevice* device)
{
    gchar* name = gst_device_get_display_name(device);
    const QString text = fromGChar(name);
    g_free(name);
    return text;
}

GstElement* LocalTrack::makeSource(const nlohmann::json&)
{
    if (const auto test = TestSources::fromEnvironment()) {
        if (source_ == Source::microphone) {
            GstElement* tone = makeElement("audiotestsrc");
            g_object_set(tone, "is-live", TRUE, "freq", test->toneHz, "volume", 0.4, nullptr);
            return tone;
        }
        GstElement* pattern = makeElement("videotestsrc");
        g_object_set(pattern, "is-live", TRUE, nullptr);
        const QString name = source_ == Source::screen ? u"ball"_s : test->pattern;
        if (!name.isEmpty())
            gst_util_set_object_arg(G_OBJECT(pattern), "pattern", name.toUtf8().constData());
        return pattern;
    }
    if (source_ == Source::screen) {
        const QString unavailable = GstWebRtcEngine::displayCaptureUnavailableReason(QGuiApplication::platformName(),
            !qEnvironmentVariableIsEmpty("DISPLAY"));
        if (!unavailable.isEmpty())
            throw WebRtcError(u"NotSupportedError"_s, unavailable);
        GstElement* screen = makeElement("ximagesrc");
        g_object_set(screen, "use-damage", FALSE, "show-pointer", TRUE, nullptr);
        return screen;
    }
    const char* deviceClass = source_ == Source::camera ? "Video/Source" : "Audio/Source";
    auto devices = devicesOfClass(deviceClass);
    if (devices.empty()) {
        if (source_ == Source::camera)
            throw WebRtcError(u"NotFoundError"_s, u"camera: no camera found"_s);
        // Without a device list the sound server's default input still serves.
        return makeElement("pulsesrc");
    }
    GstElement* element = gst_device_create_element(devices.front(), nullptr);
    deviceDisplayName_ = displayNameOf(devices.front());
    unrefDevices(devices);
    if (!element)
        throw WebRtcError(u"NotReadableError"_s, u"%1: the device cannot be opened"_s.arg(deviceName()));
    return element;
}

void LocalTrack::build(const nlohmann::json& audioOptions)
{
    pipeline_ = gst_pipeline_new(nullptr);
    gst_object_ref_sink(pipeline_);
    try {
        sourceElement_ = makeSource(audioOptions);
        gst_bin_add(GST_BIN(pipeline_), sourceElement_);
        GstElement* out = makeElement("appsink");
        g_object_set(out, "sync", FALSE, "async", FALSE, "drop", TRUE, "max-buffers", 4, "emit-signals", FALSE, nullptr);
        GstAppSinkCallbacks callbacks {};
        callbacks.new_sample = onOutSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(out), &callbacks, this, nullptr);

        if (source_ == Source::microphone) {
            caps_ = u"audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1"_s;
            GstElement* convert = makeElement("audioconvert");
            GstElement* resample = makeElement("audioresample");
            GstElement* filter = makeCapsFilter(caps_);
            gst_bin_add_many(GST_BIN(pipeline_), convert, resample, filter, out, nullptr);
            afterSource_ = convert;
            const bool processed = !TestSources::fromEnvironment() && audioOptions.is_object();
            if (processed) {
                GstElement* dsp = makeElement("webrtcdsp");
                const bool cancelEcho = audioOptions.value("echoCancellation", true) && EchoReference::instance().isRunning();
                g_object_set(dsp, "echo-cancel", static_cast<gboolean>(cancelEcho), "probe", EchoReference::kProbeName,
                    "delay-agnostic", TRUE,
                    "noise-suppression", static_cast<gboolean>(audioOptions.value("noiseSuppression", true)),
                    "gain-control", static_cast<gboolean>(audioOptions.value("autoGainControl", true)), nullptr);
                gst_bin_add(GST_BIN(pipeline_), dsp);
                linkChain({sourceElement_, convert, resample, filter, dsp, out});
            } else {
                linkChain({sourceElement_, convert, resample, filter, out});
            }
        } else {
            const bool screen = source_ == Source::screen;
            caps_ = screen ? u"video/x-raw,format=I420,width=1280,height=720,framerate=15/1,pixel-aspect-ratio=1/1"_s
                           : u"video/x-raw,format=I420,width=640,height=480,framerate=30/1,pixel-aspect-ratio=1/1"_s;
            GstElement* convert = makeElement("videoconvert");
            GstElement* scale = makeElement("videoscale");
            GstElement* rate = makeElement("videorate");
            GstElement* filter = makeCapsFilter(caps_);
            GstElement* tee = makeElement("tee");
            GstElement* toOut = makeLeakyQueue(2);
            GstElement* toFrames = makeLeakyQueue(1);
            GstElement* frameConvert = makeElement("videoconvert");
            GstElement* frameFilter = makeCapsFilter(u"video/x-raw,format=RGBx"_s);
            GstElement* frames = makeHubSink(hub_, false);
            gst_bin_add_many(GST_BIN(pipeline_), convert, scale, rate, filter, tee, toOut, out, toFrames, frameConvert,
                frameFilter, frames, nullptr);
            afterSource_ = convert;
            linkChain({sourceElement_, convert, scale, rate, filter, tee});
            linkChain({tee, toOut, out});
            linkChain({tee, toFrames, frameConvert, frameFilter, frames});
        }
        startPipeline(pipeline_, deviceName());
    } catch (...) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
        hub_->detach();
        throw;
    }
}

void LocalTrack::switchCamera()
{
    if (source_ != Source::camera || !pipeline_)
        throw WebRtcError(u"InvalidStateError"_s, u"camera: the track is no camera"_s);
    auto devices = devicesOfClass("Video/Source");
    if (devices.size() < 2) {
        unrefDevices(devices);
        throw WebRtcError(u"NotFoundError"_s, u"camera: no other camera found"_s);
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (displayNameOf(devices[i]) == deviceDisplayName_)
            next = (i + 1) % devices.size();
    GstElement* element = gst_device_create_element(devices[next], nullptr);
    const QString name = displayNameOf(devices[next]);
    unrefDevices(devices);
    if (!element)
        throw WebRtcError(u"NotReadableError"_s, u"camera: the device cannot be opened"_s);
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_element_unlink(sourceElement_, afterSource_);
    gst_bin_remove(GST_BIN(pipeline_), sourceElement_);
    sourceElement_ = element;
    gst_bin_add(GST_BIN(pipeline_), sourceElement_);
    linkOrThrow(sourceElement_, afterSource_);
    deviceDisplayName_ = name;
    startPipeline(pipeline_, u"camera"_s);
}

// -- streams --

class SimpleStream final : public MediaStream
{
public:
    explicit SimpleStream(QString id) : id_(std::move(id)) {}

    QString id() const override { return id_; }
    std::vector<MediaStreamTrackPtr> tracks() const override { return tracks_; }
    void addTrack(MediaStreamTrackPtr track) override
    {
        for (const auto& held : tracks_)
            if (held == track)
                return;
        tracks_.push_back(std::move(track));
    }
    void dispose() override { tracks_.clear(); }

private:
    QString id_;
    std::vector<MediaStreamTrackPtr> tracks_;
};

// -- remote tracks --

class RemoteTrack final : public MediaStreamTrack
{
public:
    RemoteTrack(QString kind, std::shared_ptr<FrameHub> hub, GstElement* volume)
        : kind_(std::move(kind)), id_(newId()), hub_(std::move(hub)),
          volume_(volume ? GST_ELEMENT(gst_object_ref(volume)) : nullptr)
    {
    }
    ~RemoteTrack() override
    {
        if (volume_)
            gst_object_unref(volume_);
    }

    QString id() const override { return id_; }
    QString kind() const override { return kind_; }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override
    {
        enabled_ = enabled;
        if (volume_)
            g_object_set(volume_, "mute", static_cast<gboolean>(!enabled), nullptr);
    }
    void stop() override
    {
        stopped_ = true;
        setEnabled(false);
        hub_->detach();
    }
    bool isStopped() const override { return stopped_; }
    void setVolume(double volume) override
    {
        if (volume_)
            g_object_set(volume_, "volume", std::clamp(volume, 0.0, 10.0), nullptr);
    }
    void switchCamera() override { throw WebRtcError(u"InvalidStateError"_s, u"camera: a remote track has none"_s); }
    int addFrameSink(std::function<void(const QImage&)> sink) override { return hub_->add(std::move(sink)); }
    void removeFrameSink(int key) override { hub_->remove(key); }
    double audioLevel() const override { return kind_ == u"audio"_s ? hub_->level() : 0.0; }

private:
    const QString kind_;
    const QString id_;
    std::shared_ptr<FrameHub> hub_;
    GstElement* volume_;
    bool enabled_ = true;
    bool stopped_ = false;
};

// Where the remote sound of a call goes: the sound server's default output, with test sources too (they stand in
// for the capture devices, not for the speakers). A machine without a sound server gets autoaudiosink, which plays
// through another output or, where none answers, into a silent sink of its own, so the call still connects.
GstElement* makeAudioOutput()
{
    if (GstElement* pulse = gst_element_factory_make("pulsesink", nullptr)) {
        g_object_set(pulse, "async", FALSE, nullptr);
        // Opening connects to the server: a sink that cannot is not used.
        if (gst_element_set_state(pulse, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE)
            return pulse;
        gst_element_set_state(pulse, GST_STATE_NULL);
        gst_object_ref_sink(pulse);
        gst_object_unref(pulse);
    }
    if (GstElement* automatic = gst_element_factory_make("autoaudiosink", nullptr))
        return automatic;
    qWarning().noquote() << u"⚠️ [WebRTC] no audio output element: the call's sound is not played"_s;
    GstElement* silent = makeElement("fakesink");
    g_object_set(silent, "async", FALSE, nullptr);
    return silent;
}

// -- peer connections --

class GstPeerConnection;

class GstSender final : public RtpSender
{
public:
    GstSender(GstPeerConnection* owner, QString kind, GstElement* selector, std::weak_ptr<GstPeerConnection> alive)
        : owner_(owner), kind_(std::move(kind)), selector_(selector), alive_(std::move(alive))
    {
    }

    MediaStreamTrackPtr track() const override { return track_; }
    void replaceTrack(MediaStreamTrackPtr track) override;

    const QString& kind() const { return kind_; }
    // Feeds `track` into a new selector input and makes it the active one.
    void attach(const std::shared_ptr<LocalTrack>& track);
    void detachAll();

private:
    friend class GstPeerConnection;

    GstPeerConnection* owner_;
    QString kind_;
    GstElement* selector_;
    std::weak_ptr<GstPeerConnection> alive_;
    MediaStreamTrackPtr track_;
    // Every track fed into the selector, with its appsrc.
    std::vector<std::pair<std::shared_ptr<LocalTrack>, GstElement*>> inputs_;
};

// The mids and msid stream ids of an SDP text, by media line.
struct SdpLines
{
    std::vector<QString> mids;
    std::vector<QString> streamIds;

    static SdpLines parse(const QString& sdp)
    {
        SdpLines lines;
        int index = -1;
        for (const QString& raw : sdp.split(u'\n')) {
            const QString line = raw.trimmed();
            if (line.startsWith(u"m="_s)) {
                ++index;
                lines.mids.emplace_back();
                lines.streamIds.emplace_back();
            } else if (index >= 0 && line.startsWith(u"a=mid:"_s)) {
                lines.mids[index] = line.mid(6);
            } else if (index >= 0 && line.startsWith(u"a=msid:"_s)) {
                lines.streamIds[index] = line.mid(7).section(u' ', 0, 0);
            }
        }
        return lines;
    }
};

// How long the receiving side's jitter buffer holds packets before they are decoded. The element's default of
// 200 ms is added to every call's delay, and a call's first picture and sound wait for it too; 100 ms still
// absorbs the jitter of an ordinary internet path.
constexpr guint kReceiveLatencyMs = 100;

class GstPeerConnection final : public PeerConnection, public std::enable_shared_from_this<GstPeerConnection>
{
public:
    explicit GstPeerConnection(const RtcConfiguration& configuration)
        : relay_(std::make_shared<Relay>(&uiContext()))
    {
        pipeline_ = gst_pipeline_new(nullptr);
        gst_object_ref_sink(pipeline_);
        webrtc_ = makeElement("webrtcbin");
        // Bundled like a browser's offer: every media line keeps a real port. A max-bundle offer would give the
        // video line port 0, which Matrix clients read as a call without video.
        g_object_set(webrtc_, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_BALANCED, nullptr);
        if (configuration.relayOnly)
            g_object_set(webrtc_, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
        g_object_set(webrtc_, "latency", kReceiveLatencyMs, nullptr);
        for (const IceServer& server : configuration.iceServers) {
            for (const QString& url : server.urls) {
                const QString stun = GstWebRtcEngine::stunServerUri(url);
                if (!stun.isEmpty() && !stunSet_) {
                    g_object_set(webrtc_, "stun-server", stun.toUtf8().constData(), nullptr);
                    stunSet_ = true;
                }
                const QString turn = GstWebRtcEngine::turnServerUri(url, server.username, server.credential);
                if (!turn.isEmpty()) {
                    gboolean added = FALSE;
                    g_signal_emit_by_name(webrtc_, "add-turn-server", turn.toUtf8().constData(), &added);
                }
            }
        }
        gst_bin_add(GST_BIN(pipeline_), webrtc_);
    }

    ~GstPeerConnection() override { close(); }

    // Connects webrtcbin's signals; separate from the constructor because they hold a weak reference.
    void start()
    {
        // Streaming threads only post through the context: they never hold the connection, so its last reference
        // is always dropped on the UI thread.
        auto* handle = new SignalContext {weak_from_this(), relay_};
        signalHandle_ = handle;
        g_signal_connect(webrtc_, "on-ice-candidate", G_CALLBACK(onIceCandidate), handle);
        g_signal_connect(webrtc_, "notify::ice-connection-state", G_CALLBACK(onIceState), handle);
        g_signal_connect(webrtc_, "notify::connection-state", G_CALLBACK(onConnectionState), handle);
        g_signal_connect(webrtc_, "pad-added", G_CALLBACK(onPadAdded), handle);
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }

    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }

    RtpSenderPtr addTrack(MediaStreamTrackPtr track, MediaStreamPtr stream) override
    {
        auto local = std::dynamic_pointer_cast<LocalTrack>(track);
        if (!local || closed_)
            throw WebRtcError(u"InvalidStateError"_s, u"only a live local track can be sent on an open connection"_s);
        const bool video = local->kind() == u"video"_s;
        GstElement* selector = makeElement("input-selector");
        GstElement* queue = makeElement("queue");
        GstElement* filter = makeCapsFilter(rtpCaps(local->kind()));
        std::vector<GstElement*> chain {selector, queue};
        if (video) {
            GstElement* convert = makeElement("videoconvert");
            GstElement* encoder = makeElement("vp8enc");
            g_object_set(encoder, "deadline", G_GINT64_CONSTANT(1), "target-bitrate", 1200000, "keyframe-max-dist", 60,
                "cpu-used", 8, "error-resilient", 1, nullptr);
            GstElement* payloader = makeElement("rtpvp8pay");
            g_object_set(payloader, "pt", 96, "picture-id-mode", 2, nullptr);
            chain.insert(chain.end(), {convert, encoder, payloader, filter});
        } else {
            GstElement* convert = makeElement("audioconvert");
            GstElement* resample = makeElement("audioresample");
            GstElement* encoder = makeElement("opusenc");
            GstElement* payloader = makeElement("rtpopuspay");
            g_object_set(payloader, "pt", 111, nullptr);
            chain.insert(chain.end(), {convert, resample, encoder, payloader, filter});
        }
        for (GstElement* element : chain)
            gst_bin_add(GST_BIN(pipeline_), element);
        for (std::size_t i = 1; i < chain.size(); ++i)
            linkOrThrow(chain[i - 1], chain[i]);
        GstPad* source = gst_element_get_static_pad(filter, "src");
        GstPad* sink = gst_element_request_pad_simple(webrtc_, "sink_%u");
        if (stream && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "msid"))
            g_object_set(sink, "msid", stream->id().toUtf8().constData(), nullptr);
        const bool linked = gst_pad_link(source, sink) == GST_PAD_LINK_OK;
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_object_get(sink, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            // The codec fixes the media kind now, so an answer's offer line of that kind finds this sender.
            GstCaps* preferences = nullptr;
            g_object_get(filter, "caps", &preferences, nullptr);
            g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV,
                "codec-preferences", preferences, nullptr);
            if (preferences)
                gst_caps_unref(preferences);
            gst_object_unref(transceiver);
        }
        gst_object_unref(source);
        gst_object_unref(sink);
        if (!linked)
            throw WebRtcError(u"OperationError"_s, u"cannot link the %1 sender"_s.arg(local->kind()));
        for (GstElement* element : chain)
            gst_element_sync_state_with_parent(element);
        auto sender = std::make_shared<GstSender>(this, local->kind(), selector, weak_from_this());
        sender->attach(local);
        senders_.push_back(sender);
        return sender;
    }

    std::vector<RtpSenderPtr> senders() const override
    {
        return {senders_.begin(), senders_.end()};
    }

    QFuture<SessionDescription> createOffer(const nlohmann::json& options) override
    {
        addReceiveOnly(u"audio"_s, options.value("offerToReceiveAudio", false));
        addReceiveOnly(u"video"_s, options.value("offerToReceiveVideo", false));
        return makeDescription("create-offer", "offer");
    }

    QFuture<SessionDescription> createAnswer(const nlohmann::json&) override
    {
        return makeDescription("create-answer", "answer");
    }

    QFuture<void> setLocalDescription(const SessionDescription& description) override
    {
        localLines_ = SdpLines::parse(description.sdp);
        return applyDescription("set-local-description", description);
    }

    QFuture<void> setRemoteDescription(const SessionDescription& description) override
    {
        remoteLines_ = SdpLines::parse(description.sdp);
        return applyDescription("set-remote-description", description);
    }

    QFuture<void> addIceCandidate(const IceCandidate& candidate) override
    {
        if (closed_)
            return failedFuture<void>(std::make_exception_ptr(WebRtcError(u"InvalidStateError"_s, u"the connection is closed"_s)));
        int index = candidate.sdpMLineIndex.value_or(-1);
        if (index < 0 && candidate.sdpMid) {
            for (std::size_t i = 0; i < remoteLines_.mids.size(); ++i)
                if (remoteLines_.mids[i] == *candidate.sdpMid)
                    index = static_cast<int>(i);
        }
        if (index < 0)
            return failedFuture<void>(std::make_exception_ptr(WebRtcError(u"OperationError"_s, u"the candidate names no media line"_s)));
        QString text = candidate.candidate.value_or(QString()).trimmed();
        if (text.startsWith(u"a="_s))
            text = text.mid(2);
        g_signal_emit_by_name(webrtc_, "add-ice-candidate", static_cast<guint>(index), text.toUtf8().constData());
        return readyVoidFuture();
    }

    void close() override
    {
        if (closed_)
            return;
        closed_ = true;
        relay_->detach();
        handlers_ = {};
        for (const auto& sender : senders_)
            sender->detachAll();
        for (const auto& track : remoteTracks_)
            track->stop();
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        if (signalHandle_) {
            g_signal_handlers_disconnect_matched(webrtc_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, signalHandle_);
            delete static_cast<SignalContext*>(signalHandle_);
            signalHandle_ = nullptr;
        }
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
        webrtc_ = nullptr;
        // A call's encoders, decoders and jitter buffers ran on streaming threads that each took a malloc arena of
        // their own; what they freed stays with the arenas unless handed back, and every call adds more.
        malloc_trim(0);
    }

    GstElement* pipeline() const { return pipeline_; }

private:
    struct SignalContext
    {
        std::weak_ptr<GstPeerConnection> connection;
        std::shared_ptr<Relay> relay;
    };

    // Runs `work` on the UI thread while the connection is still open.
    static void postTo(SignalContext* context, std::function<void(GstPeerConnection&)> work)
    {
        context->relay->post([weak = context->connection, work = std::move(work)] {
            auto self = weak.lock();
            if (self && !self->closed_)
                work(*self);
        });
    }

    static void onIceCandidate(GstElement*, guint index, gchar* text, gpointer data)
    {
        auto* context = static_cast<SignalContext*>(data);
        const QString candidate = fromGChar(text);
        postTo(context, [index, candidate](GstPeerConnection& connection) {
            if (!connection.handlers_.iceCandidate)
                return;
            IceCandidate found;
            found.candidate = candidate;
            found.sdpMLineIndex = static_cast<int>(index);
            if (index < connection.localLines_.mids.size() && !connection.localLines_.mids[index].isEmpty())
                found.sdpMid = connection.localLines_.mids[index];
            connection.handlers_.iceCandidate(found);
        });
    }

    static void onIceState(GstElement* webrtc, GParamSpec*, gpointer data)
    {
        auto* context = static_cast<SignalContext*>(data);
        GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
        g_object_get(webrtc, "ice-connection-state", &state, nullptr);
        static const char* const names[] = {"new", "checking", "connected", "completed", "failed", "disconnected", "closed"};
        const QString name = QString::fromLatin1(names[std::clamp(static_cast<int>(state), 0, 6)]);
        postTo(context, [name](GstPeerConnection& connection) {
            if (connection.handlers_.iceConnectionState)
                connection.handlers_.iceConnectionState(name);
        });
    }

    static void onConnectionState(GstElement* webrtc, GParamSpec*, gpointer data)
    {
        auto* context = static_cast<SignalContext*>(data);
        GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        g_object_get(webrtc, "connection-state", &state, nullptr);
        static const char* const names[] = {"new", "connecting", "connected", "disconnected", "failed", "closed"};
        const QString name = QString::fromLatin1(names[std::clamp(static_cast<int>(state), 0, 5)]);
        postTo(context, [name](GstPeerConnection& connection) {
            if (connection.handlers_.connectionState)
                connection.handlers_.connectionState(name);
        });
    }

    // webrtcbin asks the decoder chain of a remote line which caps it takes whenever it writes a new offer; once
    // the chain has negotiated, the answer through the decoders can come back empty, which would fail every
    // renegotiation. The chain takes what it was linked with, so its first element answers for it.
    static GstPadProbeReturn answerCapsQuery(GstPad* pad, GstPadProbeInfo* info, gpointer)
    {
        GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
        if (GST_QUERY_TYPE(query) != GST_QUERY_CAPS)
            return GST_PAD_PROBE_OK;
        GstCaps* current = gst_pad_get_current_caps(pad);
        if (!current)
            return GST_PAD_PROBE_OK;
        GstCaps* filter = nullptr;
        gst_query_parse_caps(query, &filter);
        GstCaps* result = filter ? gst_caps_intersect(filter, current) : gst_caps_ref(current);
        if (gst_caps_is_empty(result) && filter) {
            gst_caps_unref(result);
            result = gst_caps_ref(filter);
        }
        gst_query_set_caps_result(query, result);
        gst_caps_unref(result);
        gst_caps_unref(current);
        return GST_PAD_PROBE_HANDLED;
    }

    // Streaming thread: a remote media line started; its decoder chain is built here, the track is announced on
    // the UI thread.
    static void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data)
    {
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        auto* context = static_cast<SignalContext*>(data);
        GstObject* bin = gst_element_get_parent(webrtc);
        if (!bin)
            return;
        GstCaps* caps = gst_pad_get_current_caps(pad);
        if (!caps)
            caps = gst_pad_query_caps(pad, nullptr);
        const GstStructure* structure = gst_caps_get_structure(caps, 0);
        const QString encoding = fromGChar(gst_structure_get_string(structure, "encoding-name")).toUpper();
        const QString media = fromGChar(gst_structure_get_string(structure, "media"));
        gst_caps_unref(caps);
        int index = -1;
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_object_get(pad, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            guint line = 0;
            g_object_get(transceiver, "mlineindex", &line, nullptr);
            index = static_cast<int>(line);
            gst_object_unref(transceiver);
        }
        try {
            buildRemoteChain(GST_BIN(bin), context, pad, media, encoding, index);
        } catch (const std::exception& error) {
            qWarning().noquote() << u"⚠️ [WebRTC] remote %1 track not played: %2"_s.arg(media, QString::fromUtf8(error.what()));
        }
        gst_object_unref(bin);
    }

    static void buildRemoteChain(GstBin* bin, SignalContext* context, GstPad* pad, const QString& media,
        const QString& encoding, int index)
    {
        auto hub = std::make_shared<FrameHub>();
        std::vector<GstElement*> chain;
        GstElement* volume = nullptr;
        GstElement* queue = makeElement("queue");
        chain.push_back(queue);
        if (media == u"video"_s && encoding == u"VP8"_s) {
            GstElement* filter = makeCapsFilter(u"video/x-raw,format=RGBx"_s);
            chain.insert(chain.end(), {makeElement("rtpvp8depay"), makeElement("vp8dec"), makeElement("videoconvert"),
                                          filter, makeHubSink(hub, false)});
        } else if (media == u"audio"_s && encoding == u"OPUS"_s) {
            volume = makeElement("volume");
            chain.insert(chain.end(), {makeElement("rtpopusdepay"), makeElement("opusdec"), makeElement("audioconvert"),
                                          makeElement("audioresample"), volume});
        } else {
            GstElement* sink = makeElement("fakesink");
            g_object_set(sink, "async", FALSE, nullptr);
            chain.push_back(sink);
        }
        for (GstElement* element : chain)
            gst_bin_add(bin, element);
        for (std::size_t i = 1; i < chain.size(); ++i)
            linkOrThrow(chain[i - 1], chain[i]);
        if (volume) {
            // The tee feeds the speakers and the level meter.
            GstElement* tee = makeElement("tee");
            GstElement* toOutput = makeElement("queue");
            GstElement* output = makeAudioOutput();
            GstElement* toLevel = makeLeakyQueue(2);
            GstElement* levelConvert = makeElement("audioconvert");
            GstElement* levelResample = makeElement("audioresample");
            GstElement* levelFilter = makeCapsFilter(QString::fromLatin1(EchoReference::kCaps));
            GstElement* level = makeHubSink(hub, true);
            gst_bin_add_many(bin, tee, toOutput, output, toLevel, levelConvert, levelResample, levelFilter, level, nullptr);
            linkChain({volume, tee, toOutput, output});
            linkChain({tee, toLevel, levelConvert, levelResample, levelFilter, level});
            for (GstElement* element : {tee, toOutput, output, toLevel, levelConvert, levelResample, levelFilter, level})
                chain.push_back(element);
        }
        for (GstElement* element : chain)
            gst_element_sync_state_with_parent(element);
        GstPad* sink = gst_element_get_static_pad(queue, "sink");
        gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, answerCapsQuery, nullptr, nullptr);
        gst_pad_link(pad, sink);
        gst_object_unref(sink);
        if (media != u"video"_s && media != u"audio"_s)
            return;
        // Held until the track takes its own reference, or dropped with the post when the connection closed first.
        std::shared_ptr<GstElement> heldVolume(volume ? GST_ELEMENT(gst_object_ref(volume)) : nullptr, [](GstElement* element) {
            if (element)
                gst_object_unref(element);
        });
        postTo(context, [hub, heldVolume, media, index](GstPeerConnection& connection) {
            auto track = std::make_shared<RemoteTrack>(media, hub, heldVolume.get());
            connection.remoteTracks_.push_back(track);
            std::vector<MediaStreamPtr> streams;
            if (index >= 0 && static_cast<std::size_t>(index) < connection.remoteLines_.streamIds.size()) {
                const QString streamId = connection.remoteLines_.streamIds[index];
                if (!streamId.isEmpty() && streamId != u"-"_s) {
                    auto& stream = connection.remoteStreams_[streamId];
                    if (!stream)
                        stream = std::make_shared<SimpleStream>(streamId);
                    stream->addTrack(track);
                    streams.push_back(stream);
                }
            }
            if (connection.handlers_.track)
                connection.handlers_.track(track, streams);
        });
    }

    void post(std::function<void(GstPeerConnection&)> work)
    {
        relay_->post([weak = weak_from_this(), work = std::move(work)] {
            auto self = weak.lock();
            if (self && !self->closed_)
                work(*self);
        });
    }

    void addReceiveOnly(const QString& kind, bool wanted)
    {
        if (!wanted || closed_)
            return;
        for (const auto& sender : senders_)
            if (sender->kind() == kind)
                return;
        if (receiveOnly_.contains(kind))
            return;
        receiveOnly_.append(kind);
        GstCaps* caps = capsFrom(rtpCaps(kind));
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_signal_emit_by_name(webrtc_, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &transceiver);
        gst_caps_unref(caps);
        if (transceiver)
            gst_object_unref(transceiver);
    }

    struct DescriptionWait
    {
        std::weak_ptr<GstPeerConnection> connection;
        std::shared_ptr<Relay> relay;
        QPromise<SessionDescription> promise;
        const char* field;
    };

    static void onDescriptionReady(GstPromise* reply, gpointer data)
    {
        auto* wait = static_cast<DescriptionWait*>(data);
        SessionDescription made;
        QString failure;
        const GstStructure* structure = gst_promise_get_reply(reply);
        GstWebRTCSessionDescription* description = nullptr;
        if (structure && gst_structure_has_field(structure, wait->field))
            gst_structure_get(structure, wait->field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
        if (description) {
            gchar* text = gst_sdp_message_as_text(description->sdp);
            made.type = QString::fromLatin1(wait->field);
            made.sdp = fromGChar(text);
            g_free(text);
            gst_webrtc_session_description_free(description);
        } else {
            GError* error = nullptr;
            if (structure)
                gst_structure_get(structure, "error", G_TYPE_ERROR, &error, nullptr);
            failure = error ? fromGChar(error->message) : u"no %1 was made"_s.arg(QLatin1String(wait->field));
            if (error)
                g_error_free(error);
        }
        gst_promise_unref(reply);
        auto shared = std::shared_ptr<DescriptionWait>(wait);
        wait->relay->post([shared, made, failure] {
            shared->promise.start();
            if (failure.isEmpty())
                shared->promise.addResult(made);
            else
                shared->promise.setException(std::make_exception_ptr(WebRtcError(u"OperationError"_s, failure)));
            shared->promise.finish();
        });
    }

    QFuture<SessionDescription> makeDescription(const char* signal, const char* field)
    {
        if (closed_)
            return failedFuture<SessionDescription>(std::make_exception_ptr(WebRtcError(u"InvalidStateError"_s, u"the connection is closed"_s)));
        auto* wait = new DescriptionWait {weak_from_this(), relay_, {}, field};
        QFuture<SessionDescription> future = wait->promise.future();
        GstPromise* promise = gst_promise_new_with_change_func(onDescriptionReady, wait, nullptr);
        g_signal_emit_by_name(webrtc_, signal, nullptr, promise);
        return future;
    }

    struct ApplyWait
    {
        std::shared_ptr<Relay> relay;
        QPromise<void> promise;
    };

    static void onApplied(GstPromise* reply, gpointer data)
    {
        auto shared = std::shared_ptr<ApplyWait>(static_cast<ApplyWait*>(data));
        QString failure;
        const GstStructure* structure = gst_promise_get_reply(reply);
        if (structure && gst_structure_has_field(structure, "error")) {
            GError* error = nullptr;
            gst_structure_get(structure, "error", G_TYPE_ERROR, &error, nullptr);
            failure = error ? fromGChar(error->message) : u"the description was refused"_s;
            if (error)
                g_error_free(error);
        }
        gst_promise_unref(reply);
        shared->relay->post([shared, failure] {
            shared->promise.start();
            if (!failure.isEmpty())
                shared->promise.setException(std::make_exception_ptr(WebRtcError(u"OperationError"_s, failure)));
            shared->promise.finish();
        });
    }

    QFuture<void> applyDescription(const char* signal, const SessionDescription& description)
    {
        if (closed_)
            return failedFuture<void>(std::make_exception_ptr(WebRtcError(u"InvalidStateError"_s, u"the connection is closed"_s)));
        GstSDPMessage* sdp = nullptr;
        const QByteArray text = description.sdp.toUtf8();
        if (gst_sdp_message_new_from_text(text.constData(), &sdp) != GST_SDP_OK || !sdp)
            return failedFuture<void>(std::make_exception_ptr(WebRtcError(u"OperationError"_s, u"unreadable SDP"_s)));
        const GstWebRTCSDPType type = description.type == u"offer"_s ? GST_WEBRTC_SDP_TYPE_OFFER
            : description.type == u"pranswer"_s                     ? GST_WEBRTC_SDP_TYPE_PRANSWER
                                                                     : GST_WEBRTC_SDP_TYPE_ANSWER;
        GstWebRTCSessionDescription* made = gst_webrtc_session_description_new(type, sdp);
        auto* wait = new ApplyWait {relay_, {}};
        QFuture<void> future = wait->promise.future();
        GstPromise* promise = gst_promise_new_with_change_func(onApplied, wait, nullptr);
        g_signal_emit_by_name(webrtc_, signal, made, promise);
        gst_webrtc_session_description_free(made);
        return future;
    }

    friend class GstSender;

    std::shared_ptr<Relay> relay_;
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
    gpointer signalHandle_ = nullptr;
    bool stunSet_ = false;
    bool closed_ = false;
    Handlers handlers_;
    std::vector<std::shared_ptr<GstSender>> senders_;
    std::vector<std::shared_ptr<RemoteTrack>> remoteTracks_;
    std::map<QString, std::shared_ptr<SimpleStream>> remoteStreams_;
    QStringList receiveOnly_;
    SdpLines localLines_;
    SdpLines remoteLines_;
};

void GstSender::attach(const std::shared_ptr<LocalTrack>& track)
{
    track_ = track;
    for (const auto& [input, appsrc] : inputs_) {
        if (input == track) {
            GstPad* source = gst_element_get_static_pad(appsrc, "src");
            GstPad* peer = gst_pad_get_peer(source);
            g_object_set(selector_, "active-pad", peer, nullptr);
            gst_object_unref(peer);
            gst_object_unref(source);
            return;
        }
    }
    GstElement* appsrc = makeElement("appsrc");
    GstCaps* caps = capsFrom(track->caps());
    g_object_set(appsrc, "caps", caps, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE,
        "max-buffers", static_cast<guint64>(8), "leaky-type", 2, nullptr);
    gst_caps_unref(caps);
    GstElement* pipeline = owner_->pipeline();
    gst_bin_add(GST_BIN(pipeline), appsrc);
    GstPad* selectorPad = gst_element_request_pad_simple(selector_, "sink_%u");
    GstPad* source = gst_element_get_static_pad(appsrc, "src");
    gst_pad_link(source, selectorPad);
    gst_object_unref(source);
    g_object_set(selector_, "active-pad", selectorPad, nullptr);
    gst_object_unref(selectorPad);
    gst_element_sync_state_with_parent(appsrc);
    track->subscribe(appsrc);
    inputs_.emplace_back(track, appsrc);
}

void GstSender::replaceTrack(MediaStreamTrackPtr track)
{
    if (!alive_.lock() || owner_->closed_)
        throw WebRtcError(u"InvalidStateError"_s, u"the connection is closed"_s);
    if (!track) {
        track_.reset();
        return;
    }
    auto local = std::dynamic_pointer_cast<LocalTrack>(track);
    if (!local || local->kind() != kind_)
        throw WebRtcError(u"TypeError"_s, u"a sender of %1 takes a local %1 track"_s.arg(kind_));
    attach(local);
}

void GstSender::detachAll()
{
    for (const auto& [input, appsrc] : inputs_)
        input->unsubscribe(appsrc);
    inputs_.clear();
    track_.reset();
}

} // namespace

std::optional<TestSources> TestSources::fromEnvironment()
{
    if (!qEnvironmentVariableIsSet("ZV_WEBRTC_TEST_SOURCES"))
        return std::nullopt;
    const QString value = qEnvironmentVariable("ZV_WEBRTC_TEST_SOURCES");
    TestSources sources;
    sources.pattern = value.section(u':', 0, 0).trimmed();
    bool ok = false;
    const double tone = value.section(u':', 1, 1).trimmed().toDouble(&ok);
    if (ok && tone > 0)
        sources.toneHz = tone;
    return sources;
}

namespace {

// A call allocates its video frames and codec buffers (hundreds of KiB each) on streaming threads. glibc maps blocks
// that large on their own and unmaps them when freed, but after the first such unmap it raises its threshold, so from
// then on every call carves its frames out of the streaming threads' arenas; the holes they leave are never handed
// back whole and the resident memory grew by 5 to 10 MiB a call. Fixing the threshold at glibc's own starting value
// keeps those blocks mapped apart and returned at each free. Left alone when the environment chose a threshold.
void keepLargeBlocksOutOfArenas()
{
    if (qEnvironmentVariableIsSet("MALLOC_MMAP_THRESHOLD_")
        || qEnvironmentVariable("GLIBC_TUNABLES").contains(u"mmap_threshold"_s))
        return;
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

} // namespace

QStringList GstWebRtcEngine::requiredElements()
{
    return {u"webrtcbin"_s, u"nicesrc"_s, u"nicesink"_s, u"dtlssrtpenc"_s, u"srtpenc"_s, u"rtpbin"_s, u"vp8enc"_s,
        u"vp8dec"_s, u"rtpvp8pay"_s, u"rtpvp8depay"_s, u"opusenc"_s, u"opusdec"_s, u"rtpopuspay"_s, u"rtpopusdepay"_s,
        u"input-selector"_s, u"appsrc"_s, u"appsink"_s, u"tee"_s, u"queue"_s, u"volume"_s, u"videoconvert"_s,
        u"videoscale"_s, u"videorate"_s, u"audioconvert"_s, u"audioresample"_s, u"webrtcdsp"_s, u"webrtcechoprobe"_s};
}

GstWebRtcEngine::GstWebRtcEngine(QStringList required)
{
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        unavailableReason_ = u"GStreamer did not start: %1"_s.arg(error ? fromGChar(error->message) : QString());
        if (error)
            g_error_free(error);
        return;
    }
    keepLargeBlocksOutOfArenas();
    QStringList missing;
    for (const QString& name : required) {
        GstElementFactory* factory = gst_element_factory_find(name.toUtf8().constData());
        if (!factory)
            missing.append(name);
        else
            gst_object_unref(factory);
    }
    if (!missing.isEmpty())
        unavailableReason_ = u"voice and video calls need the GStreamer elements %1, which are not installed"_s.arg(missing.join(u", "_s));
    uiContext();
}

GstWebRtcEngine::~GstWebRtcEngine() = default;

MediaStreamPtr GstWebRtcEngine::capture(const nlohmann::json& constraints, bool display)
{
    if (!isAvailable())
        throw WebRtcError(u"NotSupportedError"_s, unavailableReason_);
    auto stream = std::make_shared<SimpleStream>(newId());
    const nlohmann::json audio = constraints.value("audio", nlohmann::json(false));
    const nlohmann::json video = constraints.value("video", nlohmann::json(false));
    const bool wantsAudio = audio.is_object() || (audio.is_boolean() && audio.get<bool>());
    const bool wantsVideo = video.is_object() || (video.is_boolean() && video.get<bool>());
    try {
        if (wantsAudio && !display)
            stream->addTrack(std::make_shared<LocalTrack>(LocalTrack::Source::microphone, audio));
        if (wantsVideo)
            stream->addTrack(std::make_shared<LocalTrack>(display ? LocalTrack::Source::screen : LocalTrack::Source::camera, nlohmann::json()));
    } catch (...) {
        for (const auto& track : stream->tracks())
            track->stop();
        throw;
    }
    if (stream->tracks().empty())
        throw WebRtcError(u"TypeError"_s, u"the constraints ask for neither audio nor video"_s);
    return stream;
}

QFuture<MediaStreamPtr> GstWebRtcEngine::getUserMedia(const nlohmann::json& constraints)
{
    try {
        return readyFuture<MediaStreamPtr>(capture(constraints, false));
    } catch (...) {
        return failedFuture<MediaStreamPtr>(std::current_exception());
    }
}

QFuture<MediaStreamPtr> GstWebRtcEngine::getDisplayMedia(const nlohmann::json& constraints)
{
    try {
        // The screen's own sound is not captured: only its picture is sent.
        nlohmann::json pictureOnly = constraints;
        pictureOnly["audio"] = false;
        if (!pictureOnly.contains("video") || pictureOnly["video"].is_null())
            pictureOnly["video"] = true;
        return readyFuture<MediaStreamPtr>(capture(pictureOnly, true));
    } catch (...) {
        return failedFuture<MediaStreamPtr>(std::current_exception());
    }
}

MediaStreamPtr GstWebRtcEngine::createLocalMediaStream(const QString& label)
{
    return std::make_shared<SimpleStream>(label);
}

PeerConnectionPtr GstWebRtcEngine::createPeerConnection(const RtcConfiguration& configuration)
{
    if (!isAvailable())
        throw WebRtcError(u"NotSupportedError"_s, unavailableReason_);
    auto connection = std::make_shared<GstPeerConnection>(configuration);
    connection->start();
    return connection;
}

QString GstWebRtcEngine::turnServerUri(const QString& url, const QString& username, const QString& credential)
{
    static const QRegularExpression form(u"^(turns?):([^?]+)(\\?.*)?$"_s);
    const auto match = form.match(url.trimmed());
    if (!match.hasMatch())
        return {};
    QString address = match.captured(2);
    if (address.startsWith(u"//"_s))
        address = address.mid(2);
    if (!address.contains(u':'))
        address += match.captured(1) == u"turns"_s ? u":5349"_s : u":3478"_s;
    const QString encodedUser = QString::fromLatin1(QUrl::toPercentEncoding(username));
    const QString encodedPassword = QString::fromLatin1(QUrl::toPercentEncoding(credential));
    return u"%1://%2:%3@%4%5"_s.arg(match.captured(1), encodedUser, encodedPassword, address, match.captured(3));
}

WebRtcError GstWebRtcEngine::captureError(const QString& device, int resourceCode, const QString& message,
    const QString& debug)
{
    // pulsesrc says "Failed to connect: <reason>" when the sound server is not there or turned it away: no device
    // is busy, so that is not what the user is told.
    const bool noSoundServer = device == u"microphone"_s
        && (message.startsWith(u"Failed to connect"_s) || message.contains(u"Connection refused"_s)
            || debug.contains(u"Connection refused"_s));
    if (noSoundServer) {
        const QString reason = message.isEmpty() ? debug : message;
        return WebRtcError(u"AbortError"_s, u"microphone: the sound server could not be reached (%1)"_s.arg(reason));
    }
    const QString text = message.isEmpty() ? u"%1: could not start"_s.arg(device) : u"%1: %2"_s.arg(device, message);
    const bool refused = resourceCode == GST_RESOURCE_ERROR_NOT_AUTHORIZED
        || debug.contains(u"Permission denied"_s, Qt::CaseInsensitive) || debug.contains(u"EACCES"_s);
    if (refused)
        return WebRtcError(u"NotAllowedError"_s, text);
    if (resourceCode == GST_RESOURCE_ERROR_NOT_FOUND)
        return WebRtcError(u"NotFoundError"_s, text);
    return WebRtcError(u"NotReadableError"_s, text);
}

QString GstWebRtcEngine::displayCaptureUnavailableReason(const QString& platformName, bool hasX11Display)
{
    // ximagesrc reads an X11 screen. Under a Wayland compositor the X server beside it (XWayland) holds only the
    // X11 windows: the capture would send a mostly black picture instead of what the user sees.
    if (platformName.startsWith(u"wayland"_s))
        return u"screen: sharing the screen is not available in a Wayland session, only in an X11 session"_s;
    if (platformName != u"xcb"_s && !hasX11Display)
        return u"screen: display capture needs an X11 session"_s;
    return {};
}

QString GstWebRtcEngine::stunServerUri(const QString& url)
{
    static const QRegularExpression form(u"^stun:(?://)?([^?]+)"_s);
    const auto match = form.match(url.trimmed());
    if (!match.hasMatch())
        return {};
    QString address = match.captured(1);
    if (!address.contains(u':'))
        address += u":3478"_s;
    return u"stun://"_s + address;
}

} // namespace zv::platform::webrtc
