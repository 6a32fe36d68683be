#include "core/birthdays/birthday_wish.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zv::birthdays {

QString wishToneLabel(BirthdayWishTone tone)
{
    switch (tone) {
    case BirthdayWishTone::formal:
        return u"Trang trọng"_s;
    case BirthdayWishTone::warm:
        return u"Thân mật"_s;
    case BirthdayWishTone::playful:
        return u"Vui vẻ"_s;
    }
    return {};
}

QString wishToneDescription(BirthdayWishTone tone)
{
    switch (tone) {
    case BirthdayWishTone::formal:
        return u"trang trọng, lịch sự, phù hợp gửi cấp trên hoặc đối tác"_s;
    case BirthdayWishTone::warm:
        return u"ấm áp, chân thành như đồng nghiệp thân thiết"_s;
    case BirthdayWishTone::playful:
        return u"vui tươi, dí dỏm nhẹ nhàng, tích cực"_s;
    }
    return {};
}

std::vector<DirectAIMessage> birthdayWishPrompt(BirthdayWishTone tone)
{
    DirectAIMessage system;
    system.role = u"system"_s;
    system.content = u"Bạn viết lời chúc mừng sinh nhật bằng tiếng Việt cho một đồng nghiệp trong công ty. Giọng "_s
        + wishToneDescription(tone)
        + u". Gọi người nhận là \"bạn\", không dùng tên riêng, không nhắc tuổi. 2–3 câu, tối đa 45 từ, tối đa 1 biểu "
          u"tượng cảm xúc. Không dùng markdown, không đặt trong ngoặc kép. Chỉ trả về lời chúc."_s;
    DirectAIMessage user;
    user.role = u"user"_s;
    user.content = u"Viết một lời chúc mới."_s;
    return {system, user};
}

QString cleanWish(const QString& answer)
{
    static const QRegularExpression quotes(u"^[\"“]+|[\"”]+$"_s);
    return answer.trimmed().remove(quotes).trimmed();
}

QString defaultWish(const QDate& today)
{
    if (today.day() % 2 == 0)
        return u"Chúc bạn tuổi mới thật nhiều sức khoẻ, niềm vui và thành công. Cảm ơn bạn vì đã luôn đồng hành cùng "
               u"cả nhóm!"_s;
    return u"Sinh nhật vui vẻ! Chúc bạn một năm mới rực rỡ, công việc thuận lợi và luôn giữ nụ cười thật tươi."_s;
}

QString birthdayBackgroundDescription(BirthdayCardTemplate cardTemplate)
{
    switch (cardTemplate) {
    case BirthdayCardTemplate::balloons:
        return u"Nền thiệp sinh nhật với nhiều bóng bay pastel, không có chữ, khoảng trống ở giữa"_s;
    case BirthdayCardTemplate::confetti:
        return u"Nền thiệp sinh nhật pháo giấy lấp lánh trên nền tím, không có chữ"_s;
    case BirthdayCardTemplate::cake:
        return u"Bánh kem sinh nhật với nến, ánh sáng ấm, nền mờ, không có chữ"_s;
    case BirthdayCardTemplate::minimal:
        return u"Nền thiệp sinh nhật tối giản thanh lịch tông trắng vàng, hoa nhỏ, không có chữ"_s;
    }
    return {};
}

namespace {

QString cardDecoration(BirthdayCardTemplate cardTemplate)
{
    switch (cardTemplate) {
    case BirthdayCardTemplate::balloons:
        return u"nhiều bóng bay màu sắc và dây kim tuyến vàng"_s;
    case BirthdayCardTemplate::confetti:
        return u"pháo giấy lấp lánh trên nền tím sang trọng"_s;
    case BirthdayCardTemplate::cake:
        return u"bánh kem sinh nhật với nến, ánh sáng ấm áp"_s;
    case BirthdayCardTemplate::minimal:
        return u"phong cách tối giản thanh lịch, tông trắng và vàng"_s;
    }
    return {};
}

} // namespace

QString aiCardPrompt(BirthdayCardTemplate cardTemplate, const QString& name, const QString& wish,
                     const QString& signature)
{
    QString prompt = u"Thiết kế một tấm thiệp chúc mừng sinh nhật đẹp, trang trí "_s + cardDecoration(cardTemplate)
        + u", bố cục cân đối, chất lượng cao, hình vuông. In chữ RÕ RÀNG, CHÍNH TẢ CHUẨN, TIẾNG VIỆT CÓ DẤU ĐẦY ĐỦ. "
          u"Trên thiệp chỉ có đúng các dòng chữ sau: Dòng tiêu đề lớn ở giữa: \"Chúc mừng sinh nhật\". Tên người "
          u"nhận: \""_s
        + name + u"\". Lời chúc: \""_s + wish.trimmed() + u"\". "_s;
    const QString signedBy = signature.trimmed();
    if (!signedBy.isEmpty())
        prompt += u"Ký tên cuối thiệp: \""_s + signedBy + u"\". "_s;
    return prompt + u"Không thêm bất kỳ chữ nào khác."_s;
}

} // namespace zv::birthdays
