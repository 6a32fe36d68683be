#include "features/ai_hub/face_agreement.h"

using namespace Qt::StringLiterals;

namespace zv {

QString faceAgreementMarkdown(const FaceAgreementParties& parties)
{
    const QString company = parties.company.trimmed().isEmpty() ? u"đơn vị vận hành"_s : parties.company.trimmed();
    const QString contact = parties.dataProtectionContact.trimmed().isEmpty()
        ? u"bộ phận bảo vệ dữ liệu cá nhân của đơn vị vận hành"_s
        : parties.dataProtectionContact.trimmed();
    QString text;
    text += u"# Thoả thuận xử lý dữ liệu cá nhân nhạy cảm — Nhận diện khuôn mặt để gợi ý gắn thẻ\n\n"_s;
    text += u"Phiên bản 2026-11-01. Bên kiểm soát và xử lý dữ liệu: %1. Liên hệ về dữ liệu cá nhân: %2.\n\n"_s.arg(company,
        contact);
    text += u"**Đây là dữ liệu cá nhân nhạy cảm.** Đặc điểm khuôn mặt dùng để nhận diện một người là dữ liệu sinh trắc "
            u"học, thuộc dữ liệu cá nhân nhạy cảm theo pháp luật Việt Nam về bảo vệ dữ liệu cá nhân (Nghị định "
            u"13/2023/NĐ-CP và Luật Bảo vệ dữ liệu cá nhân năm 2025). Chức năng này **mặc định tắt**; không bật "
            u"chức năng không ảnh hưởng tới bất kỳ chức năng hay quyền lợi nào khác của bạn.\n\n"_s;
    text += u"## 1. Mục đích\n\n"_s;
    text += u"- Chỉ để gợi ý gắn thẻ: khi một đồng nghiệp cũng đã bật chức năng chọn ảnh cho bài đăng mạng xã hội nội bộ, "
            u"thiết bị của họ có thể gợi ý gắn thẻ bạn.\n"
            u"- Người đăng bài là người quyết định có gắn thẻ hay không.\n"
            u"- Không dùng để chấm công, giám sát, đánh giá nhân viên, quảng cáo hay bất kỳ mục đích nào khác.\n\n"_s;
    text += u"## 2. Dữ liệu được xử lý\n\n"_s;
    text += u"- Mẫu khuôn mặt: tối đa 5 dãy, mỗi dãy 128 con số, tính từ ảnh selfie đăng ký. Mẫu không phải là ảnh và "
            u"không thể dựng lại thành ảnh, nhưng đủ để nhận ra bạn.\n"
            u"- Ảnh selfie chỉ được xử lý trên thiết bị; không được lưu và không được gửi đi.\n"
            u"- Mã tài khoản, tên hiển thị, thời điểm đồng ý và thời hạn hiệu lực của mẫu.\n\n"_s;
    text += u"## 3. Cách xử lý và nơi lưu\n\n"_s;
    text += u"- Việc phát hiện khuôn mặt và tính mẫu chạy hoàn toàn trên thiết bị bằng mô hình mã nguồn mở (dlib); không "
            u"có gì được gửi tới dịch vụ AI bên ngoài.\n"
            u"- Mẫu được lưu mã hoá trên thiết bị và gửi vào phòng \"Danh bạ khuôn mặt\" trên máy chủ chat của công ty. "
            u"Phòng được mã hoá đầu-cuối và không liên kết máy chủ khác, nên máy chủ chỉ giữ bản mã.\n"
            u"- Chỉ thiết bị của những đồng nghiệp đã vào phòng, tức là đã đồng ý thoả thuận này, mới giải mã được mẫu và "
            u"lưu mã hoá để đối chiếu trên thiết bị của họ.\n"
            u"- Ảnh được chọn để gợi ý gắn thẻ chỉ được xử lý trên thiết bị của người chọn.\n\n"_s;
    text += u"## 4. Thời hạn\n\n"_s;
    text += u"- Mẫu có hiệu lực 12 tháng kể từ khi đồng ý; gần hết hạn, ứng dụng sẽ hỏi lại bạn.\n"
            u"- Nếu bạn không xác nhận lại, mẫu hết hiệu lực và không còn được dùng; trong vòng 30 ngày sau đó, ứng dụng "
            u"xoá mẫu khỏi phòng và khỏi thiết bị vào lần tiếp theo chức năng được mở.\n"
            u"- Bạn có thể rút lại đồng ý bất kỳ lúc nào; đăng xuất sẽ xoá bản lưu trên thiết bị đó.\n\n"_s;
    text += u"## 5. Quyền của bạn\n\n"_s;
    text += u"- Rút lại và xoá bằng nút \"Rút lại đồng ý và xoá dữ liệu khuôn mặt\": ứng dụng xoá mẫu trên thiết bị, thu "
            u"hồi các sự kiện mẫu của bạn trong phòng, báo thiết bị của đồng nghiệp xoá bản đã lưu và rời phòng. Việc "
            u"rút lại không ảnh hưởng tới tính hợp pháp của việc xử lý trước đó.\n"
            u"- Màn hình \"Gợi ý gắn thẻ\" cho biết trạng thái, hạn hiệu lực và số mẫu; bạn có thể đăng ký lại mẫu bất kỳ "
            u"lúc nào.\n"
            u"- Các yêu cầu khác (hạn chế, phản đối, khiếu nại, bồi thường) xin gửi tới %1.\n\n"_s.arg(contact);
    text += u"## 6. Rủi ro cần biết\n\n"_s;
    text += u"- Nhận diện có thể sai hoặc bỏ sót, vì vậy mọi gợi ý luôn cần người đăng xác nhận.\n"
            u"- Một đồng nghiệp trong phòng có thể sao chép mẫu ra khỏi thiết bị của họ bằng cách ngoài ứng dụng; việc "
            u"thu hồi không xoá được những bản sao như vậy.\n"
            u"- Thiết bị của đồng nghiệp đang ngoại tuyến sẽ xoá mẫu khi trực tuyến trở lại.\n\n"_s;
    text += u"## 7. Xác nhận\n\n"_s;
    text += u"Khi đánh dấu xác nhận và đồng ý, bạn xác nhận đã đọc thoả thuận này, hiểu rằng đây là dữ liệu cá nhân nhạy "
            u"cảm và tự nguyện đồng ý.\n"_s;
    return text;
}

} // namespace zv
