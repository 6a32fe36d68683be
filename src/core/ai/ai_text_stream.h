#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <memory>

namespace zv {

// A reply that arrives in pieces: chunks, then either completion or one failure. The producer pushes; the one
// listener connects to the signals and may cancel, which tells the producer (canceled()) to stop its request and
// silences the stream for good. Nothing is emitted after the end, the failure or a cancellation. Main thread only.
class AiTextStream : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void push(const QString& text);
    void finish();
    void fail(std::exception_ptr error);
    // The listener stops listening.
    void cancel();

    // Keeps `owned` (a stream this one forwards) alive as long as this stream.
    void keep(std::shared_ptr<void> owned) { kept_ = std::move(owned); }

    bool isCanceled() const { return canceled_; }
    // Completed, failed or canceled.
    bool isOver() const { return over_; }

signals:
    void chunk(const QString& text);
    void completed();
    void failed(std::exception_ptr error);
    void canceled();

private:
    bool over_ = false;
    bool canceled_ = false;
    std::shared_ptr<void> kept_;
};

using AiTextStreamPtr = std::shared_ptr<AiTextStream>;

} // namespace zv
