#pragma once

#include "features/workspace_rail/rail_texts.h"

#include <QDialog>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zv {

class BusySpinner;

// "Tạo không gian": a 460 px dialog that explains spaces and offers a public or a private one (each leads to the
// details form) or the public space search of the discover section.
class CreateSpaceDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 460;

    CreateSpaceDialog(const RailTexts& texts, QWidget* parent);

    QAbstractButton* closeButton() const { return close_; }
    QAbstractButton* publicCard() const { return publicCard_; }
    QAbstractButton* privateCard() const { return privateCard_; }
    QAbstractButton* searchButton() const { return search_; }

signals:
    // The dialog has closed; the caller opens what was chosen.
    void kindChosen(bool isPublic);
    void searchChosen();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* close_ = nullptr;
    QAbstractButton* publicCard_ = nullptr;
    QAbstractButton* privateCard_ = nullptr;
    QAbstractButton* search_ = nullptr;
};

// The details of a new space: its name (required) and topic. While the creation runs both buttons are off and
// "Tạo ngay" turns into a spinner; a failure makes the form usable again with its input kept.
class SpaceDetailsForm : public QDialog
{
    Q_OBJECT

public:
    SpaceDetailsForm(const RailTexts& texts, bool isPublic, QWidget* parent);

    bool isPublic() const { return isPublic_; }
    bool isCreating() const { return creating_; }
    void setCreating(bool creating);
    QString trimmedName() const;
    QString trimmedTopic() const;

    QLabel* titleLabel() const { return title_; }
    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* topicEdit() const { return topic_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* createButton() const { return create_; }
    BusySpinner* spinner() const { return spinner_; }

signals:
    void createRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool isPublic_;
    bool creating_ = false;
    QString createText_;
    QLabel* title_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* topic_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* create_ = nullptr;
    BusySpinner* spinner_ = nullptr;
};

} // namespace zv
