#pragma once

#include "features/chat_room/chat_media_send_hooks.h"
#include "features/chat_room/contact_card/contact_card.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace zv {

class AttachmentMenu;
class ScreenCaptureSheet;
class SendContactSheet;

// The conversation screen's entry points for what is not typed text: the attachment menu, the screen-capture sheet
// and the contact sheet. It keeps nothing of its own; the screen gives it the pieces each entry runs, and entries
// whose piece is missing stay faded.
class ChatAttachments
{
public:
    struct Context
    {
        QPointer<QWidget> screen;
        std::function<QString()> roomId = [] { return QString(); };
        std::function<bool()> isMounted = [] { return true; };
        // The pickers (through the pre-send preview and the upload queue).
        std::function<void(ChatMediaPick kind)> pick;
        std::function<void()> openVoiceRecorder;
        // The room's archive on a tab (0: pictures).
        std::function<void(int tab)> openGallery;
        std::function<void()> aiAssistant;
        std::function<void()> aiSummary;
        std::function<void()> aiTranslate;
        std::function<void()> createPoll;
        std::function<void()> createTask;
        std::function<void()> shareLocation;
        // Everybody the client knows from room membership; the contact sheet is off without it.
        std::shared_ptr<ContactCardSource> contacts;
        // The composer's standalone text send, its text and how a new text is put in with the focus.
        std::function<void(const QString& text)> sendStandaloneText;
        std::function<QString()> composerText;
        std::function<void(const QString& text)> setComposerTextAndFocus;
    };

    explicit ChatAttachments(Context context);

    AttachmentMenu* showAttachmentMenu();
    ScreenCaptureSheet* captureScreenOrMedia();
    // Null when there is no contact source.
    SendContactSheet* showSendContactDialog();
    bool canShareContacts() const { return bool(context_.contacts); }

    // What choosing a card does: sends it as a message of its own, or puts it into the composer.
    void onContactSelected(const ContactCardEntry& entry, bool sendNow);

private:
    static void selectContact(const Context& context, const ContactCardEntry& entry, bool sendNow);

    Context context_;
};

} // namespace zv
