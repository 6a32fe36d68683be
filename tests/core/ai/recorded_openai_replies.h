#pragma once

// OpenAI-compatible replies recorded from the local model server of the "llm" tests (tests/support/llm_server,
// SmolLM2-135M-Instruct Q4_1 at temperature 0), for the protocol double to answer with. Recorded with
//   curl -sN http://127.0.0.1:$(cat build/test-state/llm/port)/v1/chat/completions -d \
//     '{"model":"SmolLM2-135M-Instruct","messages":[{"role":"user","content":"Say hello."}],
//       "temperature":0,"max_tokens":6,"stream":true}'      (and "stream":false for the whole reply)
// The helpers below keep the recorded envelopes and put a test's own text in place of the model's.

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

namespace zv::test {

inline constexpr const char* kRecordedOpenAiWhole =
    R"({"id":"chatcmpl-my7i70iv","object":"chat.completion","created":1798476033,"model":"SmolLM2-135M-Instruct.Q4_1","choices":[{"index":0,"message":{"role":"assistant","content":"I'm so glad you're"},"finish_reason":"length"}],"usage":{"prompt_tokens":13,"completion_tokens":6,"total_tokens":19}})";

inline constexpr const char* kRecordedOpenAiStream =
    "data: {\"id\":\"chatcmpl-my7i70ob\",\"object\":\"chat.completion.chunk\",\"created\":1798476033,\"model\":\"SmolLM2-135M-Instruct.Q4_1\",\"choices\":[{\"index\":0,\"delta\":{\"role\":\"assistant\",\"content\":\"\"},\"finish_reason\":null}]}\n\n"
    "data: {\"id\":\"chatcmpl-my7i70ob\",\"object\":\"chat.completion.chunk\",\"created\":1798476033,\"model\":\"SmolLM2-135M-Instruct.Q4_1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"I\"},\"finish_reason\":null}]}\n\n"
    "data: {\"id\":\"chatcmpl-my7i70ob\",\"object\":\"chat.completion.chunk\",\"created\":1798476033,\"model\":\"SmolLM2-135M-Instruct.Q4_1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"'m\"},\"finish_reason\":null}]}\n\n"
    "data: {\"id\":\"chatcmpl-my7i70ob\",\"object\":\"chat.completion.chunk\",\"created\":1798476033,\"model\":\"SmolLM2-135M-Instruct.Q4_1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\" so\"},\"finish_reason\":null}]}\n\n"
    "data: {\"id\":\"chatcmpl-my7i70ob\",\"object\":\"chat.completion.chunk\",\"created\":1798476033,\"model\":\"SmolLM2-135M-Instruct.Q4_1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\" glad\"},\"finish_reason\":null}]}\n\n"
    "data: {\"id\":\"chatcmpl-my7i70ob\",\"object\":\"chat.completion.chunk\",\"created\":1798476033,\"model\":\"SmolLM2-135M-Instruct.Q4_1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\" you\"},\"finish_reason\":null}]}\n\n"
    "data: {\"id\":\"chatcmpl-my7i70ob\",\"object\":\"chat.completion.chunk\",\"created\":1798476033,\"model\":\"SmolLM2-135M-Instruct.Q4_1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"'re\"},\"finish_reason\":null}]}\n\n"
    "data: {\"id\":\"chatcmpl-my7i70ob\",\"object\":\"chat.completion.chunk\",\"created\":1798476033,\"model\":\"SmolLM2-135M-Instruct.Q4_1\",\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"length\"}],\"usage\":{\"prompt_tokens\":13,\"completion_tokens\":6,\"total_tokens\":19}}\n\n"
    "data: [DONE]\n\n";

namespace recorded_detail {
inline const QByteArray kChunkHead = R"(data: {"id":"chatcmpl-my7i70ob","object":"chat.completion.chunk","created":1798476033,"model":"SmolLM2-135M-Instruct.Q4_1","choices":[{"index":0,"delta":)";
} // namespace recorded_detail

// The recorded stream's first line: the role delta with empty content.
inline QByteArray recordedRoleDelta()
{
    return recorded_detail::kChunkHead + R"({"role":"assistant","content":""},"finish_reason":null}]})" "\n\n";
}

// A recorded content line carrying `piece` (JSON text as it stands in the string value).
inline QByteArray recordedPiece(const QByteArray& piece)
{
    return recorded_detail::kChunkHead + R"({"content":")" + piece + R"("},"finish_reason":null}]})" "\n\n";
}

// The recorded last line: finish_reason, and usage with the given figures when there are any (OpenAI itself
// sends none unless asked to).
inline QByteArray recordedLastChunk(std::optional<std::pair<int, int>> usage = std::nullopt)
{
    QByteArray line = recorded_detail::kChunkHead + R"({},"finish_reason":"stop"}])";
    if (usage)
        line += R"(,"usage":{"prompt_tokens":)" + QByteArray::number(usage->first) + R"(,"completion_tokens":)"
            + QByteArray::number(usage->second) + R"(,"total_tokens":)"
            + QByteArray::number(usage->first + usage->second) + "}";
    return line + "}\n\n";
}

// The recorded whole reply with `content` (JSON text as it stands in the string value) and the given usage.
inline QByteArray recordedWholeReply(const QByteArray& content, int promptTokens = 13, int completionTokens = 6)
{
    return R"({"id":"chatcmpl-my7i70iv","object":"chat.completion","created":1798476033,"model":"SmolLM2-135M-Instruct.Q4_1","choices":[{"index":0,"message":{"role":"assistant","content":")"
        + content + R"("},"finish_reason":"stop"}],"usage":{"prompt_tokens":)" + QByteArray::number(promptTokens)
        + R"(,"completion_tokens":)" + QByteArray::number(completionTokens) + R"(,"total_tokens":)"
        + QByteArray::number(promptTokens + completionTokens) + "}}";
}

} // namespace zv::test
