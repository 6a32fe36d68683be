#include "core/media/audio_player_error_classifier.h"

#include "platform/http/http_error.h"
#include "platform/matrix/api/matrix_exception.h"

#include <nlohmann/json.hpp>

#include <QStringList>

#include <cxxabi.h>

#include <cstdlib>
#include <filesystem>
#include <ios>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// What the failure is, as far as the rules care.
enum class PlaybackFailureType { other, network, storage, format };

struct PlaybackRule
{
    AudioPlayerErrorKind kind;
    PlaybackFailureType type;
    QStringList keywords;
    QString message;
    // The fixed label after the type name; empty for the generic rule, which writes the failure's text.
    QString label;
};

const std::vector<PlaybackRule>& playbackRules()
{
    static const std::vector<PlaybackRule> table{
        {AudioPlayerErrorKind::decryptionFailed, PlaybackFailureType::other,
            {u"unable to decrypt"_s, u"chưa thể giải mã"_s, u"decryption error"_s, u"megolm"_s, u"bad.encrypted"_s,
                u"unknown inbound session"_s, u"not sent us the session"_s, u"has not sent us the keys"_s},
            u"Chưa thể giải mã tin nhắn thoại này."_s, u"Decryption failure"_s},
        {AudioPlayerErrorKind::networkError, PlaybackFailureType::network,
            {u"socketexception"_s, u"httpexception"_s, u"timeoutexception"_s, u"connection refused"_s,
                u"failed host lookup"_s, u"network is unreachable"_s, u"connection timed out"_s,
                u"httpdatasourcenetworkerror"_s, u"-1004"_s},
            u"Không thể tải tệp âm thanh. Vui lòng kiểm tra kết nối mạng."_s, u"Network failure"_s},
        {AudioPlayerErrorKind::storageError, PlaybackFailureType::storage,
            {u"filesystemexception"_s, u"permission denied"_s, u"no space left on device"_s, u"read-only file system"_s},
            u"Không thể truy cập bộ nhớ thiết bị để phát âm thanh."_s, u"Storage error"_s},
        {AudioPlayerErrorKind::unsupportedFormat, PlaybackFailureType::other,
            {u"unrecognizedinputformatexception"_s, u"parserexception"_s, u"unsupported"_s, u"codec"_s,
                u"decoderinitializationexception"_s, u"mediacodec"_s, u"-11853"_s, u"-11828"_s, u"coremediaerror"_s},
            u"Định dạng âm thanh không được thiết bị này hỗ trợ."_s, u"Unsupported format/codec"_s},
        {AudioPlayerErrorKind::corruptedFile, PlaybackFailureType::format,
            {u"formatexception"_s, u"corrupt"_s, u"empty"_s, u"unexpected end of stream"_s, u"invalid header"_s},
            u"Tệp âm thanh bị lỗi hoặc không có dữ liệu để phát."_s, u"Corrupted/empty audio"_s},
    };
    return table;
}

QString failureTypeName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(type.name());
    if (status == 0 && demangled)
        name = QString::fromLatin1(demangled);
    std::free(demangled);
    return name;
}

PlaybackFailureType playbackFailureTypeOf(const std::exception& failure)
{
    if (dynamic_cast<const platform::http::HttpError*>(&failure) || dynamic_cast<const matrix::NetworkError*>(&failure)
        || dynamic_cast<const matrix::MatrixException*>(&failure))
        return PlaybackFailureType::network;
    if (dynamic_cast<const std::filesystem::filesystem_error*>(&failure)
        || dynamic_cast<const std::ios_base::failure*>(&failure))
        return PlaybackFailureType::storage;
    if (dynamic_cast<const AudioFormatError*>(&failure) || dynamic_cast<const nlohmann::json::parse_error*>(&failure))
        return PlaybackFailureType::format;
    return PlaybackFailureType::other;
}

AudioPlayerErrorInfo decidePlaybackKind(PlaybackFailureType type, const QString& name, const QString& text)
{
    const QString lower = text.toLower();
    for (const PlaybackRule& rule : playbackRules()) {
        bool matches = rule.type != PlaybackFailureType::other && rule.type == type;
        for (qsizetype i = 0; !matches && i < rule.keywords.size(); ++i)
            matches = lower.contains(rule.keywords[i]);
        if (matches)
            return {rule.kind, rule.message, name + u": "_s + rule.label};
    }
    return {AudioPlayerErrorKind::generic, u"Không thể phát tin nhắn thoại. Vui lòng thử lại."_s, name + u": "_s + text};
}

} // namespace

QString toString(AudioPlayerErrorKind kind)
{
    switch (kind) {
    case AudioPlayerErrorKind::decryptionFailed: return u"AudioPlayerErrorKind.decryptionFailed"_s;
    case AudioPlayerErrorKind::networkError: return u"AudioPlayerErrorKind.networkError"_s;
    case AudioPlayerErrorKind::storageError: return u"AudioPlayerErrorKind.storageError"_s;
    case AudioPlayerErrorKind::unsupportedFormat: return u"AudioPlayerErrorKind.unsupportedFormat"_s;
    case AudioPlayerErrorKind::corruptedFile: return u"AudioPlayerErrorKind.corruptedFile"_s;
    case AudioPlayerErrorKind::generic: return u"AudioPlayerErrorKind.generic"_s;
    }
    return u"AudioPlayerErrorKind.generic"_s;
}

QString AudioPlayerErrorInfo::toString() const
{
    return u"AudioPlayerErrorInfo(kind: %1, message: %2, technical: %3)"_s.arg(zv::toString(kind), message, technical);
}

AudioPlayerErrorInfo AudioPlayerErrorClassifier::classify(const std::exception& failure)
{
    return decidePlaybackKind(playbackFailureTypeOf(failure), failureTypeName(typeid(failure)), QString::fromUtf8(failure.what()));
}

AudioPlayerErrorInfo AudioPlayerErrorClassifier::classify(std::exception_ptr failure)
{
    if (!failure)
        return classify(QString());
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return classify(error);
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        QString name = u"unknown"_s;
        if (type)
            name = failureTypeName(*type);
        return decidePlaybackKind(PlaybackFailureType::other, name, QString());
    }
}

AudioPlayerErrorInfo AudioPlayerErrorClassifier::classify(const QString& failureText)
{
    return decidePlaybackKind(PlaybackFailureType::other, u"QString"_s, failureText);
}

} // namespace zv
