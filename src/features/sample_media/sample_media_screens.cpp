#include "features/sample_media/sample_media_screens.h"

#include "core/theme/icon_glyph.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/sample_media/sample_picture_view.h"
#include "platform/router/router.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/vanu_button.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QFont iconFont(int pixelSize)
{
    return iconGlyphFont(pixelSize);
}


QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void fill(QWidget* widget, const QColor& color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

QLineEdit* searchPill(const AppThemeData& theme, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(u"Tìm kiếm..."_s);
    field->setFont(WidgetTheme::font(400, 15));
    field->setMinimumHeight(44);
    field->addAction(glyphIcon(u"search"_s, AppColors::textSecondary(theme), 20), QLineEdit::LeadingPosition);
    field->setStyleSheet(u"QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 22px; padding: 0 12px; }"_s
                             .arg(AppColors::surface(theme).name(), AppColors::textPrimary(theme).name(),
                                  AppColors::border(theme).name()));
    return field;
}

// The check badge drawn over a selected row's avatar.
class CheckBadge : public QWidget
{
public:
    explicit CheckBadge(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(46, 38, 20, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(rect()));
        painter.setFont(iconFont(18));
        painter.setPen(AppColors::primaryOf(WidgetTheme::of(this)));
        painter.drawText(QRectF(rect()), Qt::AlignCenter, u"check_circle"_s);
    }
};

// One row of the share picker: the sample avatar, with a check badge while selected, and "Friend n".
class FriendRow : public QAbstractButton
{
public:
    FriendRow(int index, SamplePictureView* avatar, QWidget* parent)
        : QAbstractButton(parent), avatar_(avatar)
    {
        setText(u"Friend %1"_s.arg(index + 1));
        setCursor(Qt::PointingHandCursor);
        avatar_->setParent(this);
        avatar_->setGeometry(16, 8, 48, 48);
        avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(64);
    }

    void setSelected(bool selected)
    {
        selected_ = selected;
        if (selected && !badge_) {
            badge_ = new CheckBadge(this);
            badge_->show();
        } else if (!selected && badge_) {
            delete badge_;
            badge_ = nullptr;
        }
        update();
    }
    bool showsCheck() const { return badge_ != nullptr; }
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto theme = WidgetTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            painter.fillRect(rect(), AppColors::surface(theme));
        painter.setFont(WidgetTheme::font(selected_ ? 700 : 400, 16));
        painter.setPen(AppColors::textPrimary(theme));
        painter.drawText(QRect(80, 0, width() - 96, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    SamplePictureView* avatar_;
    CheckBadge* badge_ = nullptr;
    bool selected_ = false;
};

// A text action of an app bar, drawn in the primary colour while enabled and in the secondary text colour
// while disabled.
class TextAction : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto theme = WidgetTheme::of(this);
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(isEnabled() ? AppColors::primaryOf(theme) : AppColors::textSecondary(theme));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 24, 40}; }
};

// A label drawn on one line, cut with an ellipsis at its width; text() keeps the whole text.
class ElidingLabel : public QLabel
{
public:
    ElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

    QString line() const { return fontMetrics().elidedText(text(), Qt::ElideRight, width()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, line());
    }
};

} // namespace

QString MediaViewerScreen::caption()
{
    return u"Shared by Minh Anh • Today 12:30 PM"_s;
}

MediaViewerScreen::MediaViewerScreen(platform::router::Router* router, SampleMediaSettings settings,
                                     SamplePictureLoader loader, QWidget* parent)
    : QWidget(parent)
    , router_(router)
{
    fill(this, Qt::black);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    fill(bar, Qt::black);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    back_ = glyphToolButton(u"arrow_back"_s, Qt::white, QString(), bar);
    back_->setVisible(router && router->canPop());
    connect(back_, &QToolButton::clicked, this, [this] {
        if (router_)
            router_->pop();
    });
    row->addWidget(back_);
    row->addStretch(1);
    share_ = glyphToolButton(u"share"_s, Qt::white, QString(), bar);
    connect(share_, &QToolButton::clicked, this, [this] {
        if (router_)
            router_->push(u"/media/share"_s);
    });
    download_ = glyphToolButton(u"download"_s, Qt::white, QString(), bar); // shown; nothing to save from a sample
    more_ = glyphToolButton(u"more_vert"_s, Qt::white, QString(), bar);
    row->addWidget(share_);
    row->addWidget(download_);
    row->addWidget(more_);
    column->addWidget(bar);

    picture_ = new SamplePictureView(settings.pictureUrl(u"/800/1200"_s), SamplePictureView::Fit::contain, loader,
                                     Qt::white, this);
    picture_->setObjectName(u"media_hero"_s);
    column->addWidget(picture_, 1);

    auto* footer = new QWidget(this);
    fill(footer, QColor(0, 0, 0, 128));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 12, 16, 16);
    caption_ = textLabel(caption(), WidgetTheme::font(400, 12), QColor(0xBD, 0xBD, 0xBD), footer);
    caption_->setAlignment(Qt::AlignCenter);
    footerRow->addWidget(caption_);
    column->addWidget(footer);
}

MediaShareScreen::MediaShareScreen(platform::router::Router* router, SampleMediaSettings settings,
                                   SamplePictureLoader loader, QWidget* parent)
    : QWidget(parent)
    , router_(router)
{
    const auto theme = WidgetTheme::of(this);
    fill(this, AppColors::background(theme));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* send = new TextAction(this);
    send->setFont(WidgetTheme::font(700, 15));
    send->setCursor(Qt::PointingHandCursor);
    connect(send, &QPushButton::clicked, this, [this] {
        if (router_)
            router_->pop();
    });
    send_ = send;
    auto* bar = new VanuAppBar(u"Chia sẻ"_s, {send}, this);
    bar->setCanGoBack(router && router->canPop());
    connect(bar, &VanuAppBar::backRequested, this, [this] {
        if (router_)
            router_->pop();
    });
    column->addWidget(bar);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 8, 16, 8);
    search_ = searchPill(theme, this);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    fill(list, AppColors::background(theme));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QUrl avatarUrl = settings.pictureUrl(u"/50"_s);
    for (int i = 0; i < kRowCount; ++i) {
        auto* avatar = new SamplePictureView(avatarUrl, SamplePictureView::Fit::circle, loader,
                                             AppColors::primaryOf(theme));
        auto* row = new FriendRow(i, avatar, list);
        connect(row, &QAbstractButton::clicked, this, [this, i] { toggle(i); });
        rows->addWidget(row);
        rows_.append(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    refresh();
}

QString MediaShareScreen::sendLabel(qsizetype count)
{
    return u"Gửi (%1)"_s.arg(count);
}

void MediaShareScreen::toggle(int index)
{
    if (index < 0 || index >= kRowCount)
        return;
    if (selected_.contains(index))
        selected_.removeAll(index);
    else
        selected_.append(index);
    refresh();
}

bool MediaShareScreen::rowShowsSelection(int index) const
{
    const auto* row = static_cast<const FriendRow*>(rows_.value(index));
    return row && row->showsCheck() && row->selected();
}

void MediaShareScreen::refresh()
{
    send_->setText(sendLabel(selected_.size()));
    send_->setEnabled(!selected_.isEmpty());
    send_->updateGeometry();
    for (int i = 0; i < rows_.size(); ++i) {
        auto* row = static_cast<FriendRow*>(rows_[i]);
        const bool selected = selected_.contains(i);
        row->setSelected(selected);
    }
}

QString LinkPreviewScreen::title()
{
    return u"Tiêu đề bài viết trên website rất hấp dẫn"_s;
}

QString LinkPreviewScreen::description()
{
    return u"Đây là mô tả ngắn gọn về nội dung của bài viết. Mô tả này giúp người đọc hiểu được bài viết nói về "
           "điều gì trước khi click vào xem chi tiết."_s;
}

LinkPreviewScreen::LinkPreviewScreen(QString url, SampleMediaSettings settings, SamplePictureLoader loader,
                                     QWidget* parent)
    : QWidget(parent)
    , url_(std::move(url))
    , shownUrl_(url_.isEmpty() ? settings.sampleArticleUrl() : url_)
{
    const auto theme = WidgetTheme::of(this);
    fill(this, AppColors::background(theme));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QColor iconColor = AppColors::textPrimary(theme);
    auto* bar = new VanuAppBar(u"Xem trước liên kết"_s,
                               {glyphToolButton(u"open_in_browser"_s, iconColor, QString(), this),
                                glyphToolButton(u"share"_s, iconColor, QString(), this)},
                               this);
    column->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    fill(body, AppColors::background(theme));
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(0, 0, 0, 24);
    content->setSpacing(0);

    // A 16 : 9 picture across the page.
    class WidePicture : public SamplePictureView
    {
    public:
        using SamplePictureView::SamplePictureView;
        bool hasHeightForWidth() const override { return true; }
        int heightForWidth(int width) const override { return width * 9 / 16; }
        QSize sizeHint() const override { return {480, 270}; }
    };
    auto* picture = new WidePicture(settings.pictureUrl(u"/800/450"_s), SamplePictureView::Fit::cover, loader,
                                    AppColors::primaryOf(theme), body);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    picture->setSizePolicy(policy);
    content->addWidget(picture);

    auto* page = new QVBoxLayout;
    page->setContentsMargins(16, 16, 16, 0);
    page->setSpacing(12);
    auto* site = new QHBoxLayout;
    site->setSpacing(8);
    auto* globe = textLabel(u"public"_s, iconFont(16), AppColors::textSecondary(theme), body);
    globe->setFixedSize(26, 26);
    globe->setAlignment(Qt::AlignCenter);
    globe->setStyleSheet(u"background: %1; border-radius: 6px;"_s.arg(AppColors::border(theme).name()));
    site->addWidget(globe);
    site->addWidget(textLabel(settings.siteDomain, WidgetTheme::font(500, 13), AppColors::textSecondary(theme), body), 1);
    page->addLayout(site);
    auto* heading = textLabel(title(), WidgetTheme::font(800, 22), AppColors::textPrimary(theme), body);
    heading->setWordWrap(true);
    page->addWidget(heading);
    auto* about = textLabel(description(), WidgetTheme::font(400, 15), AppColors::textSecondary(theme), body);
    about->setWordWrap(true);
    page->addWidget(about);

    auto* box = new QWidget(body);
    fill(box, AppColors::surface(theme));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(12, 6, 6, 6);
    boxRow->setSpacing(8);
    boxRow->addWidget(textLabel(u"link"_s, iconFont(20), AppColors::textSecondary(theme), box));
    urlLabel_ = new ElidingLabel(shownUrl_, box);
    urlLabel_->setFont(WidgetTheme::font(400, 14));
    QPalette urlPalette = urlLabel_->palette();
    urlPalette.setColor(QPalette::WindowText, AppColors::textPrimary(theme));
    urlLabel_->setPalette(urlPalette);
    urlLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    urlLabel_->setToolTip(shownUrl_);
    boxRow->addWidget(urlLabel_, 1);
    boxRow->addWidget(glyphToolButton(u"content_copy"_s, AppColors::textSecondary(theme), QString(), box));
    page->addSpacing(4);
    page->addWidget(box);
    page->addSpacing(8);
    auto* open = new VanuButton(u"Mở liên kết"_s, [] {});
    open_ = open;
    page->addWidget(open);
    content->addLayout(page);
    content->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
}

QString LinkPreviewScreen::urlLine() const
{
    return static_cast<const ElidingLabel*>(urlLabel_)->line();
}

QWidget* createMediaViewerScreen(platform::router::Router* router)
{
    return new MediaViewerScreen(router, SampleMediaSettings::fromBuild(), loadPictureOverHttp);
}

QWidget* createMediaShareScreen(platform::router::Router* router)
{
    return new MediaShareScreen(router, SampleMediaSettings::fromBuild(), loadPictureOverHttp);
}

QWidget* createLinkPreviewScreen(const QString& url)
{
    return new LinkPreviewScreen(url, SampleMediaSettings::fromBuild(), loadPictureOverHttp);
}

} // namespace zv
