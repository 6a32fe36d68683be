#pragma once

#include "core/l10n/l10n.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/preferences/chat_preferences.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

class QLabel;
class QVBoxLayout;

namespace zv {

class ChatComposer;
class ComposerBanner;
class ComposerForm;
class ComposerTextField;
class MentionSuggestionBox;
class TypingIndicatorRow;

// The footer of the conversation screen, everything under the message list. It shows a bar that says why
// nothing can be written (the direct peer's account is inactive, or the room is an unanswered invitation), or
// the composer stack, top to bottom: the mention box, the smart-reply strip's place, the edit banner, the reply
// banner, the typing row and the composer in its compact form (windows under kWideWidth) or its wide form
// (toolbar above the field).
//
// It keeps no data of its own: it draws the ChatComposer's state and calls its actions. The pieces follow their
// own signals (the mention box the mention state, the trailing buttons hasContent, the banners the reply and
// edit targets), so a keystroke repaints the text field alone; the footer itself is rebuilt only when its
// choice or its form changes.
class ChatComposerFooter final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideWidth = 700;

    // What the footer reads of the screen, at each refresh().
    struct Context
    {
        std::function<bool()> isPeerUnavailable = [] { return false; };
        std::function<bool()> isInvite = [] { return false; };
        // The labels of the invitation card's accept and decline buttons, which the invitation bar names.
        std::function<std::pair<QString, QString>()> invitationButtons = [] {
            return std::pair<QString, QString>(QStringLiteral("Đồng ý"), QStringLiteral("Từ chối"));
        };
        // The room's display name, for the wide form's hint.
        std::function<QString()> chatName = [] { return QString(); };
        std::function<L10n::Language()> language = [] { return L10n::Language::vi; };
        std::function<ChatPreferences()> preferences = [] { return ChatPreferences{}; };
        // The user's own saved quick-message templates, listed after the fixed ones.
        std::function<QStringList()> savedQuickTemplates = [] { return QStringList(); };
        // The picture and file buttons: pick and send through the pre-send preview; disabled without them.
        std::function<void()> pickImages;
        std::function<void()> pickFiles;
        // The "more" buttons (the attachment menu), the contact card and the screen-capture buttons; disabled
        // without them.
        std::function<void()> openAttachments;
        std::function<void()> shareContact;
        std::function<void()> captureScreen;
        // The reply banner's thumbnail of a replied media message: a square widget `side` px wide, and how it
        // shows a message of the room. A glyph stands in without them.
        std::function<QWidget*(QWidget* parent, int side)> makeReplyThumbnail;
        std::function<void(QWidget* thumbnail, const QString& roomId, const TimelineMessage& message)>
            showReplyThumbnail;
        // The AI tools sheet (the AI buttons of both forms) and the wide toolbar's light bulb; disabled without
        // them.
        std::function<void()> aiTools;
        std::function<void()> smartReply;
        // The reply suggestion strip, put in its place in the stack; the place stays empty without it.
        std::function<QWidget*(QWidget* parent)> makeSmartReplyStrip;
    };

    enum class Content
    {
        inactivePeer,
        invitation,
        composer,
    };

    ChatComposerFooter(ChatComposer& composer, Context context, QWidget* parent = nullptr);
    ~ChatComposerFooter() override;

    // Reads the screen's state again: the footer's choice and the wide form's hint.
    void refresh();

    Content content() const { return content_; }
    // The wide form shows (the window is at least kWideWidth wide).
    bool isWide() const { return wide_; }
    ComposerTextField* textField() const { return field_; }
    MentionSuggestionBox* mentionBox() const { return mentionBox_; }
    TypingIndicatorRow* typingRow() const { return typingRow_; }
    // Gives the text field the keyboard focus.
    void focusComposer();

    // The wide form's hint: the catalogue's words around the chat name.
    static QString hintFor(L10n::Language language, const QString& chatName);
    // The invitation bar's text: it points at the card's buttons by their labels.
    static QString invitationHintFor(const QString& accept, const QString& decline);

signals:
    // The footer's choice or form changed and its pieces were put together again.
    void rebuilt();
    // The microphone was pressed: the screen opens the voice recorder.
    void voiceMessageRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void setContent(Content content);
    void followWindow();
    void updateForm();
    void updateBanners();
    void updateTypingRow();
    void updateMentionBox();
    void showEmojiSheet();
    void showFormattingSheet();
    void showQuickMessagesSheet();

    ChatComposer& composer_;
    Context context_;
    Content content_ = Content::composer;
    bool wide_ = false;
    bool formChosen_ = false;
    QPointer<QWidget> window_;

    QVBoxLayout* choice_ = nullptr;
    QWidget* inactiveBar_ = nullptr;
    QWidget* invitationBar_ = nullptr;
    QWidget* stack_ = nullptr;
    MentionSuggestionBox* mentionBox_ = nullptr;
    QWidget* smartReplySlot_ = nullptr;
    ComposerBanner* editBanner_ = nullptr;
    ComposerBanner* replyBanner_ = nullptr;
    TypingIndicatorRow* typingRow_ = nullptr;
    ComposerForm* compact_ = nullptr;
    ComposerForm* wideForm_ = nullptr;
    ComposerTextField* field_ = nullptr;
};

} // namespace zv
