#include "core/ai/smart_date_keyword_detector.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Word boundaries and digits of the patterns are ASCII only (no Unicode option): a Vietnamese letter with a
// diacritic is no word character, so "thứ tư" at the end of a text has no boundary after it.
QRegularExpression compiled(const QString& source)
{
    QRegularExpression expression(source, QRegularExpression::CaseInsensitiveOption);
    expression.optimize();
    return expression;
}

const QRegularExpression& taskAction()
{
    static const QRegularExpression expression = compiled(
        u"\\b(deadline|hạn chót|hạn cuối|họp|cuộc họp|gặp mặt|lịch hẹn|hẹn gặp|nộp|"
        u"gửi báo cáo|hoàn thành|làm xong|xong trước|gửi trước|nhắc tôi|nhắc nhở|nhớ làm|"
        u"nhớ gửi|giao cho|giao việc|phân công|task)\\b"_s);
    return expression;
}

const QRegularExpression& relativeTime()
{
    static const QRegularExpression expression = compiled(
        u"\\b(hôm nay|ngày mai|sáng mai|chiều mai|tối mai|ngày kia|hôm sau|tuần sau|"
        u"cuối tuần|thứ [2-7]|thứ hai|thứ ba|thứ tư|thứ năm|thứ sáu|thứ bảy|chủ nhật|"
        u"t[2-7]|cn)\\b"_s);
    return expression;
}

const QRegularExpression& clockTime()
{
    static const QRegularExpression expression = compiled(
        u"(\\b[0-9]{1,2}h(?:[0-9]{1,2})?\\b|\\b[0-9]{1,2}:[0-9]{2}\\b|"
        u"\\b[0-9]{1,2}\\s*(?:giờ|tiếng)\\s*(?:sáng|trưa|chiều|tối)?\\b)"_s);
    return expression;
}

const QRegularExpression& calendarDate()
{
    static const QRegularExpression expression = compiled(
        u"(\\bngày\\s+[0-9]{1,2}(?:\\s*[\\/\\-]\\s*[0-9]{1,2})?\\b|"
        u"\\b[0-9]{1,2}[\\/\\-][0-9]{1,2}(?:[\\/\\-][0-9]{2,4})?\\b)"_s);
    return expression;
}

} // namespace

bool SmartDateKeywordDetector::hasTaskOrDateIntent(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 6)
        return false;
    const bool task = taskAction().match(trimmed).hasMatch();
    const bool time = relativeTime().match(trimmed).hasMatch() || clockTime().match(trimmed).hasMatch()
                      || calendarDate().match(trimmed).hasMatch();
    if (task && time)
        return true;
    const QString lower = trimmed.toLower();
    for (const QString& keyword : {u"deadline"_s, u"hạn chót"_s, u"hạn cuối"_s, u"nhắc tôi"_s, u"nhắc nhở"_s})
        if (lower.contains(keyword))
            return true;
    if (lower.contains(u"họp"_s) && time)
        return true;
    if (!time)
        return false;
    for (const QString& keyword : {u"gửi"_s, u"nộp"_s, u"xong"_s, u"trước"_s})
        if (lower.contains(keyword))
            return true;
    return false;
}

} // namespace zv
