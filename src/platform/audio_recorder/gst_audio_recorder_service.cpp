#include "platform/audio_recorder/gst_audio_recorder_service.h"

// The level element reports its values in GValueArray, which GLib marks as deprecated.
#define GLIB_DISABLE_DEPRECATION_WARNINGS
#include <gst/gst.h>

#include <QDebug>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace zv::platform {

namespace {

const QString kMicrophoneSource = u"autoaudiosrc"_s;
// How long a stop waits for the muxer to finish the file.
constexpr int kFinishTimeoutMs = 10000;

QString missingElements()
{
    QStringList missing;
    for (const char* name : {"level", "audioconvert", "audioresample", "voaacenc", "mp4mux", "filesink"}) {
        GstElementFactory* factory = gst_element_factory_find(name);
        if (!factory)
            missing.append(QString::fromLatin1(name));
        else
            gst_object_unref(factory);
    }
    if (missing.isEmpty())
        return {};
    return u"GStreamer elements missing: "_s + missing.join(u", "_s);
}

// The loudest channel of a level message's "peak" list, in dBFS; NaN when it holds none.
double peakOf(const GstStructure* structure)
{
    const GValue* list = gst_structure_get_value(structure, "peak");
    if (!list || !G_VALUE_HOLDS(list, G_TYPE_VALUE_ARRAY))
        return std::numeric_limits<double>::quiet_NaN();
    const auto* array = static_cast<const GValueArray*>(g_value_get_boxed(list));
    double loudest = -std::numeric_limits<double>::infinity();
    bool any = false;
    for (guint i = 0; array && i < array->n_values; ++i) {
        const GValue* value = &array->values[i];
        if (G_VALUE_HOLDS_DOUBLE(value)) {
            loudest = std::max(loudest, g_value_get_double(value));
            any = true;
        }
    }
    return any ? loudest : std::numeric_limits<double>::quiet_NaN();
}

QString errorText(GstMessage* message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    QString text = error ? QString::fromUtf8(error->message) : u"unknown GStreamer error"_s;
    g_clear_error(&error);
    g_free(debug);
    return text;
}

class GstAudioRecording final : public AudioRecording
{
public:
    GstAudioRecording(GstElement* pipeline, QString path, AudioRecordingCallbacks callbacks)
        : pipeline_(pipeline), path_(std::move(path)), callbacks_(std::move(callbacks)), context_(new QObject)
    {
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, &GstAudioRecording::onBusMessage, this, nullptr);
        gst_object_unref(bus);
    }

    ~GstAudioRecording() override
    {
        // Only a file a stop handed out outlives its recording.
        const bool handedOut = settled_ && finished_;
        shutDown();
        if (!handedOut)
            QFile::remove(path_);
        finishStop(std::nullopt);
        delete context_;
    }

    bool play(QString* error)
    {
        if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            if (error)
                *error = u"the recording pipeline did not start"_s;
            return false;
        }
        return true;
    }

    void pause() override
    {
        if (stopping_ || !pipeline_)
            return;
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    }

    void resume() override
    {
        if (stopping_ || !pipeline_)
            return;
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }

    QFuture<std::optional<QString>> stop() override
    {
        if (stopping_)
            return promise_.future();
        stopping_ = true;
        promise_.start();
        if (!pipeline_) {
            // The recording ended before: by itself with its file finished, or in a failure without one.
            finishStop(finishedPath());
            return promise_.future();
        }
        // End-of-stream goes in behind the level element, so that the converter, the encoder and the muxer
        // drain what they hold and the muxer writes the file's index. A paused sink only reports the end once
        // playing again; the input it then lets through is refused past the end.
        GstElement* convert = gst_bin_get_by_name(GST_BIN(pipeline_), "convert");
        GstPad* pad = convert ? gst_element_get_static_pad(convert, "sink") : nullptr;
        if (pad) {
            gst_pad_send_event(pad, gst_event_new_eos());
            gst_object_unref(pad);
        }
        if (convert)
            gst_object_unref(convert);
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        QTimer::singleShot(kFinishTimeoutMs, context_, [this] {
            qDebug() << "⚠️ [AudioRecorder] the file was not finished in time";
            finishAfterEnd(false);
        });
        return promise_.future();
    }

    void cancel() override
    {
        shutDown();
        QFile::remove(path_);
        if (stopping_)
            finishStop(std::nullopt);
    }

private:
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data)
    {
        auto* self = static_cast<GstAudioRecording*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* structure = gst_message_get_structure(message);
            if (structure && gst_structure_has_name(structure, "level")) {
                const double peak = peakOf(structure);
                self->post([self, peak] {
                    if (self->callbacks_.level && !self->stopping_)
                        self->callbacks_.level(peak);
                });
            }
            break;
        }
        case GST_MESSAGE_STATE_CHANGED: {
            if (GST_MESSAGE_SRC(message) != GST_OBJECT(self->pipeline_))
                break;
            GstState oldState = GST_STATE_NULL;
            GstState newState = GST_STATE_NULL;
            gst_message_parse_state_changed(message, &oldState, &newState, nullptr);
            if (newState == GST_STATE_PLAYING)
                self->notify(AudioRecorderNotice::recording);
            else if (newState == GST_STATE_PAUSED && oldState == GST_STATE_PLAYING)
                self->notify(AudioRecorderNotice::paused);
            break;
        }
        case GST_MESSAGE_EOS:
            self->post([self] { self->finishAfterEnd(true); });
            break;
        case GST_MESSAGE_ERROR: {
            const QString text = errorText(message);
            self->post([self, text] {
                qDebug() << "❌ [AudioRecorder] pipeline error:" << text;
                self->finishAfterEnd(false);
            });
            break;
        }
        default:
            break;
        }
        return GST_BUS_DROP;
    }

    // Runs `work` on the thread of the recording's owner, unless the recording is gone by then.
    template <class Work>
    void post(Work work)
    {
        QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
    }

    void notify(AudioRecorderNotice notice)
    {
        post([this, notice] {
            // Stopping plays a paused pipeline once more to let the end through: that is no recording again. A
            // notice that arrives after the pipeline was shut down is stale.
            if (callbacks_.notice && !stopping_ && pipeline_)
                callbacks_.notice(notice);
        });
    }

    // The muxer finished the file (`complete`: after a stop, or a source that ended by itself), or the pipeline
    // failed or took too long: a file without its index is unplayable and goes at once.
    void finishAfterEnd(bool complete)
    {
        if (!pipeline_)
            return;
        shutDown();
        finished_ = complete && QFile(path_).size() > 0;
        if (!finished_)
            QFile::remove(path_);
        if (callbacks_.notice)
            callbacks_.notice(AudioRecorderNotice::stopped);
        if (stopping_)
            finishStop(finishedPath());
    }

    std::optional<QString> finishedPath() const
    {
        if (!finished_)
            return std::nullopt;
        return path_;
    }

    void finishStop(std::optional<QString> path)
    {
        if (!stopping_ || settled_)
            return;
        settled_ = true;
        promise_.addResult(std::move(path));
        promise_.finish();
    }

    void shutDown()
    {
        if (!pipeline_)
            return;
        // The way down to NULL is no news for the owner: the handler goes first.
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }

    GstElement* pipeline_;
    const QString path_;
    AudioRecordingCallbacks callbacks_;
    QObject* context_;
    QPromise<std::optional<QString>> promise_;
    bool stopping_ = false;
    bool settled_ = false;
    bool finished_ = false;
};

// With no device of the class, the system's microphone source could only record silence or fail.
bool hasAudioInputDevice()
{
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor);
    const bool found = devices != nullptr;
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return found;
}

bool canBuild(const QString& source)
{
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(source.toUtf8().constData(), TRUE, &error);
    const bool built = bin && !error;
    if (error)
        g_error_free(error);
    if (bin)
        gst_object_unref(bin);
    return built;
}

} // namespace

GstAudioRecorderService::GstAudioRecorderService(QString source)
    : source_(source.trimmed().isEmpty() ? kMicrophoneSource : source.trimmed())
{
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        missing_ = u"GStreamer did not start: "_s + (error ? QString::fromUtf8(error->message) : QString());
        if (error)
            g_error_free(error);
        return;
    }
    missing_ = missingElements();
}

bool GstAudioRecorderService::isAvailable() const
{
    return missing_.isEmpty();
}

QString GstAudioRecorderService::unavailableReason() const
{
    return missing_;
}

QFuture<bool> GstAudioRecorderService::hasPermission()
{
    if (!missing_.isEmpty())
        return QtFuture::makeReadyFuture(false);
    const QString source = source_;
    return QtConcurrent::run([source] {
        if (source == kMicrophoneSource)
            return hasAudioInputDevice();
        return canBuild(source);
    });
}

std::unique_ptr<AudioRecording> GstAudioRecorderService::start(const QString& path, const AudioRecordConfig& config,
    AudioRecordingCallbacks callbacks, QString* error)
{
    if (!missing_.isEmpty()) {
        if (error)
            *error = missing_;
        return nullptr;
    }
    // The source is this program's own setting; the path and the numbers are set as properties, never written
    // into the description.
    const QString description = source_
        + u" ! level name=level post-messages=true ! audioconvert name=convert ! audioresample"
          u" ! capsfilter name=format ! voaacenc name=encoder ! mp4mux ! filesink name=sink"_s;
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &parseError);
    if (!pipeline || parseError) {
        if (error)
            *error = u"the recording pipeline could not be built: "_s
                + (parseError ? QString::fromUtf8(parseError->message) : QString());
        if (parseError)
            g_error_free(parseError);
        if (pipeline)
            gst_object_unref(pipeline);
        return nullptr;
    }
    auto configure = [pipeline](const char* name, auto&& set) {
        GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline), name);
        set(element);
        gst_object_unref(element);
    };
    configure("level", [&](GstElement* level) {
        g_object_set(level, "interval", static_cast<guint64>(config.levelIntervalMs) * GST_MSECOND, nullptr);
    });
    configure("format", [&](GstElement* format) {
        GstCaps* caps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, config.sampleRate, "channels",
            G_TYPE_INT, config.channels, nullptr);
        g_object_set(format, "caps", caps, nullptr);
        gst_caps_unref(caps);
    });
    configure("encoder", [&](GstElement* encoder) { g_object_set(encoder, "bitrate", config.bitRate, nullptr); });
    configure("sink", [&](GstElement* sink) {
        g_object_set(sink, "location", QFile::encodeName(path).constData(), nullptr);
    });

    auto recording = std::make_unique<GstAudioRecording>(pipeline, path, std::move(callbacks));
    if (!recording->play(error))
        return nullptr;
    return recording;
}

} // namespace zv::platform
