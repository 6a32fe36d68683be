#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace zv {

namespace platform::router {
class Router;
}

// The global search: a search field, five result tabs, each on its placeholder; no search is run.
class GlobalSearchScreen : public QWidget
{
    Q_OBJECT

public:
    explicit GlobalSearchScreen(platform::router::Router* router, QWidget* parent = nullptr);

    static QStringList tabTitles();
    static QStringList placeholderTexts();

    QLineEdit* searchField() const { return field_; }
    QTabBar* tabBar() const { return tabs_; }
    QStackedWidget* pages() const { return pages_; }
    QToolButton* backButton() const { return back_; }
    QToolButton* filterButton() const { return filter_; }
    // The placeholder text of the page shown now.
    QString currentPlaceholder() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Colours the screen from the theme in force; a new theme recolours it and what was typed and the tab
    // shown stay.
    void applyTheme();

    QPointer<platform::router::Router> router_;
    QWidget* bar_ = nullptr;
    QToolButton* back_ = nullptr;
    QLineEdit* field_ = nullptr;
    QToolButton* filter_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QList<QLabel*> placeholderLabels_; // the icon and the text of each page
};

// Fixed filter chips; only closing and "Áp dụng" do anything, and both just close the screen.
class FilterScreen : public QWidget
{
    Q_OBJECT

public:
    struct Section
    {
        QString title;
        QStringList chips; // the first one is shown selected
    };
    static const QList<Section>& sections();

    explicit FilterScreen(platform::router::Router* router, QWidget* parent = nullptr);

    QToolButton* closeButton() const { return close_; }
    QAbstractButton* resetButton() const { return reset_; }
    QAbstractButton* applyButton() const { return apply_; }
    // The chip showing `label` in section `section`.
    QAbstractButton* chip(int section, const QString& label) const;
    static bool isSelected(const QAbstractButton* chip);

private:
    void pop();

    QPointer<platform::router::Router> router_;
    QToolButton* close_ = nullptr;
    QAbstractButton* reset_ = nullptr;
    QAbstractButton* apply_ = nullptr;
    QList<QList<QAbstractButton*>> chips_;
};

// The screens as the route registry mounts them.
QWidget* createGlobalSearchScreen(platform::router::Router* router);
QWidget* createFilterScreen(platform::router::Router* router);

} // namespace zv
