#include "core/media/media_download_error_classifier.h"

#include <QStringList>

#include <array>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

struct KindRule
{
    MediaDownloadErrorKind kind;
    QStringList keywords;
    // The message around the quoted file name.
    QString before;
    QString after;
};

// In the order they are tried. "olm" is the name of the end-to-end ratchet library.
const std::array<KindRule, 5>& rules()
{
    static const std::array<KindRule, 5> table = {{
        {MediaDownloadErrorKind::decryptionFailed,
            {u"decrypt"_s, u"olm"_s, u"megolm"_s, u"cipher"_s, u"session"_s, u"chưa thể giải mã"_s},
            u"Không thể giải mã tệp tin"_s, u" do thiết bị chưa có khoá bảo mật."_s},
        {MediaDownloadErrorKind::notFound, {u"not found"_s, u"404"_s, u"empty"_s, u"rỗng"_s, u"no data"_s},
            u"Không tìm thấy nội dung tệp tin"_s, u" trên máy chủ."_s},
        {MediaDownloadErrorKind::network,
            {u"socket"_s, u"network"_s, u"connection"_s, u"timeout"_s, u"timed out"_s, u"clientexception"_s,
                u"handshake"_s, u"failed host lookup"_s},
            u"Lỗi kết nối mạng khi tải tệp"_s, u". Vui lòng kiểm tra lại đường truyền."_s},
        {MediaDownloadErrorKind::storagePermission,
            {u"permission"_s, u"access denied"_s, u"filesystemexception"_s, u"denied"_s, u"no space"_s,
                u"disk full"_s},
            u"Không thể lưu tệp"_s, u" vào thiết bị. Vui lòng kiểm tra quyền lưu trữ."_s},
        {MediaDownloadErrorKind::cancelled, {u"cancel"_s, u"abort"_s}, u"Đã huỷ thao tác tải tệp"_s, u"."_s},
    }};
    return table;
}

QString messageFor(const QString& before, const QString& fileName, const QString& after)
{
    return before + u" \""_s + fileName + u'"' + after;
}

} // namespace

QString toString(MediaDownloadErrorKind kind)
{
    switch (kind) {
    case MediaDownloadErrorKind::decryptionFailed: return u"decryptionFailed"_s;
    case MediaDownloadErrorKind::notFound: return u"notFound"_s;
    case MediaDownloadErrorKind::network: return u"network"_s;
    case MediaDownloadErrorKind::storagePermission: return u"storagePermission"_s;
    case MediaDownloadErrorKind::cancelled: return u"cancelled"_s;
    case MediaDownloadErrorKind::unknown: return u"unknown"_s;
    }
    return u"unknown"_s;
}

QString MediaDownloadErrorInfo::toString() const
{
    return u"MediaDownloadErrorInfo(kind: %1, message: %2)"_s.arg(zv::toString(kind), message);
}

MediaDownloadErrorInfo MediaDownloadErrorClassifier::classify(const QString& errorText, const QString& fileName)
{
    const QString text = errorText.toLower();
    for (const KindRule& rule : rules()) {
        for (const QString& keyword : rule.keywords) {
            if (text.contains(keyword))
                return {rule.kind, messageFor(rule.before, fileName, rule.after)};
        }
    }
    return {MediaDownloadErrorKind::unknown,
        messageFor(u"Không thể tải tệp tin"_s, fileName, u". Vui lòng thử lại sau."_s)};
}

MediaDownloadErrorInfo MediaDownloadErrorClassifier::classify(const std::exception& error, const QString& fileName)
{
    return classify(QString::fromUtf8(error.what()), fileName);
}

} // namespace zv
