#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;

namespace zv {

class VanuAvatar;

// A card drawn in the theme's surface colour with a thin border and rounded corners, content inside.
class FeedCard : public QWidget
{
    Q_OBJECT

public:
    explicit FeedCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Holds one block of the feed centred in the list's width, at most `maxWidth` wide with the feed's side margin.
class FeedBlockColumn : public QWidget
{
    Q_OBJECT

public:
    FeedBlockColumn(QWidget* content, int maxWidth, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QWidget* content_;
    int maxWidth_;
};

// The company-feed banner: a company icon, "Bảng tin Nội bộ QVR", the line under it, a close button ("Bỏ qua")
// and the buttons "Để sau" and "Tham gia Bảng tin".
class FeedOptInBanner : public FeedCard
{
    Q_OBJECT

public:
    explicit FeedOptInBanner(QWidget* parent = nullptr);

    QAbstractButton* joinButton() const { return join_; }
    QAbstractButton* laterButton() const { return later_; }
    QAbstractButton* closeButton() const { return close_; }

signals:
    void joinClicked();
    void dismissClicked();

private:
    QAbstractButton* join_ = nullptr;
    QAbstractButton* later_ = nullptr;
    QAbstractButton* close_ = nullptr;
};

// The quick composer: the viewer's avatar, the prompt and, when a composer exists, the row of its actions.
class FeedQuickComposer : public FeedCard
{
    Q_OBJECT

public:
    // The composer's actions in their order: label and the composer's initial action ("photo", ...).
    static const QList<std::pair<QString, QString>>& actions();

    // `withActions`: the row of actions is shown (only when a composer can be opened).
    explicit FeedQuickComposer(bool withActions, QWidget* parent = nullptr);

    void setViewer(const std::optional<QString>& avatarUrl, const QString& name);
    QAbstractButton* prompt() const { return prompt_; }
    QWidget* actionRow() const { return actionRow_; }
    // One more action at the end of the row (such as "Tạo Trang"); null when the row is not shown.
    QAbstractButton* addAction(const QString& label, const QString& ligature);

signals:
    void avatarClicked();
    void promptClicked();
    void actionClicked(const QString& initialAction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VanuAvatar* avatar_ = nullptr;
    QAbstractButton* prompt_ = nullptr;
    QWidget* actionRow_ = nullptr;
};

// The filter chips ("Tất cả" ... "📝 Của tôi") and the sort toggle.
class FeedFilterBar : public QWidget
{
    Q_OBJECT

public:
    // Filter values and chip labels, in their order.
    static const QList<std::pair<QString, QString>>& filters();

    explicit FeedFilterBar(QWidget* parent = nullptr);

    void setState(const QString& currentFilter, const QString& sortMode);
    QString currentFilter() const { return filter_; }
    QString sortMode() const { return sort_; }
    QAbstractButton* chip(const QString& filter) const;
    QAbstractButton* sortToggle() const { return sortToggle_; }

signals:
    void filterChosen(const QString& filter);
    // The mode the toggle asks for: "LATEST" from "RANKED", else "RANKED".
    void sortChosen(const QString& sortMode);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QList<QAbstractButton*> chips_;
    QAbstractButton* sortToggle_ = nullptr;
    QString filter_ = QStringLiteral("ALL");
    QString sort_ = QStringLiteral("LATEST");
};

// The empty list: a large feed icon, "Chưa có bài viết nào trong mục này" and, when a composer exists,
// "Đăng bài viết đầu tiên".
class FeedEmptyState : public QWidget
{
    Q_OBJECT

public:
    explicit FeedEmptyState(bool withCompose, QWidget* parent = nullptr);
    QAbstractButton* composeButton() const { return compose_; }

signals:
    void composeClicked();

private:
    QAbstractButton* compose_ = nullptr;
};

} // namespace zv
