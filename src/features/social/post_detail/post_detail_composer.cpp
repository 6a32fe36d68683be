// The post detail screen's composer: the text field, the chips, mentions, emoji, the picture and the send.
#include "features/social/post_detail/post_detail_screen.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/social/post_detail/comment_list_view.h"
#include "features/social/post_detail/comment_threads.h"
#include "features/social/post_detail/post_screen_parts.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/widgets/post_card_painter.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/first_frame.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/vanu_button.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <QImage>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// One row of the mention suggestions: a flat row that lights up under the pointer.
class SuggestionRow final : public QAbstractButton
{
public:
    explicit SuggestionRow(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(33);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, AppColors::border(WidgetTheme::of(this)));
    }
};

} // namespace

// -- composer field ---------------------------------------------------------------------------------------------

CommentComposerEdit::CommentComposerEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
}

QSize CommentComposerEdit::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int lines = std::clamp(int(document()->size().height()), 1, maxLines_);
    return {QPlainTextEdit::sizeHint().width(), lines * metrics.lineSpacing() + 22};
}

QSize CommentComposerEdit::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {80, metrics.lineSpacing() + 22};
}

void CommentComposerEdit::keyPressEvent(QKeyEvent* event)
{
    // The main Enter key sends; the keypad's Enter and Shift+Enter stay with the field.
    if (event->key() == Qt::Key_Return && !(event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        if (!event->isAutoRepeat())
            emit submitRequested();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// -- composer panel ---------------------------------------------------------------------------------------------

QWidget* PostDetailScreen::buildComposer()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(u"postComposer"_s);
    panel->setMaximumWidth(PlainPostCardPainter::kMaxWidth);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    suggestions_ = new QWidget(panel);
    suggestions_->setMaximumHeight(165);
    new QVBoxLayout(suggestions_);
    suggestions_->layout()->setContentsMargins(0, 0, 0, 0);
    suggestions_->layout()->setSpacing(2);
    suggestions_->hide();
    column->addWidget(suggestions_);

    replyBanner_ = postscreens::replyBanner(panel, &replyLabel_, [this] { clearReply(); });
    column->addWidget(replyBanner_);

    imagePreview_ = new QWidget(panel);
    auto* preview = new QHBoxLayout(imagePreview_);
    preview->setContentsMargins(0, 0, 0, 0);
    imageThumb_ = new QLabel(imagePreview_);
    imageThumb_->setFixedSize(48, 48);
    imageThumb_->setScaledContents(false);
    preview->addWidget(imageThumb_);
    auto* attached = postscreens::plainLabel(u"Đã đính kèm hình ảnh"_s, 500, 13, imagePreview_);
    preview->addWidget(attached, 1);
    auto* removeImage = new GlyphButton(glyph::close, u"Gỡ hình ảnh"_s, imagePreview_, 18);
    connect(removeImage, &QAbstractButton::clicked, this, &PostDetailScreen::removeAttachment);
    preview->addWidget(removeImage);
    imagePreview_->hide();
    column->addWidget(imagePreview_);

    emojiRow_ = new QScrollArea(panel);
    auto* emojiArea = static_cast<QScrollArea*>(emojiRow_);
    emojiArea->setFixedHeight(44);
    emojiArea->setFrameShape(QFrame::NoFrame);
    emojiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    emojiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    emojiArea->setWidgetResizable(true);
    auto* emojis = new QWidget(emojiArea);
    emojis->setAutoFillBackground(false);
    auto* emojiLine = new QHBoxLayout(emojis);
    emojiLine->setContentsMargins(0, 0, 0, 0);
    emojiLine->setSpacing(2);
    for (const QString& emoji : postdetail::quickEmojis()) {
        auto* button = new QToolButton(emojis);
        button->setObjectName(u"postEmoji"_s);
        button->setText(emoji);
        button->setFixedSize(40, 40);
        button->setFocusPolicy(Qt::NoFocus);
        if (emoji.contains(u"❤"_s)) {
            // The heart is drawn as the red glyph.
            button->setFont(iconGlyphFont(22));
            button->setText(QString(QChar(0xe87d)));
            button->setStyleSheet(u"color: #E53935;"_s);
        }
        connect(button, &QToolButton::clicked, this, [this, emoji] { insertEmoji(emoji); });
        emojiLine->addWidget(button);
    }
    emojiLine->addStretch(1);
    emojiArea->setWidget(emojis);
    emojiArea->viewport()->setAutoFillBackground(false);
    emojiRow_->hide();
    column->addWidget(emojiRow_);

    auto* input = new QHBoxLayout;
    input->setSpacing(8);
    ownAvatar_ = new VanuAvatar(36, panel);
    input->addWidget(ownAvatar_, 0, Qt::AlignTop);
    composer_ = new CommentComposerEdit(panel);
    composer_->setFont(WidgetTheme::font(400, 14));
    composer_->setPlaceholderText(u"Viết bình luận... (Enter để gửi, Ctrl+V dán ảnh)"_s);
    connect(composer_, &CommentComposerEdit::submitRequested, this, &PostDetailScreen::submitComment);
    connect(composer_, &QPlainTextEdit::textChanged, this, [this] {
        updateSendButton();
        handleMentionChange();
    });
    connect(composer_, &QPlainTextEdit::cursorPositionChanged, this, &PostDetailScreen::handleMentionChange);
    input->addWidget(composer_, 1);
    column->addLayout(input);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    auto* image = new ComposerChip(glyph::photoLibrary, u"Ảnh"_s, panel);
    imageChip_ = image;
    connect(image, &QAbstractButton::clicked, this, [this] {
        if (!deps_.services)
            return;
        const QPointer<PostDetailScreen> self(this);
        deps_.services->pickImage([self](std::optional<PickedCommentImage> picked) {
            if (!self || !picked)
                return;
            self->attachImage(picked->path, picked->name, picked->bytes);
        });
    });
    chips->addWidget(image);
    auto* mention = new ComposerChip(postscreens::kAtGlyph, u"Nhắc tên"_s, panel);
    mentionChip_ = mention;
    connect(mention, &QAbstractButton::clicked, this, &PostDetailScreen::pressMentionChip);
    chips->addWidget(mention);
    auto* emoji = new ComposerChip(postscreens::kMoodGlyph, u"Emoji"_s, panel);
    emojiChip_ = emoji;
    connect(emoji, &QAbstractButton::clicked, this, &PostDetailScreen::toggleEmojiRow);
    chips->addWidget(emoji);
    chips->addStretch(1);
    auto* send = new ComposerChip(postscreens::kSendGlyph, u"Gửi"_s, panel);
    send->setFilled(true);
    send_ = send;
    connect(send, &QAbstractButton::clicked, this, &PostDetailScreen::submitComment);
    chips->addWidget(send);
    column->addLayout(chips);
    updateSendButton();
    return panel;
}

// -- composer ---------------------------------------------------------------------------------------------------

void PostDetailScreen::startReply(const PostComment& comment)
{
    replyTo_ = comment;
    updateComposerChrome();
    composer_->setFocus();
}

void PostDetailScreen::clearReply()
{
    replyTo_.reset();
    updateComposerChrome();
}

std::optional<QString> PostDetailScreen::mentionRoom() const
{
    if (shownPost_) {
        if (shownPost_->groupId && !shownPost_->groupId->isEmpty())
            return shownPost_->groupId;
        if (shownPost_->roomId && !shownPost_->roomId->isEmpty())
            return shownPost_->roomId;
    }
    return roomId_;
}

void PostDetailScreen::handleMentionChange()
{
    const QTextCursor cursor = composer_->textCursor();
    const std::optional<postdetail::MentionQuery> match =
        postdetail::mentionQueryAt(composer_->toPlainText(), cursor.position());
    if (!match) {
        if (mentionQuery_) {
            mentionQuery_.reset();
            candidates_.clear();
            showMentionSuggestions();
            updateComposerChrome();
        }
        return;
    }
    QList<MatrixProfile> found;
    if (deps_.services) {
        const std::vector<MatrixProfile> people = deps_.services->knownColleagues(mentionRoom(), match->query);
        for (std::size_t i = 0; i < people.size() && found.size() < 5; ++i)
            found.append(people[i]);
    }
    mentionQuery_ = match->query;
    mentionStart_ = match->start;
    candidates_ = found;
    showMentionSuggestions();
    updateComposerChrome();
}

void PostDetailScreen::showMentionSuggestions()
{
    QLayout* rows = suggestions_->layout();
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool shown = mentionQuery_ && !candidates_.isEmpty();
    suggestions_->setVisible(shown);
    if (!shown)
        return;
    for (const MatrixProfile& person : std::as_const(candidates_)) {
        auto* row = new SuggestionRow(suggestions_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 1, 6, 1);
        line->setSpacing(8);
        auto* avatar = new VanuAvatar(28, row);
        const QString name = DisplayNameSanitizer::cleanMatrixId(person.displayName.value_or(person.userId),
            u"Thành viên"_s);
        avatar->setName(name);
        avatar->setAvatarUrl(person.avatarUrl);
        line->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->setContentsMargins(0, 0, 0, 0);
        auto* shownName = postscreens::plainLabel(name, 600, 12.5, row);
        shownName->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(shownName);
        auto* id = postscreens::plainLabel(person.userId, 400, 10.5, row);
        id->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        id->setObjectName(u"postSecondary"_s);
        texts->addWidget(id);
        line->addLayout(texts, 1);
        const MatrixProfile chosen = person;
        connect(row, &QAbstractButton::clicked, this, [this, chosen] { applyMention(chosen); });
        rows->addWidget(row);
    }
}

void PostDetailScreen::applyMention(const MatrixProfile& profile)
{
    const QString text = composer_->toPlainText();
    const QString name = DisplayNameSanitizer::cleanMatrixId(profile.displayName.value_or(profile.userId),
        u"Thành viên"_s);
    const std::optional<postdetail::TextEdit> edit =
        postdetail::applyMention(text, mentionStart_, composer_->textCursor().position(), name);
    if (!edit)
        return;
    const QString id = profile.userId.trimmed();
    if (!id.isEmpty() && !mentioned_.contains(id))
        mentioned_.append(id);
    composer_->setPlainText(edit->text);
    QTextCursor cursor = composer_->textCursor();
    cursor.setPosition(edit->caret);
    composer_->setTextCursor(cursor);
    mentionQuery_.reset();
    candidates_.clear();
    showMentionSuggestions();
    updateComposerChrome();
}

void PostDetailScreen::insertEmoji(const QString& emoji)
{
    const QTextCursor current = composer_->textCursor();
    const postdetail::TextEdit edit = postdetail::insertEmoji(composer_->toPlainText(), current.selectionStart(),
        current.selectionEnd(), emoji);
    composer_->setPlainText(edit.text);
    QTextCursor cursor = composer_->textCursor();
    cursor.setPosition(edit.caret);
    composer_->setTextCursor(cursor);
}

void PostDetailScreen::pressMentionChip()
{
    const postdetail::TextEdit edit = postdetail::mentionChip(composer_->toPlainText());
    composer_->setPlainText(edit.text);
    QTextCursor cursor = composer_->textCursor();
    cursor.setPosition(edit.caret);
    composer_->setTextCursor(cursor);
    composer_->setFocus();
    handleMentionChange();
}

void PostDetailScreen::toggleEmojiRow()
{
    showEmoji_ = !showEmoji_;
    updateComposerChrome();
}

void PostDetailScreen::attachImage(QString path, QString name, QByteArray bytes)
{
    imagePath_ = path.isEmpty() ? name : path;
    imageName_ = name;
    imageBytes_ = std::move(bytes);
    updateComposerChrome();
}

void PostDetailScreen::removeAttachment()
{
    imagePath_.clear();
    imageName_.clear();
    imageBytes_.clear();
    updateComposerChrome();
}

void PostDetailScreen::setSortLabel(const QString& label)
{
    sortLabel_ = label;
    rebuildRows();
}

void PostDetailScreen::toggleReplies(const QString& rootId)
{
    if (expanded_.contains(rootId))
        expanded_.remove(rootId);
    else
        expanded_.insert(rootId);
    rebuildRows();
}

void PostDetailScreen::submitComment()
{
    runQuietly(submitFlow(this));
}

void PostDetailScreen::showSnack(const QString& text)
{
    SnackBarOverlay::show(this, text);
}

QCoro::Task<void> PostDetailScreen::submitFlow(QPointer<PostDetailScreen> screen)
{
    if (!screen || screen->submitting_)
        co_return;
    const QString text = screen->composer_->toPlainText().trimmed();
    if (text.isEmpty() && !screen->hasAttachment())
        co_return;
    screen->submitting_ = true;
    screen->updateSendButton();

    std::optional<QString> imageUrl;
    if (screen->hasAttachment()) {
        const QString path = screen->imagePath_.trimmed();
        const bool upload = !screen->imageBytes_.isEmpty() || (!path.isEmpty() && !path.startsWith(u"http"_s));
        if (!upload) {
            imageUrl = path;
        } else {
            QByteArray bytes = screen->imageBytes_;
            QString fileName = screen->imageName_;
            if (bytes.isEmpty()) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    bytes = file.readAll();
            }
            if (fileName.isEmpty() && !path.isEmpty() && !path.startsWith(u"blob:"_s))
                fileName = QFileInfo(path).fileName();
            const QString uploadName = postdetail::commentUploadName(fileName, screen->nowMs());
            // A picture that did not reach the homeserver is never sent as a local name others cannot open.
            std::optional<QString> failure;
            try {
                if (bytes.isEmpty())
                    throw std::runtime_error("Không đọc được tệp hình ảnh.");
                std::shared_ptr<PostReadingServices> services = screen->deps_.services;
                if (!services)
                    throw std::runtime_error("Not logged in");
                auto uploading = services->uploadFile(bytes, uploadName);
                const QString mxc = co_await std::move(uploading);
                if (!screen)
                    co_return;
                imageUrl = screen->deps_.services->mxcToHttpUrl(mxc);
            } catch (const std::exception& error) {
                failure = postscreens::errorText(error);
            }
            if (!screen)
                co_return;
            if (failure || !imageUrl || imageUrl->isEmpty()) {
                const QString reason = failure.value_or(u"Không tải được hình ảnh lên."_s);
                qDebug().noquote() << u"⚠️ PostDetail comment image upload note: "_s + reason;
                screen->showSnack(u"Lỗi gửi bình luận: "_s + reason);
                screen->submitting_ = false;
                screen->updateSendButton();
                emit screen->submitFinished(false);
                co_return;
            }
        }
    }

    std::optional<QString> replyName;
    std::optional<QString> replyId;
    if (screen->replyTo_) {
        const PostComment target = *screen->replyTo_;
        screen->expanded_.insert(postdetail::findRootCommentId(target.id, screen->currentComments()));
        screen->rebuildRows();
        replyName = postdetail::resolveCleanName(target.authorId, target.authorName, [screen](const QString& id) {
            return screen && screen->deps_.services ? screen->deps_.services->cachedDisplayName(id)
                                                    : std::optional<QString>();
        });
        replyId = target.id;
    }
    const QStringList mentions = screen->mentioned_;
    const QString postId = screen->effectivePostId_;
    std::optional<QString> failure;
    try {
        FeedNotifier& holder = screen->feed();
        auto sending = holder.addComment(postId, text, replyName, replyId, imageUrl, mentions);
        co_await std::move(sending);
    } catch (const std::exception& error) {
        failure = postscreens::errorText(error);
    }
    if (!screen)
        co_return;
    if (failure) {
        screen->showSnack(u"Lỗi gửi bình luận: "_s + *failure);
    } else {
        screen->composer_->clear();
        screen->mentioned_.clear();
        screen->replyTo_.reset();
        screen->imagePath_.clear();
        screen->imageName_.clear();
        screen->imageBytes_.clear();
        screen->showEmoji_ = false;
        screen->mentionQuery_.reset();
        screen->candidates_.clear();
        screen->showMentionSuggestions();
    }
    screen->submitting_ = false;
    screen->updateComposerChrome();
    emit screen->submitFinished(!failure);
}

} // namespace zv
