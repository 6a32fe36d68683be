#include "features/chat_cards/decryption_failure_bubble.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr char16_t kLockClock = 0xef57;
constexpr char16_t kShieldOff = 0xe9d4;

} // namespace

DecryptionFailure DecryptionFailureBubble::kindFromName(const std::optional<QString>& name)
{
    if (!name)
        return DecryptionFailure::unknown;
    if (*name == u"missingKey")
        return DecryptionFailure::missingKey;
    if (*name == u"earlierIndex")
        return DecryptionFailure::earlierIndex;
    if (*name == u"integrityFailure")
        return DecryptionFailure::integrityFailure;
    return DecryptionFailure::unknown;
}

QString DecryptionFailureBubble::nameOf(DecryptionFailureKind kind)
{
    switch (kind) {
    case DecryptionFailureKind::missingKey:
        return u"missingKey"_s;
    case DecryptionFailureKind::earlierIndex:
        return u"earlierIndex"_s;
    case DecryptionFailureKind::integrityFailure:
        return u"integrityFailure"_s;
    case DecryptionFailureKind::unknown:
        break;
    }
    return u"unknown"_s;
}

DecryptionFailure DecryptionFailureBubble::kindOf(std::optional<DecryptionFailureKind> kind)
{
    return kind ? kindFromName(nameOf(*kind)) : DecryptionFailure::unknown;
}

DecryptionFailureBubble::Face DecryptionFailureBubble::faceOf(DecryptionFailure kind)
{
    Face face;
    face.icon = kLockClock;
    face.title = u"Tin nhắn chưa thể giải mã"_s;
    switch (kind) {
    case DecryptionFailure::missingKey:
        face.line = u"Chạm để yêu cầu khoá từ thiết bị khác"_s;
        face.tappable = true;
        break;
    case DecryptionFailure::earlierIndex:
        face.line = u"Khoá hiện có bắt đầu muộn hơn tin nhắn này. Cần khoá cho tin nhắn trước đó từ bản sao lưu "
                    u"hoặc thiết bị cũ."_s;
        face.tappable = true;
        break;
    case DecryptionFailure::integrityFailure:
        face.danger = true;
        face.icon = kShieldOff;
        face.line = u"Không thể xác minh tính toàn vẹn của tin nhắn. Không tự động khôi phục; hãy kiểm tra với "
                    u"người gửi."_s;
        break;
    case DecryptionFailure::unknown:
        face.line = u"Tin nhắn chưa thể giải mã."_s;
        break;
    }
    return face;
}

QColor DecryptionFailureBubble::colourOf(const Face& face, bool dark)
{
    if (face.danger)
        return dark ? QColor(0xF87171) : QColor(0xDC2626);
    return dark ? QColor(0xFBBF24) : QColor(0xB45309);
}

DecryptionFailureBubble::DecryptionFailureBubble(const std::optional<QString>& kindName, std::function<void()> onTap)
    : kind_(kindFromName(kindName))
    , onTap_(std::move(onTap))
{
}

void DecryptionFailureBubble::tap() const
{
    if (face().tappable && onTap_)
        onTap_();
}

ChatTimelineView chooseChatTimelineView(bool hasTimelineMessages, bool hasPendingMedia, bool isLoading,
    bool hasError)
{
    if (hasTimelineMessages || hasPendingMedia)
        return ChatTimelineView::list;
    if (isLoading)
        return ChatTimelineView::loading;
    if (hasError)
        return ChatTimelineView::error;
    return ChatTimelineView::empty;
}

} // namespace zv
