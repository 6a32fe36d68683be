#pragma once

#include "core/ai/direct_ai_client.h"
#include "platform/services/preferences_service.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;

namespace zv {

// Whether an account agreed that the create task dialog hands a message's text to its AI provider for the
// fill. Only an agreement is kept, per account, in the preferences store; a refusal sends nothing and the next
// tap on the fill button asks again (the tap is the user asking anew).
class TaskAiConsent
{
public:
    static constexpr const char* kKeyPrefix = "zv_task_ai_fill_consent_";

    explicit TaskAiConsent(std::shared_ptr<platform::PreferencesService> preferences);
    // Over the registered preferences store.
    static TaskAiConsent& instance();

    // "zv_task_ai_fill_consent_" + base64url of the trimmed user id.
    static QString storageKey(const QString& userId);
    // The provider the text would go to, as the user knows it (the built-in one when none is configured).
    static QString vendorOf(const AIConfig& config);

    bool granted(const QString& userId) const;
    // Kept for the account; false when the store could not write it (it is then asked again next time).
    bool grant(const QString& userId);

    // True when the fill may send: an earlier agreement of the account, or one given now in the dialog over
    // `context` (and kept). False when the user refuses, closes the dialog or `context` goes meanwhile.
    QCoro::Task<bool> ensure(QWidget* context, QString userId, QString vendor);

private:
    std::shared_ptr<platform::PreferencesService> preferences_;
};

// The question before the first fill of an account: it names the provider that would receive the text.
// "Không gửi" and Escape refuse; "Đồng ý gửi" agrees.
class TaskAiConsentDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TaskAiConsentDialog(const QString& vendor, QWidget* parent = nullptr);

    static QString question(const QString& vendor);

    QLabel* questionLabel() const { return question_; }
    QPushButton* agreeButton() const { return agree_; }
    QPushButton* refuseButton() const { return refuse_; }

private:
    QLabel* question_ = nullptr;
    QPushButton* agree_ = nullptr;
    QPushButton* refuse_ = nullptr;
};

} // namespace zv
