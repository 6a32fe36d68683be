#include "features/birthdays/birthday_card_screen.h"

#include "core/ai/ai_chat_messages.h"
#include "core/ai/ai_usage.h"
#include "core/ai/http_direct_ai_client.h"
#include "core/birthdays/birthday_candidates.h"
#include "core/matrix/providers/company_directory.h"
#include "core/matrix/social/social_profile_rules.h"
#include "core/theme/app_colors.h"
#include "platform/router/router.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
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

void BirthdayCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double side = std::min(width(), height());
    painter.translate((width() - side) / 2, 0);
    paintBirthdayCard(painter, side, content_);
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

void BirthdayCardScreen::restyle()
{
    const AppThemeData theme = WidgetTheme::of(this);
    for (QPushButton* button : toneChips_)
        button->setStyleSheet(chipStyle(theme));
    for (QPushButton* button : templateChips_)
        button->setStyleSheet(chipStyle(theme));
    writeButton_->setStyleSheet(u"QPushButton{background:%1;color:%2;border:none;border-radius:18px;padding:8px 16px;}"
                                u"QPushButton:disabled{color:%3;}"_s
                                    .arg(AppColors::primaryLightOf(theme).name(QColor::HexArgb),
                                         AppColors::primaryOf(theme).name(), AppColors::textSecondary(theme).name()));
    sendButton_->setStyleSheet(u"QPushButton{background:%1;color:white;border:none;border-radius:12px;}"
                               u"QPushButton:disabled{background:%2;}"_s
                                   .arg(AppColors::primaryOf(theme).name(), AppColors::border(theme).name()));
    for (QLabel* label : controls_->findChildren<QLabel*>(u"birthday_heading"_s))
        setInk(label, AppColors::textPrimary(theme));
    setInk(fallbackNote_, AppColors::textSecondary(theme));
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
    writeButton_ = new QPushButton(u"✨ AI viết lời chúc"_s, controls_);
    writeButton_->setObjectName(u"birthday_ai_wish"_s);
    writeButton_->setCursor(Qt::PointingHandCursor);
    writeButton_->setFont(WidgetTheme::font(QFont::DemiBold, 13));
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
        connect(button, &QPushButton::clicked, this, [this, cardTemplate] {
            template_ = cardTemplate;
            refreshCard();
            refreshControls();
        });
        templates->addWidget(button);
        templateChips_.push_back(button);
    }
    templates->addStretch(1);
    controls->addLayout(templates);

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
    card_->setContent(BirthdayCardContent{template_, name_, wish().trimmed(), signature().trimmed(), {}});
}

void BirthdayCardScreen::refreshControls()
{
    const bool idle = !busy();
    for (size_t i = 0; i < toneChips_.size(); ++i) {
        toneChips_[i]->setChecked(static_cast<int>(i) == static_cast<int>(tone_));
        toneChips_[i]->setEnabled(idle);
    }
    for (size_t i = 0; i < templateChips_.size(); ++i) {
        templateChips_[i]->setChecked(static_cast<int>(i) == static_cast<int>(template_));
        templateChips_[i]->setEnabled(idle);
    }
    writeButton_->setEnabled(idle);
    writeButton_->setText(writing_ ? u"⏳ AI viết lời chúc"_s : u"✨ AI viết lời chúc"_s);
    sendButton_->setEnabled(idle);
    sendButton_->setText(sending_ ? u"Đang gửi…"_s : u"Gửi cho "_s + name_);
}

void BirthdayCardScreen::snack(const QString& text)
{
    SnackBarOverlay::show(this, text);
}

QByteArray BirthdayCardScreen::renderPng() const
{
    return encodeCardPng(renderBirthdayCard(card_->content(), 1080));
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
        const QByteArray png = renderPng();
        auto finding = dependencies_.findOrCreateDirectChat(peer);
        roomId = co_await std::move(finding);
        auto sending = dependencies_.sendImage(png, u"🎂 "_s + wishText, u"thiep-sinh-nhat.png"_s, u"image/png"_s,
                                               roomId, 1080, 1080);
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
