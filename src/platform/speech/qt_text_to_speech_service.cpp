#include "platform/speech/qt_text_to_speech_service.h"

#include <QLocale>
#include <QTextToSpeech>
#include <QThread>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv::platform {

namespace {

// A BCP 47 tag names a region when it has a second part ("vi-VN", not "vi").
bool namesRegion(const QString& language)
{
    return language.contains(u'-') || language.contains(u'_');
}

class QtSpeechEngine final : public SpeechEngine
{
public:
    QtSpeechEngine(const QString& engine, SpeechCallbacks callbacks)
        : callbacks_(std::move(callbacks)), speech_(std::make_unique<QTextToSpeech>(engine))
    {
        QObject::connect(speech_.get(), &QTextToSpeech::stateChanged, &receiver_, [this](QTextToSpeech::State state) {
            if (state == QTextToSpeech::Speaking) {
                report(true);
            } else if (state == QTextToSpeech::Ready || state == QTextToSpeech::Error) {
                report(false);
                // The reading asked for while the one before was still stopping starts now.
                if (state == QTextToSpeech::Ready && pending_)
                    sayNow(*std::exchange(pending_, std::nullopt));
            }
        });
        QObject::connect(speech_.get(), &QTextToSpeech::errorOccurred, &receiver_,
            [this](QTextToSpeech::ErrorReason, const QString& text) {
                report(false);
                if (callbacks_.error)
                    callbacks_.error(text.isEmpty() ? u"the speech engine failed"_s : text);
            });
    }

    ~QtSpeechEngine() override
    {
        // No callback reaches a caller that is letting go of this voice.
        QObject::disconnect(speech_.get(), nullptr, &receiver_, nullptr);
        speech_->stop();
        // flite's engine crashes when it is destroyed while its worker thread is still letting go of the audio
        // output of a reading just stopped: that thread is given a moment first. Voices are kept for the
        // process, so this wait comes at its end.
        if (hasSpoken_)
            QThread::msleep(static_cast<unsigned long>(kWorkerRelease.count()));
    }

    bool isBroken() const { return speech_->state() == QTextToSpeech::Error; }

    QString engineName() const override { return speech_->engine(); }

    bool isLanguageAvailable(const QString& language) const override { return localeFor(language).has_value(); }

    void setLanguage(const QString& language) override
    {
        const std::optional<QLocale> locale = localeFor(language);
        if (!locale)
            return;
        if (speech_->locale() != *locale)
            speech_->setLocale(*locale);
    }

    // Rate and pitch go to the engine with the next reading: changed while a stopped reading is still being let
    // go of, flite's worker thread could meet them half-applied.
    void setRate(double rate) override { rate_ = engineSpeechRate(rate); }
    void setPitch(double pitch) override { pitch_ = engineSpeechPitch(pitch); }

    bool speak(const QString& text) override
    {
        if (isBroken() || text.trimmed().isEmpty())
            return false;
        hasSpoken_ = true;
        // flite crashes in its worker thread when a reading starts while the one it was told to stop is still
        // ending: the new one waits for the engine to be ready again.
        if (speech_->state() == QTextToSpeech::Ready)
            sayNow(text);
        else
            pending_ = text;
        return !isBroken();
    }

    void stop() override
    {
        pending_.reset();
        speech_->stop();
    }

private:
    // The engine's locale for `language`: the same language and, when the tag names one, the same region.
    std::optional<QLocale> localeFor(const QString& language) const
    {
        const QLocale wanted(language);
        if (wanted.language() == QLocale::C)
            return std::nullopt;
        std::optional<QLocale> sameLanguage;
        for (const QLocale& locale : speech_->availableLocales()) {
            if (locale.language() != wanted.language())
                continue;
            if (locale.territory() == wanted.territory())
                return locale;
            if (!sameLanguage)
                sameLanguage = locale;
        }
        if (namesRegion(language))
            return std::nullopt;
        return sameLanguage;
    }

    void sayNow(const QString& text)
    {
        if (speech_->rate() != rate_)
            speech_->setRate(rate_);
        if (speech_->pitch() != pitch_)
            speech_->setPitch(pitch_);
        speech_->say(text);
    }

    void report(bool speaking)
    {
        if (speaking == speaking_)
            return;
        speaking_ = speaking;
        if (callbacks_.state)
            callbacks_.state(speaking);
    }

    static constexpr std::chrono::milliseconds kWorkerRelease{300};

    SpeechCallbacks callbacks_;
    bool speaking_ = false;
    bool hasSpoken_ = false;
    double rate_ = 0.0;
    double pitch_ = 0.0;
    std::optional<QString> pending_;
    std::unique_ptr<QTextToSpeech> speech_;
    // Declared after the engine, so that it goes first and no callback outlives this voice.
    QObject receiver_;
};

} // namespace

QStringList QtTextToSpeechService::engines() const
{
    QStringList found = QTextToSpeech::availableEngines();
    // Qt lists its engines in no fixed order.
    found.sort();
    if (found.removeAll(u"speechd"_s) > 0)
        found.prepend(u"speechd"_s);
    return found;
}

std::unique_ptr<SpeechEngine> QtTextToSpeechService::create(SpeechCallbacks callbacks, const QString& engineName)
{
    const QStringList candidates = engineName.isEmpty() ? engines() : QStringList{engineName};
    for (const QString& name : candidates) {
        if (!QTextToSpeech::availableEngines().contains(name))
            continue;
        auto engine = std::make_unique<QtSpeechEngine>(name, callbacks);
        if (!engine->isBroken())
            return engine;
    }
    return nullptr;
}

} // namespace zv::platform
