// Load and play failures of voice messages, sorted by type and by the words of their text.
#include "core/media/audio_player_error_classifier.h"

#include "platform/http/http_error.h"
#include "platform/matrix/api/matrix_exception.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <system_error>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

const QString kDecryption = u"Chưa thể giải mã tin nhắn thoại này."_s;
const QString kNetwork = u"Không thể tải tệp âm thanh. Vui lòng kiểm tra kết nối mạng."_s;
const QString kStorage = u"Không thể truy cập bộ nhớ thiết bị để phát âm thanh."_s;
const QString kUnsupported = u"Định dạng âm thanh không được thiết bị này hỗ trợ."_s;
const QString kCorrupted = u"Tệp âm thanh bị lỗi hoặc không có dữ liệu để phát."_s;
const QString kGeneric = u"Không thể phát tin nhắn thoại. Vui lòng thử lại."_s;

struct ClassifyCase {
    const char* name;
    // Throws the failure.
    std::function<void()> fail;
    AudioPlayerErrorInfo expected;
};

void PrintTo(const ClassifyCase& c, std::ostream* out)
{
    *out << c.name;
}

class AudioPlayerErrors : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(AudioPlayerErrors, SortsTheFailure)
{
    std::exception_ptr failure;
    try {
        GetParam().fail();
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    const AudioPlayerErrorInfo info = AudioPlayerErrorClassifier::classify(failure);
    EXPECT_EQ(info.toString().toStdString(), GetParam().expected.toString().toStdString());
}

std::function<void()> raise(const char* text)
{
    return [text] { throw std::runtime_error(text); };
}

INSTANTIATE_TEST_SUITE_P(Table, AudioPlayerErrors, ::testing::Values(
    ClassifyCase{"format_error_with_a_vietnamese_text",
        [] { throw AudioFormatError("Không tìm thấy dữ liệu âm thanh"); },
        {AudioPlayerErrorKind::corruptedFile, kCorrupted, u"zv::AudioFormatError: Corrupted/empty audio"_s}},
    ClassifyCase{"parser_error_is_a_format_error", [] { (void)nlohmann::json::parse("{\"waveform\": ["); },
        {AudioPlayerErrorKind::corruptedFile, kCorrupted,
            u"nlohmann::json_abi_v3_11_2::detail::parse_error: Corrupted/empty audio"_s}},
    ClassifyCase{"decryption_comes_before_network", raise("Megolm session missing after SocketException"),
        {AudioPlayerErrorKind::decryptionFailed, kDecryption, u"std::runtime_error: Decryption failure"_s}},
    ClassifyCase{"missing_keys_sentence", raise("The sender's device has not sent us the keys for this message."),
        {AudioPlayerErrorKind::decryptionFailed, kDecryption, u"std::runtime_error: Decryption failure"_s}},
    ClassifyCase{"socket_error_without_text",
        [] { throw matrix::NetworkError(platform::http::HttpErrorKind::Network, QString()); },
        {AudioPlayerErrorKind::networkError, kNetwork, u"matrix::NetworkError: Network failure"_s}},
    ClassifyCase{"http_layer_time_out",
        [] {
            throw platform::http::HttpError(platform::http::HttpErrorKind::HeaderTimeout, "GET",
                QUrl(u"https://hs.example/_matrix/media"_s), u"no headers"_s);
        },
        {AudioPlayerErrorKind::networkError, kNetwork, u"zv::platform::http::HttpError: Network failure"_s}},
    ClassifyCase{"http_error_status", [] { throw matrix::MatrixException(404, u"M_NOT_FOUND"_s, u"Not found"_s); },
        {AudioPlayerErrorKind::networkError, kNetwork, u"matrix::MatrixException: Network failure"_s}},
    ClassifyCase{"connection_refused_in_text", raise("Connection refused (os error 111)"),
        {AudioPlayerErrorKind::networkError, kNetwork, u"std::runtime_error: Network failure"_s}},
    ClassifyCase{"missing_file_is_a_file_system_error",
        [] {
            throw std::filesystem::filesystem_error("open", std::filesystem::path("/tmp/voice_1.m4a"),
                std::make_error_code(std::errc::no_such_file_or_directory));
        },
        {AudioPlayerErrorKind::storageError, kStorage, u"std::filesystem::__cxx11::filesystem_error: Storage error"_s}},
    ClassifyCase{"disk_full_in_text", raise("write failed: No space left on device"),
        {AudioPlayerErrorKind::storageError, kStorage, u"std::runtime_error: Storage error"_s}},
    ClassifyCase{"unsupported_codec_before_empty", raise("Unsupported codec: the stream is empty"),
        {AudioPlayerErrorKind::unsupportedFormat, kUnsupported, u"std::runtime_error: Unsupported format/codec"_s}},
    ClassifyCase{"empty_anywhere_is_a_corrupted_file", raise("Source buffer empty"),
        {AudioPlayerErrorKind::corruptedFile, kCorrupted, u"std::runtime_error: Corrupted/empty audio"_s}},
    ClassifyCase{"anything_else_keeps_its_own_text", raise("Player Was Disposed"),
        {AudioPlayerErrorKind::generic, kGeneric, u"std::runtime_error: Player Was Disposed"_s}},
    ClassifyCase{"no_std_exception_at_all", [] { throw 42; },
        {AudioPlayerErrorKind::generic, kGeneric, u"int: "_s}}));

TEST(AudioPlayerErrorTexts, KindsAndTextFailuresAreNamedAsStored)
{
    EXPECT_EQ(toString(AudioPlayerErrorKind::unsupportedFormat), u"AudioPlayerErrorKind.unsupportedFormat"_s);
    EXPECT_EQ(AudioPlayerErrorClassifier::classify(u"HttpException: 503"_s).toString(),
        u"AudioPlayerErrorInfo(kind: AudioPlayerErrorKind.networkError, message: "_s + kNetwork
            + u", technical: QString: Network failure)"_s);
}

} // namespace
} // namespace zv::test
