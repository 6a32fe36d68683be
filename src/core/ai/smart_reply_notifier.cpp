#include "core/ai/smart_reply_notifier.h"

#include <QPointer>
#include <QTimer>

namespace zv {

namespace {

// Stands in until the AI services exist: a request shows its loading state, then that nothing came of it.
class NoSuggestionsNotifier final : public SmartReplyNotifier
{
public:
    using SmartReplyNotifier::SmartReplyNotifier;

    void generateSuggestions(std::vector<AiMessage> messages, bool) override
    {
        if (messages.empty() || state().isLoading)
            return;
        SmartReplyState loading = state();
        loading.isLoading = true;
        loading.error.reset();
        setState(loading);
        QTimer::singleShot(0, this, [this] {
            SmartReplyState done;
            done.error = QString::fromUtf8(kNoSuggestionText);
            setState(done);
        });
    }
};

SmartReplyNotifier::Maker& installedMaker()
{
    static SmartReplyNotifier::Maker maker;
    return maker;
}

} // namespace

void SmartReplyNotifier::setState(SmartReplyState state)
{
    if (state == state_)
        return;
    state_ = std::move(state);
    emit changed();
}

std::unique_ptr<SmartReplyNotifier> SmartReplyNotifier::create(const QString& roomId, QObject* parent)
{
    if (installedMaker())
        return installedMaker()(roomId, parent);
    return std::make_unique<NoSuggestionsNotifier>(parent);
}

void SmartReplyNotifier::setMaker(Maker maker)
{
    installedMaker() = std::move(maker);
}

} // namespace zv
