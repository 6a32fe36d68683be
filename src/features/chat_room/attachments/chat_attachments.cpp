#include "features/chat_room/attachments/chat_attachments.h"

#include "features/chat_room/attachments/attachment_menu.h"
#include "features/chat_room/attachments/screen_capture_sheet.h"
#include "features/chat_room/contact_card/send_contact_sheet.h"

namespace zv {

ChatAttachments::ChatAttachments(Context context)
    : context_(std::move(context))
{
}

AttachmentMenu* ChatAttachments::showAttachmentMenu()
{
    if (!context_.screen)
        return nullptr;
    AttachmentActions actions;
    if (context_.pick) {
        const auto pick = context_.pick;
        actions.camera = [pick] { pick(ChatMediaPick::camera); };
        actions.library = [pick] { pick(ChatMediaPick::images); };
        actions.file = [pick] { pick(ChatMediaPick::files); };
        actions.video = [pick] { pick(ChatMediaPick::video); };
    }
    actions.aiAssistant = context_.aiAssistant;
    actions.aiSummary = context_.aiSummary;
    actions.aiTranslate = context_.aiTranslate;
    actions.voice = context_.openVoiceRecorder;
    actions.poll = context_.createPoll;
    actions.task = context_.createTask;
    if (context_.openGallery) {
        const auto gallery = context_.openGallery;
        actions.gallery = [gallery] { gallery(0); };
    }
    actions.location = context_.shareLocation;
    return AttachmentMenu::show(context_.screen, std::move(actions));
}

ScreenCaptureSheet* ChatAttachments::captureScreenOrMedia()
{
    if (!context_.screen)
        return nullptr;
    std::function<void()> pickImages;
    if (context_.pick) {
        const auto pick = context_.pick;
        pickImages = [pick] { pick(ChatMediaPick::images); };
    }
    ScreenCaptureSheet* sheet = ScreenCaptureSheet::show(context_.screen, std::move(pickImages));
    sheet->pickEntry()->setEnabled(bool(context_.pick));
    return sheet;
}

SendContactSheet* ChatAttachments::showSendContactDialog()
{
    if (!context_.screen || !context_.contacts)
        return nullptr;
    std::vector<ContactCardEntry> contacts = ContactCards::collectAllKnownContacts(*context_.contacts, context_.roomId());
    // The sheet may outlive the screen: the choice goes through a copy of the context, which checks the screen.
    auto context = std::make_shared<Context>(context_);
    return SendContactSheet::show(context_.screen, std::move(contacts),
        [context](const ContactCardEntry& entry, bool sendNow) { selectContact(*context, entry, sendNow); });
}

void ChatAttachments::onContactSelected(const ContactCardEntry& entry, bool sendNow)
{
    selectContact(context_, entry, sendNow);
}

void ChatAttachments::selectContact(const Context& context, const ContactCardEntry& entry, bool sendNow)
{
    if (!context.screen || !context.isMounted())
        return;
    const QString card = ContactCards::cardText(entry);
    if (sendNow) {
        if (context.sendStandaloneText)
            context.sendStandaloneText(card);
        return;
    }
    if (context.setComposerTextAndFocus)
        context.setComposerTextAndFocus(
            ContactCards::insertIntoComposer(context.composerText ? context.composerText() : QString(), card));
}

} // namespace zv
