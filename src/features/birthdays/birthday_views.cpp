#include "features/birthdays/birthday_views.h"

#include "core/birthdays/birthday_candidates.h"
#include "core/theme/app_colors.h"
#include "platform/router/router.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace zv::birthdays {

namespace {

const QColor kTodayBadge(0xFF, 0x7E, 0xB3);
const QColor kBannerPink(0xEC, 0x48, 0x99);
const QColor kLightInk(0x0F, 0x17, 0x2A);

template <typename T>
T valueOr(platform::state::ProviderContainer& providers, const platform::state::FutureProvider<T>& provider, T fallback)
{
    const auto& value = providers.read(provider);
    return value.hasValue() ? value.value() : fallback;
}

void goBack(platform::router::Router* router)
{
    if (!router)
        return;
    if (router->canPop())
        router->pop();
    else
        router->go(u"/ai/hub"_s);
}

QString formEncode(const QString& value)
{
    // Form encoding: every reserved character escaped, a space as "+".
    return QString::fromLatin1(QUrl::toPercentEncoding(value, " ")).replace(u' ', u'+');
}

// A round badge: "🎂" on pink for today, else the name's initial on the primary colour.
class Badge final : public QWidget
{
public:
    Badge(QString text, QColor fill, QWidget* parent) : QWidget(parent), text_(std::move(text)), fill_(fill)
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawEllipse(rect());
        painter.setPen(Qt::white);
        painter.setFont(WidgetTheme::font(QFont::DemiBold, text_ == u"🎂"_s ? 20 : 16));
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    QColor fill_;
};

// One row: badge, name, the days line and "Tạo thiệp" or the "Đã gửi" chip; the whole card opens the composer.
class PersonRow final : public QWidget
{
public:
    PersonRow(const BirthdayPerson& person, bool sent, std::function<void()> open, QWidget* parent)
        : QWidget(parent), open_(std::move(open))
    {
        setObjectName(u"birthday-"_s + person.userId);
        setCursor(Qt::PointingHandCursor);
        const AppThemeData theme = WidgetTheme::of(parent);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        const bool today = person.daysUntil == 0;
        row->addWidget(new Badge(today ? u"🎂"_s : birthdayBadgeText(person.displayName),
                                 today ? kTodayBadge : AppColors::primaryOf(theme), this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = WidgetTheme::plainLabel(person.displayName, QFont::DemiBold, 15, AppColors::textPrimary(theme), this);
        name->setObjectName(u"birthday_name"_s);
        name->setMinimumWidth(40);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name_ = name;
        fullName_ = person.displayName;
        texts->addWidget(name);
        texts->addWidget(WidgetTheme::plainLabel(birthdayDaysLine(person), QFont::Normal, 13,
                                                 AppColors::textSecondary(theme), this));
        row->addLayout(texts, 1);
        if (sent) {
            auto* chip = WidgetTheme::plainLabel(u"✓ Đã gửi"_s, QFont::DemiBold, 12, AppColors::primaryOf(theme), this);
            chip->setObjectName(u"birthday_sent_chip"_s);
            chip->setStyleSheet(u"QLabel{background:%1;border-radius:10px;padding:3px 10px;}"_s.arg(
                AppColors::primaryLightOf(theme).name(QColor::HexArgb)));
            row->addWidget(chip);
        } else {
            auto* card = new QPushButton(u"Tạo thiệp"_s, this);
            card->setObjectName(u"birthday_card_button"_s);
            card->setCursor(Qt::PointingHandCursor);
            card->setFont(WidgetTheme::font(QFont::DemiBold, 13));
            card->setStyleSheet(u"QPushButton{background:%1;color:%2;border:none;border-radius:16px;padding:6px 14px;}"_s
                                    .arg(AppColors::primaryLightOf(theme).name(QColor::HexArgb),
                                         AppColors::primaryOf(theme).name()));
            QObject::connect(card, &QPushButton::clicked, this, [this] { open_(); });
            row->addWidget(card);
        }
        surface_ = AppColors::surface(theme);
        border_ = AppColors::border(theme);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border_, 1));
        painter.setBrush(surface_);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
    void resizeEvent(QResizeEvent*) override
    {
        name_->setText(name_->fontMetrics().elidedText(fullName_, Qt::ElideRight, std::max(0, name_->width())));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            open_();
    }

private:
    std::function<void()> open_;
    QLabel* name_ = nullptr;
    QString fullName_;
    QColor surface_;
    QColor border_;
};

} // namespace

QString birthdayBannerText(const QStringList& names)
{
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return u"Hôm nay sinh nhật "_s + names[0];
    if (names.size() == 2)
        return u"Hôm nay sinh nhật "_s + names[0] + u" và "_s + names[1];
    return u"Hôm nay sinh nhật %1, %2 và %3 người khác"_s.arg(names[0], names[1]).arg(names.size() - 2);
}

QString birthdayBadgeText(const QString& name)
{
    const QStringList words = name.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return u"?"_s;
    const QString last = words.last();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, last);
    const qsizetype end = graphemes.toNextBoundary();
    return last.left(end > 0 ? end : last.size()).toUpper();
}

QString birthdayDaysLine(const BirthdayPerson& person)
{
    if (person.daysUntil == 0)
        return u"Hôm nay · "_s + person.date.dayMonthLabel();
    return person.date.dayMonthLabel() + u" · còn "_s + QString::number(person.daysUntil) + u" ngày"_s;
}

// --- the screen ---

BirthdaysScreen::BirthdaysScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                                 QWidget* parent)
    : QWidget(parent), providers_(providers), router_(router)
{
    setObjectName(u"BirthdaysScreen"_s);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* reload = new QToolButton(this);
    reload->setObjectName(u"birthdays_refresh"_s);
    reload->setText(u"⟳"_s);
    reload->setToolTip(u"Tải lại"_s);
    reload->setAutoRaise(true);
    reload->setCursor(Qt::PointingHandCursor);
    reload->setFont(WidgetTheme::font(QFont::Normal, 18));
    connect(reload, &QToolButton::clicked, this, [this] { refresh(); });
    bar_ = new VanuAppBar(u"Sinh nhật đồng nghiệp"_s, {reload}, this);
    bar_->setCanGoBack(true);
    connect(bar_, &VanuAppBar::backRequested, this, [this] { goBack(router_); });
    column->addWidget(bar_);

    auto* body = new QWidget(this);
    states_ = new QStackedLayout(body);
    loading_ = new QWidget(body);
    auto* loadingColumn = new QVBoxLayout(loading_);
    auto* spinner = new QProgressBar(loading_);
    spinner->setObjectName(u"birthdays_loading"_s);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 4);
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    states_->addWidget(loading_);

    message_ = new QLabel(body);
    message_->setObjectName(u"birthdays_message"_s);
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setMargin(24);
    states_->addWidget(message_);

    scroll_ = new QScrollArea(body);
    scroll_->setObjectName(u"birthdays_scroll"_s);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WidgetTheme::useThinScrollBar(scroll_->verticalScrollBar());
    states_->addWidget(scroll_);
    column->addWidget(body, 1);

    theme_ = new ThemeChangeWatcher(this, [this] { restyle(); });
    try {
        follows_.push_back(providers_.listen(upcomingBirthdaysProvider, [this] { rebuild(); }));
        follows_.push_back(providers_.listen(birthdaySentProvider, [this] { rebuild(); }));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [Birthdays] "_s + QString::fromUtf8(error.what());
    }
    restyle();
}

QString BirthdaysScreen::cardRoute(const BirthdayPerson& person)
{
    return u"/ai/birthdays/card?u="_s + formEncode(person.userId) + u"&n="_s + formEncode(person.displayName);
}

void BirthdaysScreen::refresh()
{
    providers_.invalidate(upcomingBirthdaysProvider);
    providers_.invalidate(cachedBirthdaysProvider);
    providers_.invalidate(birthdaySentProvider);
}

QStringList BirthdaysScreen::sectionTitles() const
{
    QStringList titles;
    if (!listBody_)
        return titles;
    for (const QLabel* label : listBody_->findChildren<QLabel*>(u"birthdays_section"_s, Qt::FindDirectChildrenOnly))
        titles.append(label->text());
    return titles;
}

QString BirthdaysScreen::messageText() const { return states_->currentWidget() == message_ ? message_->text() : QString(); }

void BirthdaysScreen::restyle()
{
    const AppThemeData theme = WidgetTheme::of(this);
    message_->setFont(WidgetTheme::font(QFont::Normal, 14));
    QPalette text = message_->palette();
    text.setColor(QPalette::WindowText, AppColors::textSecondary(theme));
    message_->setPalette(text);
    rebuild();
    if (theme_)
        theme_->markApplied();
}

void BirthdaysScreen::rebuild()
{
    const auto& list = providers_.read(upcomingBirthdaysProvider);
    if (list.isLoading()) {
        states_->setCurrentWidget(loading_);
        return;
    }
    if (list.hasError()) {
        QString reason;
        try {
            std::rethrow_exception(list.error());
        } catch (const std::exception& error) {
            reason = QString::fromUtf8(error.what());
        } catch (...) {
        }
        message_->setText(u"Không tải được danh sách sinh nhật.\n"_s + reason);
        states_->setCurrentWidget(message_);
        return;
    }
    const QList<BirthdayPerson>& people = list.value();
    if (people.isEmpty()) {
        message_->setText(u"Không có sinh nhật nào trong 30 ngày tới.\nDanh sách lấy từ trường \"Ngày sinh\" trong "
                          u"hồ sơ của mỗi người."_s);
        states_->setCurrentWidget(message_);
        return;
    }
    const QSet<QString> sent = valueOr(providers_, birthdaySentProvider, QSet<QString>{});
    const AppThemeData theme = WidgetTheme::of(this);

    auto* canvas = new QWidget;
    auto* canvasRow = new QHBoxLayout(canvas);
    canvasRow->setContentsMargins(16, 8, 16, 24);
    listBody_ = new QWidget(canvas);
    listBody_->setMaximumWidth(kMaxContentWidth);
    canvasRow->addWidget(listBody_, 1);
    listColumn_ = new QVBoxLayout(listBody_);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(8);
    struct Section
    {
        QString title;
        int from;
        int to;
    };
    for (const Section& section : {Section{u"Hôm nay"_s, 0, 0}, Section{u"7 ngày tới"_s, 1, 7},
                                   Section{u"Trong 30 ngày"_s, 8, BirthdayService::kWindowDays}}) {
        bool headed = false;
        for (const BirthdayPerson& person : people) {
            if (person.daysUntil < section.from || person.daysUntil > section.to)
                continue;
            if (!headed) {
                auto* header = WidgetTheme::plainLabel(section.title.toUpper(), QFont::Bold, 12,
                                                       AppColors::textSecondary(theme), listBody_);
                header->setObjectName(u"birthdays_section"_s);
                header->setContentsMargins(4, listColumn_->count() ? 12 : 4, 0, 2);
                listColumn_->addWidget(header);
                headed = true;
            }
            const QString route = cardRoute(person);
            listColumn_->addWidget(new PersonRow(person, sent.contains(person.userId), [this, route] {
                if (router_)
                    router_->push(route);
            }, listBody_));
        }
    }
    listColumn_->addSpacing(12);
    auto* note = WidgetTheme::plainLabel(u"Chỉ hiện ngày/tháng, không hiện năm sinh. Thiệp chỉ được gửi khi bạn bấm Gửi."_s,
                                         QFont::Normal, 12, AppColors::textSecondary(theme), listBody_);
    note->setObjectName(u"birthdays_note"_s);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    listColumn_->addWidget(note);
    listColumn_->addStretch(1);
    scroll_->setWidget(canvas);  // the previous list goes with its canvas
    states_->setCurrentWidget(scroll_);
}

// --- the strip ---

BirthdayStrip::BirthdayStrip(const QString& key, bool rounded, double textSize, QWidget* parent)
    : QWidget(parent), rounded_(rounded)
{
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(8);
    auto* cake = new QLabel(u"🎂"_s, this);
    cake->setFont(WidgetTheme::font(QFont::Normal, 14));
    row->addWidget(cake);
    label_ = new QLabel(this);
    label_->setObjectName(key + u"_text"_s);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(WidgetTheme::font(QFont::DemiBold, textSize));
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label_, 1);
    close_ = new QToolButton(this);
    close_->setObjectName(key + u"_dismiss"_s);
    close_->setText(u"✕"_s);
    close_->setToolTip(u"Ẩn tới hết hôm nay"_s);
    close_->setAutoRaise(true);
    close_->setCursor(Qt::PointingHandCursor);
    connect(close_, &QToolButton::clicked, this, &BirthdayStrip::closed);
    row->addWidget(close_);
    new ThemeChangeWatcher(this, [this] { restyle(); });
    restyle();
}

void BirthdayStrip::setText(const QString& text)
{
    label_->setProperty("fullText", text);
    label_->setText(label_->fontMetrics().elidedText(text, Qt::ElideRight, std::max(40, label_->width())));
    label_->setToolTip(text);
}

QString BirthdayStrip::text() const { return label_->property("fullText").toString(); }

QSize BirthdayStrip::sizeHint() const { return {240, 40}; }

void BirthdayStrip::restyle()
{
    const bool dark = WidgetTheme::isDark(this);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : kLightInk);
    label_->setPalette(palette);
    close_->setPalette(palette);
    update();
}

void BirthdayStrip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        setText(text());
    QWidget::changeEvent(event);
}

void BirthdayStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = kBannerPink;
    fill.setAlphaF(WidgetTheme::isDark(this) ? 0.18 : 0.09);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    if (rounded_)
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    else
        painter.drawRect(rect());
    // The label's room is known only now: keep the ellipsis at its width.
    const QString full = text();
    const QString shown = label_->fontMetrics().elidedText(full, Qt::ElideRight, std::max(40, label_->width()));
    if (label_->text() != shown)
        label_->setText(shown);
}

void BirthdayStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit opened();
}

// --- the room-list banner ---

BirthdayTodayBanner::BirthdayTodayBanner(platform::state::ProviderContainer& providers,
                                         platform::router::Router* router, QWidget* parent)
    : QWidget(parent), providers_(providers), router_(router)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 4, 12, 4);
    strip_ = new BirthdayStrip(u"birthday_today_banner"_s, true, 12, this);
    column->addWidget(strip_);
    connect(strip_, &BirthdayStrip::opened, this, [this] {
        if (router_)
            router_->push(u"/ai/birthdays"_s);
    });
    connect(strip_, &BirthdayStrip::closed, this, [this] {
        const QString own = birthdayOwnUserId(providers_);
        if (own.isEmpty())
            return;
        const BirthdaySources& sources = providers_.read(birthdaySourcesProvider);
        if (!BirthdayService::dismissBanner(*sources.prefs, own, sources.now()))
            qWarning().noquote() << u"⚠️ [Birthdays] the banner's dismissal was not stored"_s;
        refresh();
    });
    try {
        follows_.push_back(providers_.listen(cachedBirthdaysProvider, [this] { refresh(); }));
        follows_.push_back(providers_.listen(birthdaySentProvider, [this] { refresh(); }));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [Birthdays] "_s + QString::fromUtf8(error.what());
    }
    refresh();
}

void BirthdayTodayBanner::refresh()
{
    const QString own = birthdayOwnUserId(providers_);
    const BirthdaySources& sources = providers_.read(birthdaySourcesProvider);
    const bool dismissed = own.isEmpty() || BirthdayService::bannerDismissedOn(*sources.prefs, own, sources.now());
    QStringList names;
    if (!dismissed) {
        const QSet<QString> sent = valueOr(providers_, birthdaySentProvider, QSet<QString>{});
        for (const BirthdayPerson& person : valueOr(providers_, cachedBirthdaysProvider, QList<BirthdayPerson>{}))
            if (person.daysUntil == 0 && !sent.contains(person.userId))
                names.append(person.displayName);
    }
    if (names.isEmpty()) {
        hide();
        return;
    }
    strip_->setText(birthdayBannerText(names) + u" · Gửi thiệp"_s);
    show();
}

// --- the direct-chat banner ---

ChatBirthdayBanner::ChatBirthdayBanner(platform::state::ProviderContainer& providers, platform::router::Router* router,
                                       QString peerUserId, QWidget* parent)
    : QWidget(parent), providers_(providers), router_(router), peer_(std::move(peerUserId))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    strip_ = new BirthdayStrip(u"chat_birthday_banner"_s, false, 12.5, this);
    column->addWidget(strip_);
    connect(strip_, &BirthdayStrip::opened, this, [this] {
        const auto& person = providers_.read(peerBirthdayProvider(peer_));
        if (router_ && person.hasValue() && person.value())
            router_->push(BirthdaysScreen::cardRoute(*person.value()));
    });
    connect(strip_, &BirthdayStrip::closed, this, [this] {
        const QString own = birthdayOwnUserId(providers_);
        if (own.isEmpty())
            return;
        const BirthdaySources& sources = providers_.read(birthdaySourcesProvider);
        if (!BirthdayService::dismissChatBanner(*sources.prefs, own, peer_, sources.now()))
            qWarning().noquote() << u"⚠️ [Birthdays] the chat banner's dismissal was not stored"_s;
        refresh();
    });
    try {
        follows_.push_back(providers_.listen(peerBirthdayProvider(peer_), [this] { refresh(); }));
        follows_.push_back(providers_.listen(birthdaySentProvider, [this] { refresh(); }));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [Birthdays] "_s + QString::fromUtf8(error.what());
    }
    refresh();
}

void ChatBirthdayBanner::refresh()
{
    const QString own = birthdayOwnUserId(providers_);
    const BirthdaySources& sources = providers_.read(birthdaySourcesProvider);
    const auto& value = providers_.read(peerBirthdayProvider(peer_));
    const bool shown = !own.isEmpty() && value.hasValue() && value.value().has_value()
        && !valueOr(providers_, birthdaySentProvider, QSet<QString>{}).contains(value.value()->userId)
        && !BirthdayService::chatBannerDismissedOn(*sources.prefs, own, peer_, sources.now());
    if (!shown) {
        hide();
        return;
    }
    const BirthdayPerson& person = *value.value();
    const QString text = person.daysUntil == 0
        ? u"Hôm nay là sinh nhật "_s + person.displayName
        : person.displayName + u" sắp sinh nhật · còn "_s + QString::number(person.daysUntil) + u" ngày"_s;
    strip_->setText(text + u" · Gửi thiệp"_s);
    show();
}

} // namespace zv::birthdays
