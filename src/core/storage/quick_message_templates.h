#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

namespace zv {

class EncryptedJsonVault;

// The quick-message templates a user saved from messages, per account, sealed in the "quick_message_templates"
// vault: newest first, no repeats, at most kMax. Reads never fail (nothing stored reads as an empty list); a
// failed write is thrown. Main thread only.
class QuickMessageTemplates
{
public:
    static constexpr int kMax = 50;

    QuickMessageTemplates();
    ~QuickMessageTemplates();

    QCoro::Task<QStringList> list(QString userId);
    // Stores the trimmed text first (a blank text changes nothing) and answers the new list.
    QCoro::Task<QStringList> add(QString userId, QString text);

    // The list after adding `text`.
    static QStringList withTemplate(QStringList templates, const QString& text);

private:
    std::unique_ptr<EncryptedJsonVault> vault_;
};

} // namespace zv
