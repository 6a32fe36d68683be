#pragma once

#include "core/birthdays/birthday_service.h"
#include "platform/state/provider_container.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace zv {

namespace platform::router {
class Router;
}

class ThemeChangeWatcher;
class VanuAppBar;

namespace birthdays {

// "Hôm nay sinh nhật A", "… A và B", "… A, B và N người khác"; empty without names.
QString birthdayBannerText(const QStringList& names);
// The capital first grapheme of the last word of the trimmed name; "?" for a blank one.
QString birthdayBadgeText(const QString& name);
// "Hôm nay · 05/03" or "05/03 · còn 3 ngày".
QString birthdayDaysLine(const BirthdayPerson& person);

// The list of birthdays of today and the next 30 days, in the sections "Hôm nay", "7 ngày tới" and "Trong 30 ngày";
// each row opens the card composer. Rebuilt from the providers; keeps no state of its own.
class BirthdaysScreen final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxContentWidth = 760;

    BirthdaysScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                    QWidget* parent = nullptr);

    // "/ai/birthdays/card?u=%40a%3Ax&n=T%C3%AAn+A": the composer for the person.
    static QString cardRoute(const BirthdayPerson& person);

    // The section headers shown, in order, and the user ids of each section's rows.
    QStringList sectionTitles() const;
    QString messageText() const;
    void refresh();

private:
    void rebuild();
    void restyle();

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    std::vector<platform::state::Subscription> follows_;
    VanuAppBar* bar_ = nullptr;
    QStackedLayout* states_ = nullptr;
    QWidget* loading_ = nullptr;
    QLabel* message_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* listBody_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    ThemeChangeWatcher* theme_ = nullptr;
};

// The pink one-line strip with "🎂", a text and a close button "Ẩn tới hết hôm nay"; a click on it opens.
class BirthdayStrip : public QWidget
{
    Q_OBJECT

public:
    BirthdayStrip(const QString& key, bool rounded, double textSize, QWidget* parent);
    void setText(const QString& text);
    QString text() const;
    QToolButton* closeButton() const { return close_; }
    QSize sizeHint() const override;

signals:
    void opened();
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    bool rounded_;
    QLabel* label_ = nullptr;
    QToolButton* close_ = nullptr;
};

// Above the room list: today's birthdays of the cached list not yet greeted, hidden for the day once closed.
class BirthdayTodayBanner final : public QWidget
{
    Q_OBJECT

public:
    BirthdayTodayBanner(platform::state::ProviderContainer& providers, platform::router::Router* router,
                        QWidget* parent = nullptr);
    BirthdayStrip* strip() const { return strip_; }
    void refresh();

private:
    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    std::vector<platform::state::Subscription> follows_;
    BirthdayStrip* strip_ = nullptr;
};

// At the top of a direct chat: the peer's birthday today or within 7 days, hidden for the day once closed.
class ChatBirthdayBanner final : public QWidget
{
    Q_OBJECT

public:
    ChatBirthdayBanner(platform::state::ProviderContainer& providers, platform::router::Router* router,
                       QString peerUserId, QWidget* parent = nullptr);
    BirthdayStrip* strip() const { return strip_; }
    void refresh();

private:
    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    QString peer_;
    std::vector<platform::state::Subscription> follows_;
    BirthdayStrip* strip_ = nullptr;
};

} // namespace birthdays
} // namespace zv
