// The sections of the sign-in screen, top to bottom, and the texts and visibility they take from its state.
#include "features/sign_in/screens/login_screen.h"

#include "core/theme/app_colors.h"
#include "core/theme/vanu_colors.h"
#include "features/sign_in/widgets/login_form_widgets.h"
#include "features/sign_in/widgets/login_style.h"
#include "features/sign_in/widgets/sso_widgets.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/vanor_logo.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv::sign_in {

namespace {

QLabel* makeLabel(QWidget* parent, int weight, double size, Qt::Alignment alignment = Qt::AlignCenter)
{
    auto* label = new QLabel(parent);
    label->setFont(WidgetTheme::font(weight, size));
    label->setAlignment(alignment);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// The screen's icon buttons: the glyph in the secondary text colour, in a box 16 px larger than it.
GlyphButton* mutedGlyphButton(char16_t glyph, int size, QWidget* parent = nullptr)
{
    auto* button = new GlyphButton(glyph, QString(), parent, size, size + 16);
    button->setTone(GlyphButton::Tone::secondaryText);
    return button;
}

} // namespace

QWidget* LoginScreen::buildAppBar()
{
    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    back_ = mutedGlyphButton(glyph::arrowBack, 24, bar);
    connect(back_, &QAbstractButton::clicked, this, &LoginScreen::onBackPressed);
    row->addWidget(back_);
    title_ = makeLabel(bar, 700, 18);
    title_->setWordWrap(false);
    row->addWidget(title_, 1);
    language_ = mutedGlyphButton(glyph::language, 24, bar);
    connect(language_, &QAbstractButton::clicked, this, &LoginScreen::showLanguagePicker);
    row->addWidget(language_);
    return bar;
}

void LoginScreen::buildHeader(QVBoxLayout* column)
{
    logo_ = new VanorLogo(80);
    column->addWidget(logo_, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    greeting_ = makeLabel(nullptr, 700, 24);
    column->addWidget(greeting_);
    column->addSpacing(8);
    subtitle_ = makeLabel(nullptr, 400, 14);
    column->addWidget(subtitle_);
    column->addSpacing(28);
    toggle_ = new AuthToggle;
    connect(toggle_, &AuthToggle::modeChosen, this, &LoginScreen::setLoginMode);
    column->addWidget(toggle_);
    column->addSpacing(24);
}

void LoginScreen::buildSignOnBlock(QVBoxLayout* column)
{
    ssoBlock_ = new QWidget;
    auto* block = new QVBoxLayout(ssoBlock_);
    block->setContentsMargins(0, 0, 0, 20);
    block->setSpacing(0);
    organisationCard_ = new SsoCard(SsoCard::Kind::organisation, ssoBlock_);
    publicCard_ = new SsoCard(SsoCard::Kind::publicServer, ssoBlock_);
    for (SsoCard* card : {organisationCard_, publicCard_}) {
        connect(card, &QAbstractButton::clicked, this, [this] { startSignOn(); });
        block->addWidget(card);
    }
    block->addSpacing(24 - 6); // the organisation card's shadow takes the rest
    divider_ = new SectionDivider(ssoBlock_);
    block->addWidget(divider_);
    column->addWidget(ssoBlock_);

    notice_ = new RegistrationNotice;
    column->addWidget(notice_);
    noticeSpace_ = new QWidget;
    noticeSpace_->setFixedHeight(20);
    column->addWidget(noticeSpace_);
}

void LoginScreen::buildAdvancedSection(QVBoxLayout* column)
{
    advancedToggle_ = new TextLink;
    advancedToggle_->setTone(TextLink::Tone::secondary);
    advancedToggle_->setTrailingGlyph(glyph::expandMore);
    connect(advancedToggle_, &QAbstractButton::clicked, this, [this] { setAdvancedOpen(!advancedOpen_); });
    column->addWidget(advancedToggle_, 0, Qt::AlignLeft);
    column->addSpacing(8);

    addressSection_ = new QWidget;
    auto* section = new QVBoxLayout(addressSection_);
    section->setContentsMargins(0, 0, 0, 16);
    section->setSpacing(8);
    addressCaption_ = makeLabel(addressSection_, 600, 13, Qt::AlignLeft | Qt::AlignVCenter);
    section->addWidget(addressCaption_);
    addressField_ = new LoginTextField(glyph::dns, addressSection_);
    addressField_->setHint(deployment_.publicHomeserverHost);
    addressField_->lineEdit()->setText(deployment_.defaultHomeserverUrl);
    addressField_->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    discoverRing_ = new BusySpinner(20);
    discoverRing_->hide();
    addressField_->addTrailing(discoverRing_);
    discoverButton_ = mutedGlyphButton(glyph::search, 22);
    connect(discoverButton_, &QAbstractButton::clicked, this, [this] { discoverHomeserver(); });
    addressField_->addTrailing(discoverButton_);
    connect(addressField_->lineEdit(), &QLineEdit::returnPressed, this, [this] { discoverHomeserver(); });
    connect(addressField_->lineEdit(), &QLineEdit::textChanged, this, &LoginScreen::onHomeserverChanged);
    section->addWidget(addressField_);
    discoveredBox_ = makeLabel(addressSection_, 500, 13, Qt::AlignLeft | Qt::AlignVCenter);
    discoveredBox_->setContentsMargins(12, 10, 12, 10);
    section->addWidget(discoveredBox_);
    column->addWidget(addressSection_);
}

void LoginScreen::buildFormFields(QVBoxLayout* column)
{
    userField_ = new LoginTextField(glyph::person);
    column->addWidget(userField_);
    column->addSpacing(14);
    passwordField_ = new LoginTextField(glyph::lock);
    passwordField_->lineEdit()->setEchoMode(QLineEdit::Password);
    eye_ = mutedGlyphButton(glyph::visibility, 22);
    connect(eye_, &QAbstractButton::clicked, this, [this] {
        passwordHidden_ = !passwordHidden_;
        passwordField_->lineEdit()->setEchoMode(passwordHidden_ ? QLineEdit::Password : QLineEdit::Normal);
        eye_->setGlyph(passwordHidden_ ? glyph::visibility : glyph::visibilityOff);
    });
    passwordField_->addTrailing(eye_);
    // The user name's "next" action moves to the password; the password's "done" acts as the main button.
    connect(userField_->lineEdit(), &QLineEdit::returnPressed, passwordField_->lineEdit(),
            qOverload<>(&QWidget::setFocus));
    connect(passwordField_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (mainButton_->isEnabled())
            submit();
    });
    column->addWidget(passwordField_);
    forgot_ = new TextLink;
    forgot_->setPixelSize(13);
    connect(forgot_, &QAbstractButton::clicked, this, [this] { pushPage(forgotPasswordLocation(effectiveAddress())); });
    column->addWidget(forgot_, 0, Qt::AlignRight);
}

void LoginScreen::buildTermsAndPrivacyNotice(QVBoxLayout* column)
{
    consent_ = new QLabel;
    consent_->setFont(WidgetTheme::font(400, 13));
    consent_->setAlignment(Qt::AlignCenter);
    consent_->setWordWrap(true);
    consent_->setTextFormat(Qt::RichText);
    consent_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    consent_->setOpenExternalLinks(false);
    connect(consent_, &QLabel::linkActivated, this, [this](const QString& link) {
        openExternal(link == u"terms"_s ? deployment_.termsUrl() : deployment_.privacyUrl());
    });
    column->addSpacing(8);
    column->addWidget(consent_);
}

void LoginScreen::buildLoginButton(QVBoxLayout* column)
{
    column->addSpacing(20);
    mainButton_ = new LoginButton;
    connect(mainButton_, &QAbstractButton::clicked, this, [this] { submit(); });
    column->addWidget(mainButton_);
}

void LoginScreen::buildHelpCenter(QVBoxLayout* column)
{
    column->addSpacing(20);
    help_ = new TextLink;
    help_->setLeadingGlyph(glyph::helpOutline);
    help_->setTone(TextLink::Tone::secondary);
    connect(help_, &QAbstractButton::clicked, this, [this] { pushPage(u"/settings/help"_s); });
    column->addWidget(help_, 0, Qt::AlignHCenter);

    auto* links = new QWidget;
    auto* row = new QHBoxLayout(links);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    privacyLink_ = new TextLink(links);
    privacyLink_->setText(QString::fromUtf8(vi_texts::privacyPolicy));
    termsLink_ = new TextLink(links);
    termsLink_->setText(QString::fromUtf8(vi_texts::termsOfUse));
    for (TextLink* link : {privacyLink_, termsLink_}) {
        link->setUnderlined(true);
        link->setTone(TextLink::Tone::secondary);
        link->setPixelSize(12);
        link->setWeight(400);
    }
    connect(privacyLink_, &QAbstractButton::clicked, this, [this] { openExternal(deployment_.privacyUrl()); });
    connect(termsLink_, &QAbstractButton::clicked, this, [this] { openExternal(deployment_.termsUrl()); });
    auto* dot = makeLabel(links, 400, 12);
    dot->setText(u"•"_s);
    row->addStretch(1);
    row->addWidget(privacyLink_);
    row->addWidget(dot);
    row->addWidget(termsLink_);
    row->addStretch(1);
    column->addWidget(links);
    column->addSpacing(24);
}

void LoginScreen::refreshTexts()
{
    toggle_->setLabels(texts_.login, texts_.registerText);
    greeting_->setText(texts_.greeting);
    organisationCard_->setTexts(texts_.organisationTitle, texts_.organisationSubtitle);
    publicCard_->setTexts(texts_.publicTitle, texts_.publicSubtitle);
    divider_->setText(texts_.orPassword);
    advancedToggle_->setText(texts_.advanced);
    advancedToggle_->updateGeometry();
    addressCaption_->setText(texts_.addressCaption);
    discoverButton_->setToolTip(texts_.checkServer);
    userField_->setHint(texts_.userHint);
    passwordField_->setHint(texts_.passwordHint);
    forgot_->setText(texts_.forgotPassword);
    forgot_->updateGeometry();
    mainButton_->update();
    help_->setText(texts_.help);
    help_->updateGeometry();
    refreshColors();
    refreshMode();
    refreshKind();
    refreshDiscovery();
}

void LoginScreen::refreshColors()
{
    const AppThemeData theme = WidgetTheme::of(this);
    setTextColor(title_, AppColors::textPrimary(theme));
    setTextColor(greeting_, AppColors::textPrimary(theme));
    setTextColor(subtitle_, AppColors::textSecondary(theme));
    setTextColor(addressCaption_, AppColors::textSecondary(theme));
    setTextColor(consent_, AppColors::textSecondary(theme));
    for (LoginTextField* field : {addressField_, userField_, passwordField_}) {
        QPalette palette = field->lineEdit()->palette();
        palette.setColor(QPalette::Text, AppColors::textPrimary(theme));
        palette.setColor(QPalette::PlaceholderText, withAlpha(AppColors::textSecondary(theme), 0.8));
        field->lineEdit()->setPalette(palette);
    }
    // The consent line's links carry the primary colour in their markup.
    const QString link = u"<a href=\"%1\" style=\"color:%2; font-weight:600; text-decoration:none;\">%3</a>"_s;
    const QString primary = AppColors::primaryOf(theme).name();
    consent_->setText(texts_.termsLead.toHtmlEscaped() + link.arg(u"terms"_s, primary, texts_.termsLink.toHtmlEscaped())
                      + texts_.joiner.toHtmlEscaped()
                      + link.arg(u"privacy"_s, primary, texts_.privacyLink.toHtmlEscaped()));
    refreshDiscovery();
}

void LoginScreen::refreshMode()
{
    toggle_->setLoginMode(loginMode_);
    if (isAddingAccount_)
        title_->setText(texts_.addAccountTitle);
    else
        title_->setText(loginMode_ ? texts_.login : texts_.registerText);
    subtitle_->setText(loginMode_ ? texts_.loginSubtitle : texts_.registerSubtitle);
    mainButton_->setText(loginMode_ ? texts_.login : texts_.registerText);
    forgot_->setVisible(loginMode_);
    consent_->setVisible(!loginMode_);
    refreshKind();
}

void LoginScreen::refreshKind()
{
    const QString address = effectiveAddress();
    const HomeserverKind kind = signOnKind(address, deployment_);
    organisationCard_->setVisible(kind == HomeserverKind::organisation);
    publicCard_->setVisible(kind == HomeserverKind::publicServer);
    ssoBlock_->setVisible(kind != HomeserverKind::other);

    const HomeserverKind noticeKind = registrationNoticeKind(address, deployment_);
    notice_->setVisible(!loginMode_ && noticeKind != HomeserverKind::other);
    noticeSpace_->setVisible(notice_->isVisibleTo(this));
    notice_->setText(noticeKind == HomeserverKind::publicServer ? texts_.publicNotice : texts_.organisationNotice);
}

void LoginScreen::refreshDiscovery()
{
    addressSection_->setVisible(advancedOpen_);
    advancedToggle_->setTrailingGlyph(advancedOpen_ ? glyph::expandLess : glyph::expandMore);
    discoverRing_->setVisible(discovering_);
    discoverButton_->setVisible(!discovering_);
    discoveredBox_->setVisible(discovered_.has_value());
    if (discovered_) {
        const QColor success = VanuColors::defaultsFor(WidgetTheme::of(this).brightness).success;
        discoveredBox_->setText(u"✓  "_s + discovered_->baseUrl);
        discoveredBox_->setStyleSheet(u"QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 10px; }"_s
                                          .arg(success.name(), withAlpha(success, 0.1).name(QColor::HexArgb),
                                               withAlpha(success, 0.4).name(QColor::HexArgb)));
    }
}

} // namespace zv::sign_in
