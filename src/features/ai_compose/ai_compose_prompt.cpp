#include "features/ai_compose/ai_compose_prompt.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace zv {

QString composeKindName(ComposeKind kind)
{
    switch (kind) {
    case ComposeKind::email:
        return u"email"_s;
    case ComposeKind::announcement:
        return u"announcement"_s;
    case ComposeKind::report:
        return u"report"_s;
    case ComposeKind::message:
        return u"message"_s;
    case ComposeKind::proposal:
        return u"proposal"_s;
    case ComposeKind::minutes:
        break;
    }
    return u"minutes"_s;
}

QString toString(ComposeKind kind)
{
    return u"ComposeKind."_s + composeKindName(kind);
}

QString composeKindLabel(ComposeKind kind)
{
    switch (kind) {
    case ComposeKind::email:
        return u"Email"_s;
    case ComposeKind::announcement:
        return u"Thông báo"_s;
    case ComposeKind::report:
        return u"Báo cáo"_s;
    case ComposeKind::message:
        return u"Tin nhắn"_s;
    case ComposeKind::proposal:
        return u"Đề xuất"_s;
    case ComposeKind::minutes:
        break;
    }
    return u"Biên bản họp"_s;
}

QString composeKindHint(ComposeKind kind)
{
    switch (kind) {
    case ComposeKind::email:
        return u"Ví dụ: xin nghỉ phép thứ Sáu này vì việc gia đình, công việc đã bàn giao cho anh Minh"_s;
    case ComposeKind::announcement:
        return u"Ví dụ: văn phòng tạm ngưng điều hoà từ 14h–16h thứ Năm để bảo trì"_s;
    case ComposeKind::report:
        return u"Ví dụ: tuần này hoàn thành 3/4 hạng mục, chậm tích hợp thanh toán do chờ đối tác"_s;
    case ComposeKind::message:
        return u"Ví dụ: nhắc cả nhóm gửi số liệu tháng trước 17h hôm nay"_s;
    case ComposeKind::proposal:
        return u"Ví dụ: đề xuất mua thêm 2 màn hình cho nhóm thiết kế, dự kiến 12 triệu"_s;
    case ComposeKind::minutes:
        break;
    }
    return u"Ví dụ: họp dự án sáng nay, chốt ngày ra mắt 15/12, chị Lan phụ trách truyền thông, anh Tuấn phụ trách "
           u"kiểm thử"_s;
}

QString composeKindInstruction(ComposeKind kind)
{
    switch (kind) {
    case ComposeKind::email:
        return u"một email công việc hoàn chỉnh: dòng \"Tiêu đề: ...\" ở đầu, lời chào, nội dung, lời kết và chỗ ký "
               u"tên"_s;
    case ComposeKind::announcement:
        return u"một thông báo nội bộ: tiêu đề in đậm, nội dung chính, thời gian/địa điểm áp dụng (nếu có) và đầu mối "
               u"liên hệ"_s;
    case ComposeKind::report:
        return u"một báo cáo công việc: tóm tắt, kết quả đạt được, vấn đề/rủi ro, kế hoạch tiếp theo, chia mục rõ "
               u"ràng"_s;
    case ComposeKind::message:
        return u"một tin nhắn chat gửi đồng nghiệp: ngắn, rõ ý, không cần lời chào trang trọng"_s;
    case ComposeKind::proposal:
        return u"một văn bản đề xuất: bối cảnh, nội dung đề xuất, lợi ích, chi phí/nguồn lực, đề nghị phê duyệt"_s;
    case ComposeKind::minutes:
        break;
    }
    return u"một biên bản họp: thông tin cuộc họp, nội dung thảo luận, quyết định đã chốt, bảng việc cần làm (người "
           u"phụ trách, hạn)"_s;
}

QString ComposeRequest::buildPrompt() const
{
    QStringList lines;
    lines << u"Hãy soạn "_s + composeKindInstruction(kind) + u'.';
    lines << u"Viết bằng tiếng Việt chuẩn, đúng chính tả, sẵn sàng để gửi."_s;
    if (tone != AITone::autoTone)
        lines << u"Dùng "_s + instructionPhrase(tone) + u'.';
    if (length != AILength::autoLength)
        lines << u"Độ dài: "_s + instructionPhrase(length) + u'.';
    const QString to = recipient.trimmed();
    if (!to.isEmpty())
        lines << u"Người nhận: "_s + to + u'.';
    lines << u"Không bịa thêm số liệu, tên người hay cam kết không có trong ý chính; chỗ thiếu thông tin thì để trong "
             u"ngoặc vuông, ví dụ [ngày]."_s;
    lines << u"Chỉ trả về đúng văn bản đã soạn, không giải thích, không bọc trong khối mã."_s;
    lines << QString();
    lines << u"Ý chính cần truyền đạt:"_s;
    lines << points.trimmed();
    return lines.join(u'\n');
}

} // namespace zv
