#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace zv {

// The bar at the top of feature screens: a centred title, a back chevron while the page can go back, and the
// screen's actions on the right. 56 high, as wide as the page.
class VanuAppBar : public QWidget
{
    Q_OBJECT

public:
    explicit VanuAppBar(const QString& title, const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);

    // Shows the back button; the owner sets it from its navigation stack and pops it on backRequested.
    void setCanGoBack(bool canGoBack);
    bool canGoBack() const;
    QAbstractButton* backButton() const { return back_; }

    QColor titleColor() const;

    QSize sizeHint() const override;

signals:
    void backRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QAbstractButton* back_ = nullptr;
    QList<QWidget*> actions_;
};

} // namespace zv
