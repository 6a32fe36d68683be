#include "core/ai/ai_text_stream.h"

namespace zv {

void AiTextStream::push(const QString& text)
{
    if (!over_)
        emit chunk(text);
}

void AiTextStream::finish()
{
    if (over_)
        return;
    over_ = true;
    emit completed();
}

void AiTextStream::fail(std::exception_ptr error)
{
    if (over_)
        return;
    over_ = true;
    emit failed(std::move(error));
}

void AiTextStream::cancel()
{
    if (over_)
        return;
    over_ = true;
    canceled_ = true;
    emit canceled();
}

} // namespace zv
