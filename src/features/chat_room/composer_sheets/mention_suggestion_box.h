#pragma once

#include "features/chat_room/composer_text/mention_suggestions.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QListView;

namespace zv {

class ListAvatarPainter;

// The candidates of a mention state as list rows, with the highlighted row.
class MentionSuggestionModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IsSpecialRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        AvatarUrlRole,
        SelectedRole,
    };

    explicit MentionSuggestionModel(QObject* parent = nullptr);

    // Same candidates: only the highlight changes; other candidates replace the rows.
    void setState(const MentionSuggestionState& state);
    const MentionSuggestionState& state() const { return state_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    MentionSuggestionState state_;
};

// Paints a candidate: the group entry with an amber megaphone badge, amber bold title and its description; a
// member with its 28 px avatar, bold display name and the user id when it shows one. The highlighted row is
// tinted. Every text is drawn as plain text.
class MentionSuggestionDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 48;

    MentionSuggestionDelegate(ListAvatarPainter& avatars, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ListAvatarPainter& avatars_;
};

// The mention suggestion box above the composer: a header strip with the keys and the candidates, at most
// 180 px high, scrolling inside. Hidden (taking no room) unless the state has candidates. A tap on a row emits
// candidateTapped with its index; the composer inserts mentionRowName of that candidate.
class MentionSuggestionBox : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxHeight = 180;

    explicit MentionSuggestionBox(QWidget* parent = nullptr);

    void setState(const MentionSuggestionState& state);
    const MentionSuggestionState& state() const;

    QString headerText() const;
    QListView* listView() const { return list_; }
    MentionSuggestionModel* model() const { return model_; }

    QSize sizeHint() const override;

signals:
    void candidateTapped(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColors();
    void fitHeight();

    QWidget* header_ = nullptr;
    QLabel* headerText_ = nullptr;
    QLabel* headerIcon_ = nullptr;
    QListView* list_ = nullptr;
    MentionSuggestionModel* model_ = nullptr;
    ListAvatarPainter* avatars_ = nullptr;
};

} // namespace zv
