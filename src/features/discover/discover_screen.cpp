#include "features/discover/discover_screen.h"

#include "core/l10n/l10n_providers.h"
#include "core/theme/app_colors.h"
#include "features/discover/discover_widgets.h"
#include "features/navigation/vanu_bottom_nav.h"
#include "features/office/office_launcher.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace zv {

using discover::ClampedLabel;
using discover::glyphLabel;
using discover::MiniAppTile;
using discover::textLabel;

namespace {

const QColor kViolet(0x7C, 0x3A, 0xED);
const QColor kBlue(0x25, 0x63, 0xEB);

// A widget drawn by a function; the frames of the pills and cards.
class PaintedFrame : public QWidget
{
public:
    using Painter = std::function<void(QPainter&, const QRectF&, const QWidget*)>;

    PaintedFrame(Painter paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter, QRectF(rect()), this);
    }

private:
    Painter paint_;
};

// A clickable pill: a gradient or plain fill behind an icon and a text.
class PillButton : public QAbstractButton
{
public:
    PillButton(QString ligature, QString text, std::function<QBrush(const QRectF&)> fill, QColor content,
               QWidget* parent)
        : QAbstractButton(parent), ligature_(std::move(ligature)), fill_(std::move(fill)), content_(content)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFont(WidgetTheme::font(700, 13));
    }

    QSize sizeHint() const override
    {
        const int textWidth = fontMetrics().horizontalAdvance(text());
        return {textWidth + (ligature_.isEmpty() ? 0 : 22) + 28, 34};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(path, fill_(box));
        qreal x = 14;
        if (!ligature_.isEmpty()) {
            glyphIcon(ligature_, content_, 18).paint(&painter, QRect(int(x), (height() - 18) / 2, 18, 18));
            x += 22;
        }
        painter.setPen(content_);
        painter.setFont(font());
        painter.drawText(QRectF(x, 0, width() - x - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString ligature_;
    std::function<QBrush(const QRectF&)> fill_;
    QColor content_;
};

QToolButton* headerIconButton(const QString& ligature, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(glyphIcon(ligature, Qt::white, 24));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* sectionTitle(const QString& text, const QColor& color, QWidget* parent)
{
    return textLabel(text, WidgetTheme::font(700, 18), color, parent);
}

} // namespace

QString DiscoverScreen::assistantName()
{
    return QStringLiteral(ZV_AI_ASSISTANT_NAME);
}

DiscoverScreen::DiscoverScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                               OfficeLauncher* office, BottomNavSource* badges, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , office_(office)
    , badges_(badges)
    , miniApps_(discoverMiniApps())
    , texts_(DiscoverTexts::of(*providers.read(l10nProvider), assistantName()))
{
    build();
    new ThemeChangeWatcher(this, [this] { rebuild(); });
    if (office_)
        connect(office_, &OfficeLauncher::changed, this, &DiscoverScreen::refreshTiles);
    providers_.listen(l10nProvider, this, [this] { refreshTexts(); });
}

void DiscoverScreen::rebuild()
{
    delete layout();
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    setPalette(QPalette());
    tiles_.clear();
    suggestionPills_.clear();
    build();
}

void DiscoverScreen::build()
{
    const auto theme = WidgetTheme::of(this);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, AppColors::background(theme));
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget(scroll);
    canvas->setAutoFillBackground(true);
    canvas->setPalette(background);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(canvas);
    content->setMaximumWidth(kMaxContentWidth);
    centring->addWidget(content);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(16, 16, 16, 100); // the last section clears the bottom bar
    list->setSpacing(24);
    list->addWidget(buildAISearch(content));
    list->addWidget(buildAISpotlight(content));
    list->addWidget(buildMiniApps(content));
    list->addWidget(buildSuggestedSection(content));
    list->addWidget(buildNewsSection(content));
    list->addStretch(1);
    scroll->setWidget(canvas);
    column->addWidget(scroll, 1);

    bottomNav_ = new VanuBottomNav(providers_, badges_, kTabIndex, [this](int index) {
        routeBottomNavTap(router_, kTabIndex, index);
    }, this);
    column->addWidget(bottomNav_);

    refreshTiles();
    refreshTexts();
}

QWidget* DiscoverScreen::buildHeader()
{
    auto* header = new PaintedFrame([](QPainter& painter, const QRectF& box, const QWidget* self) {
        painter.fillRect(box, AppColors::appBar(WidgetTheme::of(self)));
    }, this);
    header->setFixedHeight(60);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(6);
    headerTitle_ = textLabel(QString(), WidgetTheme::font(800, 22), Qt::white, header);
    row->addWidget(headerTitle_, 1);
    auto* ai = new PillButton(u"auto_awesome"_s, u"AI"_s, [](const QRectF& box) {
        QLinearGradient gradient(box.topLeft(), box.topRight());
        gradient.setColorAt(0, kViolet);
        gradient.setColorAt(1, kBlue);
        return QBrush(gradient);
    }, Qt::white, header);
    connect(ai, &QAbstractButton::clicked, this, [this] { push(u"/ai"_s); });
    aiBadge_ = ai;
    row->addWidget(ai);
    search_ = headerIconButton(u"search"_s, QString(), header);
    connect(search_, &QToolButton::clicked, this, [this] { push(u"/global-search"_s); });
    row->addWidget(search_);
    qr_ = headerIconButton(u"qr_code_scanner"_s, QString(), header);
    connect(qr_, &QToolButton::clicked, this, [this] { push(u"/qr-code"_s); });
    row->addWidget(qr_);
    return header;
}

QWidget* DiscoverScreen::buildAISearch(QWidget* parent)
{
    const auto theme = WidgetTheme::of(this);
    auto* pill = new PaintedFrame([](QPainter& painter, const QRectF& box, const QWidget* self) {
        const auto theme = WidgetTheme::of(self);
        const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(inner, inner.height() / 2, inner.height() / 2);
        painter.fillPath(path, AppColors::surface(theme));
        painter.setPen(QPen(AppColors::border(theme), 1));
        painter.drawPath(path);
    }, parent);
    pill->setFixedHeight(48); // shows a hint only: it takes no input
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    row->addWidget(glyphLabel(u"auto_awesome"_s, 22, AppColors::primaryOf(theme), pill));
    aiHint_ = textLabel(QString(), WidgetTheme::font(400, 14), AppColors::textSecondary(theme), pill);
    row->addWidget(aiHint_, 1);
    return pill;
}

QWidget* DiscoverScreen::buildAISpotlight(QWidget* parent)
{
    auto* card = new PaintedFrame([](QPainter& painter, const QRectF& box, const QWidget*) {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, kBlue);
        gradient.setColorAt(1, kViolet);
        QPainterPath path;
        path.addRoundedRect(box, 20, 20);
        painter.fillPath(path, gradient);
    }, parent);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(20, 18, 16, 18);
    row->setSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(8);
    spotlightBadge_ = textLabel(QString(), WidgetTheme::font(800, 11, 0.8), Qt::white, card);
    spotlightBadge_->setAutoFillBackground(false);
    spotlightBadge_->setStyleSheet(u"background: rgba(255,255,255,0.22); border-radius: 8px; padding: 2px 8px;"_s);
    text->addWidget(spotlightBadge_, 0, Qt::AlignLeft);
    spotlightTitle_ = textLabel(QString(), WidgetTheme::font(800, 20), Qt::white, card);
    text->addWidget(spotlightTitle_);
    spotlightDescription_ = new ClampedLabel(QString(), WidgetTheme::font(400, 13), QColor(255, 255, 255, 230), 2, card);
    text->addWidget(spotlightDescription_);
    auto* tryButton = new PillButton(u"arrow_forward"_s, QString(), [](const QRectF&) { return QBrush(Qt::white); },
                                     kViolet, card);
    connect(tryButton, &QAbstractButton::clicked, this, [this] { push(u"/ai"_s); });
    tryButton_ = tryButton;
    text->addWidget(tryButton, 0, Qt::AlignLeft);
    row->addLayout(text, 1);
    row->addWidget(glyphLabel(u"smart_toy"_s, 72, QColor(255, 255, 255, 220), card), 0, Qt::AlignVCenter);
    return card;
}

QWidget* DiscoverScreen::buildMiniApps(QWidget* parent)
{
    const auto theme = WidgetTheme::of(this);
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* titleRow = new QHBoxLayout;
    utilitiesTitle_ = sectionTitle(QString(), AppColors::textPrimary(theme), section);
    titleRow->addWidget(utilitiesTitle_, 1);
    auto* all = discover::textButton(QString(), WidgetTheme::font(600, 14), AppColors::primaryOf(theme), section);
    allButton_ = all; // shown and enabled; it has no destination
    titleRow->addWidget(all);
    column->addLayout(titleRow);
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(16);
    for (int c = 0; c < 4; ++c)
        grid_->setColumnStretch(c, 1);
    column->addLayout(grid_);
    return section;
}

QWidget* DiscoverScreen::buildSuggestedSection(QWidget* parent)
{
    const auto theme = WidgetTheme::of(this);
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    suggestionsTitle_ = sectionTitle(QString(), AppColors::textPrimary(theme), section);
    column->addWidget(suggestionsTitle_);

    auto* scroll = new QScrollArea(section);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(110);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // scrolled by wheel or touchpad
    scroll->setWidgetResizable(true);
    auto* strip = new QWidget(scroll);
    strip->setAutoFillBackground(true);
    strip->setPalette(palette());
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    struct Card { QString icon; QString name; QColor color; };
    const QList<Card> cards{{u"music_note"_s, QStringLiteral(ZV_MUSIC_SERVICE_NAME), QColor(0x1D, 0xB9, 0x54)},
                            {u"movie"_s, u"Vanu Phim"_s, QColor(0xE5, 0x39, 0x35)},
                            {u"menu_book"_s, u"Tin Mới"_s, QColor(0x1E, 0x88, 0xE5)}};
    for (const Card& item : cards) {
        auto* card = new PaintedFrame([](QPainter& painter, const QRectF& box, const QWidget* self) {
            const auto theme = WidgetTheme::of(self);
            const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
            QPainterPath path;
            path.addRoundedRect(inner, 16, 16);
            painter.fillPath(path, AppColors::surface(theme));
            painter.setPen(QPen(AppColors::border(theme), 1));
            painter.drawPath(path);
        }, strip);
        card->setFixedSize(180, 106);
        auto* grid = new QGridLayout(card);
        grid->setContentsMargins(12, 12, 12, 12);
        grid->setHorizontalSpacing(10);
        auto* icon = glyphLabel(item.icon, 24, item.color, card);
        icon->setFixedSize(40, 40);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(u"background: rgba(%1,%2,%3,0.12); border-radius: 10px;"_s
                                .arg(item.color.red()).arg(item.color.green()).arg(item.color.blue()));
        grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
        auto* name = textLabel(item.name, WidgetTheme::font(700, 14), AppColors::textPrimary(theme), card);
        grid->addWidget(name, 0, 1);
        grid->addWidget(textLabel(u"100K+"_s, WidgetTheme::font(400, 12), AppColors::textSecondary(theme), card), 1, 1);
        auto* pill = textLabel(QString(), WidgetTheme::font(600, 12), AppColors::primaryOf(theme), card);
        const QColor primary = AppColors::primaryOf(theme);
        pill->setStyleSheet(u"background: rgba(%1,%2,%3,0.12); border-radius: 10px; padding: 3px 10px;"_s
                                .arg(primary.red()).arg(primary.green()).arg(primary.blue()));
        suggestionPills_.append(pill);
        grid->addWidget(pill, 2, 0, 1, 2, Qt::AlignLeft | Qt::AlignBottom);
        row->addWidget(card);
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    column->addWidget(scroll);
    return section;
}

QWidget* DiscoverScreen::buildNewsSection(QWidget* parent)
{
    const auto theme = WidgetTheme::of(this);
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    newsTitle_ = sectionTitle(QString(), AppColors::textPrimary(theme), section);
    column->addWidget(newsTitle_);
    column->addWidget(buildNewsItem(u"Công nghệ AI đang thay đổi cách chúng ta làm việc"_s, u"Vanu News"_s,
                                    firstNewsTime_, section));
    column->addWidget(buildNewsItem(u"Thị trường chứng khoán hôm nay có gì đặc biệt?"_s, u"Finance"_s,
                                    secondNewsTime_, section));
    return section;
}

QWidget* DiscoverScreen::buildNewsItem(const QString& headline, const QString& source, QLabel*& timeLabel,
                                       QWidget* parent)
{
    const auto theme = WidgetTheme::of(this);
    auto* item = new QWidget(parent);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    text->addWidget(new ClampedLabel(headline, WidgetTheme::font(600, 15), AppColors::textPrimary(theme), 2, item));
    auto* meta = new QHBoxLayout;
    meta->setSpacing(0);
    meta->addWidget(textLabel(source + u" • "_s, WidgetTheme::font(400, 12), AppColors::textSecondary(theme), item));
    timeLabel = textLabel(QString(), WidgetTheme::font(400, 12), AppColors::textSecondary(theme), item);
    meta->addWidget(timeLabel);
    meta->addStretch(1);
    text->addLayout(meta);
    row->addLayout(text, 1);
    auto* image = new PaintedFrame([](QPainter& painter, const QRectF& box, const QWidget* self) {
        const auto theme = WidgetTheme::of(self);
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        painter.fillPath(path, AppColors::border(theme));
        glyphIcon(u"image"_s, AppColors::textSecondary(theme), 24)
            .paint(&painter, QRect(int(box.center().x()) - 12, int(box.center().y()) - 12, 24, 24));
    }, item);
    image->setFixedSize(80, 60);
    row->addWidget(image, 0, Qt::AlignTop);
    return item;
}

void DiscoverScreen::refreshTexts()
{
    texts_ = DiscoverTexts::of(*providers_.read(l10nProvider), assistantName());
    headerTitle_->setText(texts_.headerTitle);
    aiHint_->setText(texts_.aiSearchHint);
    spotlightBadge_->setText(texts_.spotlightBadge.toUpper());
    spotlightTitle_->setText(texts_.spotlightTitle);
    spotlightDescription_->setText(texts_.spotlightDescription);
    tryButton_->setText(texts_.tryNow);
    tryButton_->updateGeometry();
    utilitiesTitle_->setText(texts_.utilitiesTitle);
    allButton_->setText(texts_.allButton);
    suggestionsTitle_->setText(texts_.suggestionsTitle);
    for (QLabel* pill : suggestionPills_)
        pill->setText(texts_.tryNow);
    newsTitle_->setText(texts_.newsTitle);
    firstNewsTime_->setText(texts_.firstNewsTime);
    secondNewsTime_->setText(texts_.secondNewsTime);
}

void DiscoverScreen::refreshTiles()
{
    const bool officeAvailable = office_ && office_->isAvailable();
    const QList<MiniApp> apps = shownMiniApps(officeAvailable);
    qDeleteAll(tiles_);
    tiles_.clear();
    for (int i = 0; i < apps.size(); ++i) {
        auto* tile = new MiniAppTile(apps[i], grid_->parentWidget());
        connect(tile, &QAbstractButton::clicked, this, [this, app = apps[i]] { onTileTapped(app); });
        grid_->addWidget(tile, i / 4, i % 4);
        tiles_.append(tile);
    }
}

void DiscoverScreen::onTileTapped(const MiniApp& app)
{
    if (app == officeMiniApp()) {
        if (office_)
            office_->goToOffice(this);
        return;
    }
    push(app.route);
}

void DiscoverScreen::push(const QString& location)
{
    if (router_)
        router_->push(location);
}

QStringList DiscoverScreen::shownTexts() const
{
    QStringList texts;
    for (const QLabel* label : findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    for (const ClampedLabel* label : findChildren<ClampedLabel*>())
        texts.append(label->text());
    return texts;
}

QWidget* createDiscoverScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                              OfficeLauncher* office, BottomNavSource* badges)
{
    return new DiscoverScreen(providers, router, office, badges);
}

} // namespace zv
