#include "features/birthdays/birthday_card_screen.h"

#include "core/ai/ai_chat_messages.h"
#include "core/ai/ai_usage.h"
#include "core/ai/direct_ai_client.h"
#include "core/birthdays/birthday_candidates.h"
#include "core/matrix/providers/company_directory.h"
#include "core/matrix/social/social_profile_rules.h"
#include "core/theme/app_colors.h"
#include "platform/router/router.h"
#include "shared/widgets/ai_third_party_notice.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/in_window_dialog.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv::birthdays {

namespace {

QPushButton* chip(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(WidgetTheme::font(QFont::DemiBold, 13));
    return button;
}

QString chipStyle(const AppThemeData& theme)
{
    return u"QPushButton{border:1px solid %1;border-radius:15px;padding:5px 12px;color:%2;background:transparent;}"
           u"QPushButton:checked{background:%3;border-color:%4;color:%4;}"
           u"QPushButton:disabled{color:%5;}"_s
        .arg(AppColors::border(theme).name(), AppColors::textPrimary(theme).name(),
             AppColors::primaryLightOf(theme).name(QColor::HexArgb), AppColors::primaryOf(theme).name(),
             AppColors::textSecondary(theme).name());
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = WidgetTheme::plainLabel(text, QFont::DemiBold, 14, QColor(), parent);
    label->setObjectName(u"birthday_heading"_s);
    return label;
}

void setInk(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

QPushButton* actionButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(WidgetTheme::font(QFont::DemiBold, 13));
    return button;
}

QString tonalStyle(const AppThemeData& theme)
{
    return u"QPushButton{background:%1;color:%2;border:none;border-radius:18px;padding:8px 16px;}"
           u"QPushButton:disabled{color:%3;}"_s
        .arg(AppColors::primaryLightOf(theme).name(QColor::HexArgb), AppColors::primaryOf(theme).name(),
             AppColors::textSecondary(theme).name());
}

QString outlinedStyle(const AppThemeData& theme)
{
    return u"QPushButton{background:transparent;color:%1;border:1px solid %2;border-radius:18px;padding:7px 16px;}"
           u"QPushButton:disabled{color:%3;border-color:%4;}"_s
        .arg(AppColors::primaryOf(theme).name(), AppColors::primaryOf(theme).name(),
             AppColors::textSecondary(theme).name(), AppColors::border(theme).name());
}

QString textButtonStyle(const AppThemeData& theme)
{
    return u"QPushButton{background:transparent;color:%1;border:none;padding:6px 4px;}"
           u"QPushButton:disabled{color:%2;}"_s
        .arg(AppColors::primaryOf(theme).name(), AppColors::textSecondary(theme).name());
}

} // namespace

// --- the card view ---

BirthdayCardView::BirthdayCardView(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"birthday_card_face"_s);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumWidth(440);
}

void BirthdayCardView::setContent(BirthdayCardContent content)
{
    content_ = std::move(content);
    update();
}

void BirthdayCardView::setAiCard(QImage card)
{
    aiCard_ = std::move(card);
    update();
}

void BirthdayCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double side = std::min(width(), height());
    painter.translate((width() - side) / 2, 0);
    if (aiCard_.isNull()) {
        paintBirthdayCard(painter, side, content_);
        return;
    }
    // The drawn card as a rounded square, scaled to cover it.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 18, 18);
    painter.setClipPath(clip);
    const QSizeF size = aiCard_.size();
    const double cover = std::max(side / size.width(), side / size.height());
    const QSizeF drawn = size * cover;
    painter.drawImage(QRectF((side - drawn.width()) / 2, (side - drawn.height()) / 2, drawn.width(), drawn.height()),
                      aiCard_);
}

// --- the screen ---

BirthdayCardScreen::BirthdayCardScreen(Dependencies dependencies, QString userId, QString fallbackName,
                                       QWidget* parent)
    : QWidget(parent)
    , providers_(dependencies.providers)
    , router_(dependencies.router)
    , dependencies_(std::move(dependencies))
    , userId_(std::move(userId))
{
    setObjectName(u"BirthdayCardScreen"_s);
    setAutoFillBackground(true);
    name_ = resolveName(fallbackName);
    build();
    new ThemeChangeWatcher(this, [this] { restyle(); });
    restyle();
    refreshCard();
    refreshControls();
}

BirthdayCardScreen::~BirthdayCardScreen()
{
    // The painted lines and backgrounds of this card (and its AI pictures) are of no use once it is closed.
    releaseBirthdayCardPictures();
}

void BirthdayCardScreen::restyle()
{
    const AppThemeData theme = WidgetTheme::of(this);
    for (QPushButton* button : toneChips_)
        button->setStyleSheet(chipStyle(theme));
    for (QPushButton* button : templateChips_)
        button->setStyleSheet(chipStyle(theme));
    writeButton_->setStyleSheet(tonalStyle(theme));
    cardButton_->setStyleSheet(tonalStyle(theme));
    backgroundButton_->setStyleSheet(outlinedStyle(theme));
    dropCardButton_->setStyleSheet(textButtonStyle(theme));
    dropBackgroundButton_->setStyleSheet(textButtonStyle(theme));
    sendButton_->setStyleSheet(u"QPushButton{background:%1;color:white;border:none;border-radius:12px;}"
                               u"QPushButton:disabled{background:%2;}"_s
                                   .arg(AppColors::primaryOf(theme).name(), AppColors::border(theme).name()));
    for (QLabel* label : controls_->findChildren<QLabel*>(u"birthday_heading"_s))
        setInk(label, AppColors::textPrimary(theme));
    setInk(fallbackNote_, AppColors::textSecondary(theme));
    setInk(aiCardNote_, AppColors::textSecondary(theme));
    setInk(sendNote_, AppColors::textSecondary(theme));
}

QString BirthdayCardScreen::resolveName(const QString& fallback) const
{
    // The name shown is the one known for the id the card goes to; the route's name only when nothing is known.
    try {
        const BirthdaySources& sources = providers_.read(birthdaySourcesProvider);
        if (sources.socialProfile) {
            const QString full = profileText(sources.socialProfile(userId_), "full_name").trimmed();
            if (!full.isEmpty())
                return full;
        }
        const auto& directory = providers_.read(companyDirectoryProvider);
        if (directory.hasValue()) {
            for (const MatrixProfile& entry : directory.value().entries) {
                if (entry.userId == userId_ && entry.displayName && !entry.displayName->trimmed().isEmpty())
                    return socialprofile::parseEmployeeDisplayParts(*entry.displayName, userId_).fullName;
            }
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [Birthdays] "_s + errorText(error);
    }
    return fallback.trimmed().isEmpty() ? userId_ : fallback;
}

QString BirthdayCardScreen::mySignature() const
{
    const QString own = birthdayOwnUserId(providers_);
    if (own.isEmpty())
        return {};
    const BirthdaySources& sources = providers_.read(birthdaySourcesProvider);
    const QString full = sources.socialProfile ? profileText(sources.socialProfile(own), "full_name").trimmed() : QString();
    if (!full.isEmpty())
        return full;
    const auto& directory = providers_.read(companyDirectoryProvider);
    QString displayName;
    if (directory.hasValue())
        for (const MatrixProfile& entry : directory.value().entries)
            if (entry.userId == own)
                displayName = entry.displayName.value_or(QString());
    return socialprofile::parseEmployeeDisplayParts(displayName, own).fullName;
}

void BirthdayCardScreen::build()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new VanuAppBar(u"Thiệp cho "_s + name_, {}, this);
    bar_->setCanGoBack(true);
    connect(bar_, &VanuAppBar::backRequested, this, [this] { leave(); });
    column->addWidget(bar_);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"birthday_card_scroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WidgetTheme::useThinScrollBar(scroll->verticalScrollBar());
    column->addWidget(scroll, 1);
    auto* canvas = new QWidget;
    auto* canvasRow = new QHBoxLayout(canvas);
    canvasRow->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(canvas);
    content_->setMaximumWidth(1000);
    canvasRow->addWidget(content_, 1);
    scroll->setWidget(canvas);

    cardColumn_ = new QWidget(content_);
    auto* cardLayout = new QVBoxLayout(cardColumn_);
    card_ = new BirthdayCardView(cardColumn_);
    cardLayout->addWidget(card_, 0, Qt::AlignHCenter | Qt::AlignTop);
    cardLayout->addStretch(1);

    controls_ = new QWidget(content_);
    auto* controls = new QVBoxLayout(controls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(10);
    controls->addWidget(heading(u"Lời chúc"_s, controls_));
    wishField_ = new QPlainTextEdit(defaultWish(dependencies_.providers.read(birthdaySourcesProvider).now().date()),
                                    controls_);
    wishField_->setObjectName(u"birthday_wish_field"_s);
    wishField_->setFont(WidgetTheme::font(QFont::Normal, 14));
    wishField_->setFixedHeight(QFontMetrics(wishField_->font()).lineSpacing() * 4 + 16);
    connect(wishField_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = wishField_->toPlainText();
        if (text.size() > kMaxWishLength) {
            QSignalBlocker block(wishField_);
            wishField_->setPlainText(text.left(kMaxWishLength));
            wishField_->moveCursor(QTextCursor::End);
        }
        refreshCard();
    });
    controls->addWidget(wishField_);
    auto* tones = new QHBoxLayout;
    tones->setSpacing(8);
    for (const BirthdayWishTone tone : {BirthdayWishTone::formal, BirthdayWishTone::warm, BirthdayWishTone::playful}) {
        QPushButton* button = chip(wishToneLabel(tone), controls_);
        button->setObjectName(u"birthday_tone_"_s + QString::number(static_cast<int>(tone)));
        connect(button, &QPushButton::clicked, this, [this, tone] {
            tone_ = tone;
            refreshControls();
        });
        tones->addWidget(button);
        toneChips_.push_back(button);
    }
    tones->addStretch(1);
    controls->addLayout(tones);
    writeButton_ = actionButton(u"✨ AI viết lời chúc"_s, u"birthday_ai_wish"_s, controls_);
    connect(writeButton_, &QPushButton::clicked, this, [this] { writeWish(); });
    controls->addWidget(writeButton_, 0, Qt::AlignLeft);
    fallbackNote_ = WidgetTheme::plainLabel({}, QFont::Normal, 12, AppColors::textSecondary(theme), controls_);
    fallbackNote_->setObjectName(u"birthday_fallback_note"_s);
    fallbackNote_->setWordWrap(true);
    fallbackNote_->hide();
    controls->addWidget(fallbackNote_);

    controls->addWidget(heading(u"Mẫu thiệp"_s, controls_));
    auto* templates = new QHBoxLayout;
    templates->setSpacing(8);
    for (const BirthdayCardTemplate cardTemplate : kBirthdayCardTemplates) {
        QPushButton* button = chip(birthdayCardStyle(cardTemplate).label, controls_);
        button->setObjectName(u"birthday_template_"_s + QString::number(static_cast<int>(cardTemplate)));
        connect(button, &QPushButton::clicked, this, [this, cardTemplate] { selectTemplate(cardTemplate); });
        templates->addWidget(button);
        templateChips_.push_back(button);
    }
    templates->addStretch(1);
    controls->addLayout(templates);
    // The two buttons wrap onto two lines where the column is too narrow for both.
    auto* aiRow = new QWidget(controls_);
    auto* aiButtons = new FlowLayout(aiRow, 8, 8);
    aiButtons->setContentsMargins(0, 0, 0, 0);
    cardButton_ = actionButton({}, u"birthday_ai_card"_s, aiRow);
    connect(cardButton_, &QPushButton::clicked, this, [this] { drawFullCard(); });
    aiButtons->addWidget(cardButton_);
    backgroundButton_ = actionButton({}, u"birthday_ai_background"_s, aiRow);
    connect(backgroundButton_, &QPushButton::clicked, this, [this] { paintBackground(); });
    aiButtons->addWidget(backgroundButton_);
    controls->addWidget(aiRow);
    dropCardButton_ = actionButton(u"Bỏ ảnh AI, dùng mẫu"_s, u"birthday_drop_ai_card"_s, controls_);
    connect(dropCardButton_, &QPushButton::clicked, this, [this] {
        aiCard_.reset();
        refreshCard();
        refreshControls();
    });
    controls->addWidget(dropCardButton_, 0, Qt::AlignLeft);
    dropBackgroundButton_ = actionButton(u"Dùng lại mẫu có sẵn"_s, u"birthday_drop_ai_background"_s, controls_);
    connect(dropBackgroundButton_, &QPushButton::clicked, this, [this] {
        aiBackground_.reset();
        refreshCard();
        refreshControls();
    });
    controls->addWidget(dropBackgroundButton_, 0, Qt::AlignLeft);
    aiCardNote_ = WidgetTheme::plainLabel(u"Thiệp do AI vẽ. Nếu chữ bị sai, bấm \"AI vẽ thiệp khác\" hoặc \"Bỏ ảnh AI, "
                                          u"dùng mẫu\"."_s,
                                          QFont::Normal, 12, AppColors::textSecondary(theme), controls_);
    aiCardNote_->setObjectName(u"birthday_ai_card_note"_s);
    aiCardNote_->setWordWrap(true);
    controls->addWidget(aiCardNote_);

    controls->addWidget(heading(u"Ký tên"_s, controls_));
    signatureField_ = new QLineEdit(mySignature(), controls_);
    signatureField_->setObjectName(u"birthday_signature_field"_s);
    signatureField_->setPlaceholderText(u"Tên của bạn"_s);
    signatureField_->setMaxLength(kMaxSignatureLength);
    signatureField_->setFont(WidgetTheme::font(QFont::Normal, 14));
    connect(signatureField_, &QLineEdit::textChanged, this, [this] { refreshCard(); });
    controls->addWidget(signatureField_);

    sendButton_ = new QPushButton(u"Gửi cho "_s + name_, controls_);
    sendButton_->setObjectName(u"birthday_send"_s);
    sendButton_->setCursor(Qt::PointingHandCursor);
    sendButton_->setFixedHeight(48);
    sendButton_->setFont(WidgetTheme::font(QFont::DemiBold, 15));
    connect(sendButton_, &QPushButton::clicked, this, [this] { send(); });
    controls->addSpacing(6);
    controls->addWidget(sendButton_);
    sendNote_ = WidgetTheme::plainLabel(u"Thiệp được gửi vào cuộc trò chuyện riêng của bạn với "_s + name_ + u"."_s,
                                        QFont::Normal, 12, AppColors::textSecondary(theme), controls_);
    sendNote_->setAlignment(Qt::AlignCenter);
    sendNote_->setWordWrap(true);
    controls->addWidget(sendNote_);
    controls->addStretch(1);
    placeColumns();
}

void BirthdayCardScreen::placeColumns()
{
    delete content_->layout();
    if (wide_) {
        auto* row = new QHBoxLayout(content_);
        row->setContentsMargins(20, 20, 20, 20);
        row->setSpacing(20);
        row->addWidget(cardColumn_, 1);
        row->addWidget(controls_, 1);
    } else {
        auto* stack = new QVBoxLayout(content_);
        stack->setContentsMargins(16, 16, 16, 16);
        stack->setSpacing(16);
        stack->addWidget(cardColumn_);
        stack->addWidget(controls_);
    }
}

void BirthdayCardScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideWindow;
    if (wide != wide_) {
        wide_ = wide;
        placeColumns();
    }
    // The card is a square as wide as its column allows, at most 440.
    // The margins and the scroll bar take their part of the width.
    const int column = wide_ ? (std::min(width(), 1000) - 60) / 2 : std::min(width(), 1000) - 44;
    const int side = std::clamp(column, 160, 440);
    card_->setFixedSize(side, side);
}

QString BirthdayCardScreen::wish() const { return wishField_->toPlainText(); }
QString BirthdayCardScreen::signature() const { return signatureField_->text(); }
QString BirthdayCardScreen::fallbackNote() const { return fallbackNote_->isHidden() ? QString() : fallbackNote_->text(); }

void BirthdayCardScreen::refreshCard()
{
    QImage background;
    if (aiBackground_)
        background = aiBackground_->shown;
    card_->setContent(BirthdayCardContent{template_, name_, wish().trimmed(), signature().trimmed(), background});
    card_->setAiCard(aiCard_ ? aiCard_->shown : QImage());
}

void BirthdayCardScreen::selectTemplate(BirthdayCardTemplate cardTemplate)
{
    template_ = cardTemplate;
    aiBackground_.reset();
    aiCard_.reset();
    refreshCard();
    refreshControls();
}

void BirthdayCardScreen::refreshControls()
{
    const bool idle = !busy();
    for (size_t i = 0; i < toneChips_.size(); ++i) {
        toneChips_[i]->setChecked(static_cast<int>(i) == static_cast<int>(tone_));
        toneChips_[i]->setEnabled(idle);
    }
    for (size_t i = 0; i < templateChips_.size(); ++i) {
        templateChips_[i]->setChecked(static_cast<int>(i) == static_cast<int>(template_) && !aiBackground_ && !aiCard_);
        templateChips_[i]->setEnabled(idle);
    }
    writeButton_->setEnabled(idle);
    writeButton_->setText(writing_ ? u"⏳ AI viết lời chúc"_s : u"✨ AI viết lời chúc"_s);
    const QString cardText = aiCard_ ? u"AI vẽ thiệp khác"_s : u"Để AI vẽ cả thiệp (kèm chữ)"_s;
    cardButton_->setText((drawing_ ? u"⏳ "_s : u"🎨 "_s) + cardText);
    cardButton_->setEnabled(idle);
    const QString backgroundText = aiBackground_ ? u"AI vẽ nền khác nữa"_s : u"Để AI vẽ nền khác"_s;
    backgroundButton_->setText((painting_ ? u"⏳ "_s : u"🖼 "_s) + backgroundText);
    backgroundButton_->setEnabled(idle && !aiCard_);
    dropCardButton_->setVisible(aiCard_.has_value());
    dropCardButton_->setEnabled(idle);
    dropBackgroundButton_->setVisible(aiBackground_.has_value() && !aiCard_);
    dropBackgroundButton_->setEnabled(idle);
    aiCardNote_->setVisible(aiCard_.has_value());
    sendButton_->setEnabled(idle);
    sendButton_->setText(sending_ ? u"Đang gửi…"_s : u"Gửi cho "_s + name_);
}

void BirthdayCardScreen::snack(const QString& text)
{
    SnackBarOverlay::show(this, text);
}

QByteArray BirthdayCardScreen::renderPng() const
{
    return encodeCardPng(renderBirthdayCard(card_->content(), kSentSide));
}

void BirthdayCardScreen::leave()
{
    if (!router_)
        return;
    if (router_->canPop())
        router_->pop();
    else
        router_->go(u"/ai/birthdays"_s);
}

QCoro::Task<void> BirthdayCardScreen::writeWish()
{
    if (busy())
        co_return;
    QPointer<BirthdayCardScreen> self = this;
    writing_ = true;
    fallbackNote_->hide();
    refreshControls();
    try {
        const AIConfig config = providers_.read(aiConfigProvider).value();
        std::optional<QString> note;
        auto onFallback = [&note](const AIConfig& asked, const AIConfig& answered) {
            note = asked.displayName() + u" không phản hồi — lời chúc do "_s + answered.displayName() + u" viết."_s;
        };
        DirectAIClient* client = providers_.read(directAiClientProvider);
        if (!client)
            throw std::runtime_error("AI client not available");
        QCoro::Task<QString> asking = AIUsageScope::run(AIFeature::social, [&] {
            return client->chat(config, birthdayWishPrompt(tone_), onFallback);
        });
        const QString answer = cleanWish(co_await std::move(asking));
        if (self) {
            if (!answer.isEmpty())
                wishField_->setPlainText(answer.left(kMaxWishLength));
            if (note) {
                fallbackNote_->setText(*note);
                fallbackNote_->show();
            }
        }
    } catch (const std::exception& error) {
        if (self)
            snack(u"AI chưa viết được lời chúc: "_s + errorText(error));
    }
    if (self) {
        writing_ = false;
        refreshControls();
    }
}

QCoro::Task<void> BirthdayCardScreen::paintBackground()
{
    if (busy() || aiCard_)
        co_return;
    QPointer<BirthdayCardScreen> self = this;
    QCoro::Task<bool> asking = AiThirdPartyNotice::confirmIllustration(this, providers_);
    const bool allowed = co_await std::move(asking);
    if (!allowed || !self || busy() || aiCard_)
        co_return;
    painting_ = true;
    refreshControls();
    std::optional<BirthdayCardPicture> picture;
    try {
        const AIConfig config = providers_.read(aiConfigProvider).value();
        DirectAIClient* client = providers_.read(directAiClientProvider);
        if (!client)
            throw std::runtime_error("AI client not available");
        const QString description = birthdayBackgroundDescription(template_);
        QCoro::Task<std::optional<QByteArray>> fetching = AIUsageScope::run(AIFeature::imageGeneration, [&] {
            return client->fetchThirdPartyIllustration(config, description);
        });
        std::optional<QByteArray> bytes = co_await std::move(fetching);
        if (bytes) {
            QCoro::Task<std::optional<BirthdayCardPicture>> reading = readBirthdayCardPicture(std::move(*bytes));
            picture = co_await std::move(reading);
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [AI] the card background failed: "_s + errorText(error);
        if (self) {
            painting_ = false;
            refreshControls();
        }
        co_return;
    }
    if (!self)
        co_return;
    if (picture)
        aiBackground_ = std::move(picture);
    else
        snack(u"Dịch vụ vẽ ảnh đang lỗi, thiệp giữ mẫu có sẵn. Thử lại sau ít phút."_s);
    painting_ = false;
    refreshCard();
    refreshControls();
}

QCoro::Task<bool> BirthdayCardScreen::confirmAiCard()
{
    const AlertFrame frame = makeAlertFrame(this, u"birthday_ai_card_confirm"_s);
    QPointer<QDialog> dialog = frame.dialog;
    const AppThemeData theme = WidgetTheme::of(this);
    QLabel* title = WidgetTheme::plainLabel(u"Để AI vẽ cả thiệp"_s, QFont::Bold, 18, AppColors::textPrimary(theme),
                                            dialog);
    title->setWordWrap(true);
    frame.column->addWidget(title);
    QLabel* text = WidgetTheme::plainLabel(
        u"Tên người nhận và lời chúc sẽ được gửi tới dịch vụ AI để vẽ thành tấm thiệp có sẵn chữ. Khác với mẫu có sẵn "
        u"(chữ in ngay trên máy, không gửi đi). Không đưa thông tin nhạy cảm vào lời chúc."_s,
        QFont::Normal, 14, AppColors::textSecondary(theme), dialog);
    text->setWordWrap(true);
    frame.column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = actionButton(u"Huỷ"_s, u"birthday_ai_card_cancel"_s, dialog);
    QPushButton* proceed = actionButton(u"Tiếp tục"_s, u"birthday_ai_card_continue"_s, dialog);
    cancel->setStyleSheet(textButtonStyle(theme));
    proceed->setStyleSheet(tonalStyle(theme));
    buttons->addWidget(cancel);
    buttons->addWidget(proceed);
    frame.column->addLayout(buttons);
    // The dialog's surface follows a theme change while it is open; its texts follow with it.
    new ThemeChangeWatcher(dialog, [dialog = dialog.data(), title, text, cancel, proceed] {
        const AppThemeData now = WidgetTheme::of(dialog);
        setInk(title, AppColors::textPrimary(now));
        setInk(text, AppColors::textSecondary(now));
        cancel->setStyleSheet(textButtonStyle(now));
        proceed->setStyleSheet(tonalStyle(now));
    });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(proceed, &QPushButton::clicked, dialog, &QDialog::accept);
    presentInWindow(dialog, this, true);
    const std::chrono::milliseconds noLimit{-1};
    auto finishing = qCoro(dialog.data(), &QDialog::finished, noLimit);
    const auto result = co_await std::move(finishing);
    if (dialog)
        dialog->deleteLater();
    co_return result && *result == QDialog::Accepted;
}

QCoro::Task<void> BirthdayCardScreen::drawFullCard()
{
    if (busy())
        co_return;
    if (wish().trimmed().isEmpty()) {
        snack(u"Hãy nhập lời chúc trước khi để AI vẽ thiệp."_s);
        co_return;
    }
    QPointer<BirthdayCardScreen> self = this;
    QCoro::Task<bool> asking = confirmAiCard();
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self || busy())
        co_return;
    drawing_ = true;
    fallbackNote_->hide();
    refreshControls();
    // The prompt takes the texts as they are now; typing on while the card is drawn does not change it.
    const QString prompt = aiCardPrompt(template_, name_, wish(), signature());
    std::optional<BirthdayCardPicture> picture;
    try {
        DirectAIClient* client = providers_.read(directAiClientProvider);
        if (!client)
            throw std::runtime_error("AI client not available");
        QCoro::Task<std::optional<QByteArray>> drawingCard = AIUsageScope::run(AIFeature::imageGeneration, [&] {
            return client->generateCardImageBytes(prompt);
        });
        std::optional<QByteArray> bytes = co_await std::move(drawingCard);
        if (bytes) {
            QCoro::Task<std::optional<BirthdayCardPicture>> reading = readBirthdayCardPicture(std::move(*bytes));
            picture = co_await std::move(reading);
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [AI] the AI card failed: "_s + errorText(error);
        if (self) {
            drawing_ = false;
            refreshControls();
        }
        co_return;
    }
    if (!self)
        co_return;
    if (picture)
        aiCard_ = std::move(picture);
    else
        snack(u"Dịch vụ vẽ thiệp đang bận, giữ thiệp mẫu. Thử lại sau ít phút."_s);
    drawing_ = false;
    refreshCard();
    refreshControls();
}

QCoro::Task<void> BirthdayCardScreen::send()
{
    if (busy())
        co_return;
    const QString wishText = wish().trimmed();
    if (wishText.isEmpty()) {
        snack(u"Hãy nhập lời chúc trước khi gửi."_s);
        co_return;
    }
    const QString own = birthdayOwnUserId(providers_);
    if (own.isEmpty() || !dependencies_.chatReady || !dependencies_.chatReady() || !dependencies_.findOrCreateDirectChat
        || !dependencies_.sendImage) {
        snack(u"Chưa kết nối máy chủ chat, thử lại sau."_s);
        co_return;
    }
    QPointer<BirthdayCardScreen> self = this;
    QPointer<platform::router::Router> router = router_;
    platform::state::ProviderContainer* providers = &providers_;
    const QString peer = userId_;
    const QString name = name_;
    sending_ = true;
    refreshControls();
    QString roomId;
    try {
        // The drawn card goes out as its bytes are (a JPEG as ".jpg"); the card face as the 1080-pixel PNG.
        BirthdayCardPicture picture;
        if (aiCard_)
            picture = *aiCard_;
        else
            picture = BirthdayCardPicture::rendered(renderPng(), kSentSide);
        auto finding = dependencies_.findOrCreateDirectChat(peer);
        roomId = co_await std::move(finding);
        const QString caption = u"🎂 "_s + wishText;
        auto sending = dependencies_.sendImage(picture.bytes, caption, picture.fileName, picture.mimeType, roomId,
                                               picture.size.width(), picture.size.height());
        co_await std::move(sending);
    } catch (const std::exception& error) {
        if (self) {
            snack(u"Gửi thiệp thất bại: "_s + errorText(error));
            sending_ = false;
            refreshControls();
        }
        co_return;
    }
    // The card is out: a marker that cannot be stored is logged, never reported as a failed send (which would
    // invite a second card).
    const BirthdaySources& sources = providers->read(birthdaySourcesProvider);
    if (!BirthdayService::markSent(*sources.prefs, own, peer, sources.now()))
        qWarning().noquote() << u"⚠️ [AI] the birthday card went out but its sent marker was not stored"_s;
    providers->invalidate(birthdaySentProvider);
    if (!self)
        co_return;
    QWidget* page = window();
    SnackBar done;
    done.text = u"Đã gửi thiệp cho "_s + name + u"."_s;
    done.style = SnackBar::Style::success;
    done.actionLabel = u"Mở trò chuyện"_s;
    done.action = [router, roomId] {
        if (router)
            router->push(u"/chats/"_s + roomId);
    };
    sending_ = false;
    refreshControls();
    SnackBarOverlay::show(page, done);
    leave();
}

} // namespace zv::birthdays
