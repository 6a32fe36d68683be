#pragma once

#include "core/l10n/l10n.h"
#include "core/matrix/rooms/room_info.h"
#include "features/room_admin/room_settings_services.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <QCoro/QCoroTask>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace zv {

class BusySpinner;
class RoomAdministration;

// The settings of one room in four tabs: General (name and topic, editable with `canEdit`), Notifications (the
// user's own level and sound of the room), Security (encryption, history and the media AI consent) and
// Permissions (what the user's role allows and the room's Matrix facts). The RoomInfo and `canEdit` given at
// opening stay as they were while it is open. Every asynchronous step applies its outcome only while the dialog
// is still open. Outcomes show in a snack bar over the dialog.
class RoomSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    struct Dependencies
    {
        RoomAdministration* administration = nullptr;
        RoomSettingsServices* services = nullptr;
        L10n::Language language = L10n::Language::vi;
    };

    // One row of the Permissions tab as it reads.
    struct PermissionRow
    {
        QString title;
        bool allowed = false;
        QString chip;
    };

    RoomSettingsDialog(Dependencies dependencies, bool canEdit, RoomInfo info, QWidget* parent = nullptr);

    using QDialog::show;
    // Opens the dialog over the window of `context` behind a dimmed barrier (a click on it closes the dialog); it
    // deletes itself once closed.
    static RoomSettingsDialog* show(QWidget* context, Dependencies dependencies, bool canEdit, RoomInfo info);

    QTabWidget* tabs() const { return tabs_; }
    QLabel* roleBadge() const { return roleBadge_; }
    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* topicField() const { return topic_; }
    QLabel* generalNote() const { return note_; }
    QPushButton* saveButton() const { return save_; }
    QList<QAbstractButton*> notificationRows() const { return levelRows_; }
    QComboBox* soundPicker() const { return sound_; }
    QPushButton* sampleButton() const { return sample_; }
    QLabel* aiConsentSubtitle() const { return consentText_; }
    QPushButton* revokeButton() const { return revoke_; }
    QList<PermissionRow> permissionRows() const { return permissions_; }
    QString versionText() const;
    RoomSettingsServices::Level notificationLevel() const { return level_; }
    bool isSaving() const { return saving_; }

    QCoro::Task<void> saveGeneral();
    QCoro::Task<void> updateNotification(RoomSettingsServices::Level level);
    QCoro::Task<void> chooseSoundPreset(NotificationSoundPreset preset);
    void revokeAiConsent();

private:
    enum class Role { admin, moderator, member };

    void buildUi();
    QWidget* buildHeader();
    QWidget* buildGeneralTab();
    QWidget* buildNotificationTab();
    QWidget* buildSecurityTab();
    QWidget* buildPermissionTab();
    QAbstractButton* buildNotificationRadioTile(const QString& title, const QString& subtitle,
        RoomSettingsServices::Level level);
    void buildPermissionRow(QVBoxLayout* column, const QString& title, const QString& description, bool allowed,
        const QString& chip);
    void refreshLevelRows();
    void refreshConsent();
    void setSaving(bool saving);
    void showSnack(const QString& text, bool error = false);
    bool isGroup() const { return !info_.isDirect; }
    Role role() const;
    QString pick(const QString& vi, const QString& en, const QString& km, const QString& zh) const;

    Dependencies dependencies_;
    bool canEdit_;
    RoomInfo info_;
    QString initialTopic_;
    RoomSettingsServices::Level level_ = RoomSettingsServices::Level::notify;
    NotificationSoundPreset soundPreset_ = NotificationSoundPreset::systemDefault;
    RoomSettingsServices::AiConsent consent_ = RoomSettingsServices::AiConsent::none;
    bool saving_ = false;
    // One level change at a time; a choice made meanwhile runs next (the last one wins).
    bool levelChanging_ = false;
    std::optional<RoomSettingsServices::Level> queuedLevel_;

    QTabWidget* tabs_ = nullptr;
    QLabel* roleBadge_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPlainTextEdit* topic_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* save_ = nullptr;
    BusySpinner* saveSpinner_ = nullptr;
    QList<QAbstractButton*> levelRows_;
    QComboBox* sound_ = nullptr;
    QPushButton* sample_ = nullptr;
    QLabel* consentText_ = nullptr;
    QPushButton* revoke_ = nullptr;
    QList<PermissionRow> permissions_;
};

} // namespace zv
