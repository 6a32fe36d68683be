#include "core/media/media_download_error_classifier.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct ClassifyCase
{
    const char* error;
    MediaDownloadErrorKind kind;
    const char* message;
};

void PrintTo(const ClassifyCase& c, std::ostream* out)
{
    *out << c.error;
}

class DownloadErrorClassify : public ::testing::TestWithParam<ClassifyCase>
{
};

TEST_P(DownloadErrorClassify, FirstMatchingGroupDecides)
{
    const auto info = MediaDownloadErrorClassifier::classify(QString::fromUtf8(GetParam().error), u"a.jpg"_s);
    EXPECT_EQ(info.kind, GetParam().kind);
    EXPECT_EQ(info.message, QString::fromUtf8(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Table, DownloadErrorClassify,
    ::testing::Values(
        ClassifyCase{"Decryption failed", MediaDownloadErrorKind::decryptionFailed,
            "Không thể giải mã tệp tin \"a.jpg\" do thiết bị chưa có khoá bảo mật."},
        ClassifyCase{"OLM.UNKNOWN_MESSAGE_INDEX", MediaDownloadErrorKind::decryptionFailed,
            "Không thể giải mã tệp tin \"a.jpg\" do thiết bị chưa có khoá bảo mật."},
        // "session" belongs to decryption, even in a network error: decryption is tried first.
        ClassifyCase{"Connection closed: session ended", MediaDownloadErrorKind::decryptionFailed,
            "Không thể giải mã tệp tin \"a.jpg\" do thiết bị chưa có khoá bảo mật."},
        ClassifyCase{"Tệp CHƯA THỂ GIẢI MÃ", MediaDownloadErrorKind::decryptionFailed,
            "Không thể giải mã tệp tin \"a.jpg\" do thiết bị chưa có khoá bảo mật."},
        ClassifyCase{"empty bytes", MediaDownloadErrorKind::notFound,
            "Không tìm thấy nội dung tệp tin \"a.jpg\" trên máy chủ."},
        ClassifyCase{"HTTP 404", MediaDownloadErrorKind::notFound,
            "Không tìm thấy nội dung tệp tin \"a.jpg\" trên máy chủ."},
        ClassifyCase{"Connection refused", MediaDownloadErrorKind::network,
            "Lỗi kết nối mạng khi tải tệp \"a.jpg\". Vui lòng kiểm tra lại đường truyền."},
        ClassifyCase{"Operation timed out", MediaDownloadErrorKind::network,
            "Lỗi kết nối mạng khi tải tệp \"a.jpg\". Vui lòng kiểm tra lại đường truyền."},
        ClassifyCase{"Permission denied", MediaDownloadErrorKind::storagePermission,
            "Không thể lưu tệp \"a.jpg\" vào thiết bị. Vui lòng kiểm tra quyền lưu trữ."},
        ClassifyCase{"No space left on device", MediaDownloadErrorKind::storagePermission,
            "Không thể lưu tệp \"a.jpg\" vào thiết bị. Vui lòng kiểm tra quyền lưu trữ."},
        ClassifyCase{"Download cancelled", MediaDownloadErrorKind::cancelled, "Đã huỷ thao tác tải tệp \"a.jpg\"."},
        ClassifyCase{"Operation aborted", MediaDownloadErrorKind::cancelled, "Đã huỷ thao tác tải tệp \"a.jpg\"."},
        ClassifyCase{"something odd", MediaDownloadErrorKind::unknown,
            "Không thể tải tệp tin \"a.jpg\". Vui lòng thử lại sau."}));

TEST(MediaDownloadErrorClassifier, ReadsAnExceptionThroughItsText)
{
    const auto info = MediaDownloadErrorClassifier::classify(std::runtime_error("socket closed"), u"b.mp4"_s);
    EXPECT_EQ(info.kind, MediaDownloadErrorKind::network);
    EXPECT_EQ(info.toString(),
        u"MediaDownloadErrorInfo(kind: network, message: Lỗi kết nối mạng khi tải tệp \"b.mp4\". Vui lòng kiểm tra lại đường truyền.)"_s);
}

} // namespace
} // namespace zv
