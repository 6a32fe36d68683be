#include "core/voip/call_state.h"

#include "core/l10n/l10n.h"

using namespace Qt::StringLiterals;

namespace zv {

bool isTerminal(VanuCallState state)
{
    return state == VanuCallState::idle || state == VanuCallState::ended || state == VanuCallState::rejected;
}

QString VanuCallStateExtension::localizedText(VanuCallState state, const L10n& l10n)
{
    const auto pick = [&](const char* vi, const char* en, const char* zh, const char* km) {
        switch (l10n.language()) {
        case L10n::Language::vi:
            return QString::fromUtf8(vi);
        case L10n::Language::zh:
            return QString::fromUtf8(zh);
        case L10n::Language::km:
            return QString::fromUtf8(km);
        default:
            return QString::fromUtf8(en);
        }
    };
    switch (state) {
    case VanuCallState::idle:
        return {};
    case VanuCallState::calling:
        return pick("Đang gọi...", "Calling...", "正在呼叫...", "កំពុងហៅ...");
    case VanuCallState::ringing:
        return pick("Đang đổ chuông...", "Ringing...", "正在响铃...", "កំពុងរោទ៍...");
    case VanuCallState::incoming:
        return pick("Cuộc gọi thoại đến", "Incoming Voice Call", "语音来电", "ការហៅជាសំឡេងចូល");
    case VanuCallState::connecting:
        return pick("Đang kết nối...", "Connecting...", "正在连接...", "កំពុងភ្ជាប់...");
    case VanuCallState::connected:
        return pick("Đang gọi", "In Call", "通话中", "កំពុងសន្ទនា");
    case VanuCallState::reconnecting:
        return pick("Đang kết nối lại...", "Reconnecting...", "正在重新连接...", "កំពុងភ្ជាប់ឡើងវិញ...");
    case VanuCallState::ended:
        return pick("Cuộc gọi đã kết thúc", "Call Ended", "通话已结束", "ការហៅត្រូវបានបញ្ចប់");
    case VanuCallState::rejected:
        return pick("Cuộc gọi bị từ chối", "Call Declined", "通话已拒绝", "ការហៅត្រូវបានបដិសេធ");
    }
    return {};
}

} // namespace zv
