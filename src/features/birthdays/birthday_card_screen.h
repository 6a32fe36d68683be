#pragma once

#include "core/birthdays/birthday_card_face.h"
#include "core/birthdays/birthday_card_picture.h"
#include "core/birthdays/birthday_wish.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zv {

namespace platform::router {
class Router;
}

class VanuAppBar;

namespace birthdays {

// The card face as a widget: the same drawing as the sent picture, at the widget's width.
class BirthdayCardView final : public QWidget
{
    Q_OBJECT

public:
    explicit BirthdayCardView(QWidget* parent = nullptr);
    void setContent(BirthdayCardContent content);
    const BirthdayCardContent& content() const { return content_; }
    // A whole card drawn by the image model, shown in place of the card face; null: the face.
    void setAiCard(QImage card);
    const QImage& aiCard() const { return aiCard_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {360, 360}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BirthdayCardContent content_;
    QImage aiCard_;
};

// The composer of a birthday card for one colleague: the wish (typed, or written by the language model in a tone),
// a template with an optional background from the outside illustration service (after its notice), or a whole card
// drawn by the image model, the signature; sending finds or creates the direct chat and sends the card as a picture with the
// wish as its caption, then records it so the reminders stop for the year.
class BirthdayCardScreen final : public QWidget
{
    Q_OBJECT

public:
    struct Dependencies
    {
        platform::state::ProviderContainer& providers;
        platform::router::Router* router = nullptr;
        // The colleague's direct chat, found or made; its room id.
        std::function<QCoro::Task<QString>(QString userId)> findOrCreateDirectChat;
        // Sends a picture message into a room.
        std::function<QCoro::Task<void>(QByteArray bytes, QString caption, QString fileName, QString mimeType,
                                        QString roomId, int width, int height)>
            sendImage;
        // Whether the room service is there to send with.
        std::function<bool()> chatReady;
    };

    static constexpr int kMaxWishLength = 280;
    static constexpr int kMaxSignatureLength = 60;
    static constexpr int kWideWindow = 900;
    // The side of the card face's sent picture.
    static constexpr int kSentSide = 1080;

    BirthdayCardScreen(Dependencies dependencies, QString userId, QString fallbackName, QWidget* parent = nullptr);
    ~BirthdayCardScreen() override;

    const QString& displayName() const { return name_; }
    QString wish() const;
    QString signature() const;
    BirthdayCardTemplate cardTemplate() const { return template_; }
    BirthdayWishTone tone() const { return tone_; }
    bool busy() const { return writing_ || painting_ || drawing_ || sending_; }
    bool hasAiBackground() const { return aiBackground_.has_value(); }
    bool hasAiCard() const { return aiCard_.has_value(); }
    QString fallbackNote() const;
    BirthdayCardView* cardView() const { return card_; }
    // The card as the 1080-pixel PNG that is sent.
    QByteArray renderPng() const;

    QCoro::Task<void> writeWish();
    // A background for the template from the outside illustration service, once the notice allows it.
    QCoro::Task<void> paintBackground();
    // A whole card with its texts from the image model, once the user confirms that the texts leave the machine.
    QCoro::Task<void> drawFullCard();
    QCoro::Task<void> send();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void restyle();
    void placeColumns();
    void refreshCard();
    void refreshControls();
    void snack(const QString& text);
    QString resolveName(const QString& fallback) const;
    QString mySignature() const;
    void leave();
    QCoro::Task<bool> confirmAiCard();
    void selectTemplate(BirthdayCardTemplate cardTemplate);

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    Dependencies dependencies_;
    QString userId_;
    QString name_;
    BirthdayCardTemplate template_ = BirthdayCardTemplate::balloons;
    BirthdayWishTone tone_ = BirthdayWishTone::warm;
    std::optional<BirthdayCardPicture> aiBackground_;
    std::optional<BirthdayCardPicture> aiCard_;
    bool writing_ = false;
    bool painting_ = false;
    bool drawing_ = false;
    bool sending_ = false;
    bool wide_ = false;
    VanuAppBar* bar_ = nullptr;
    QWidget* cardColumn_ = nullptr;
    QWidget* controls_ = nullptr;
    QWidget* content_ = nullptr;
    BirthdayCardView* card_ = nullptr;
    QPlainTextEdit* wishField_ = nullptr;
    QLineEdit* signatureField_ = nullptr;
    QLabel* fallbackNote_ = nullptr;
    QLabel* sendNote_ = nullptr;
    QPushButton* writeButton_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QPushButton* cardButton_ = nullptr;
    QPushButton* backgroundButton_ = nullptr;
    QPushButton* dropCardButton_ = nullptr;
    QPushButton* dropBackgroundButton_ = nullptr;
    QLabel* aiCardNote_ = nullptr;
    std::vector<QPushButton*> toneChips_;
    std::vector<QPushButton*> templateChips_;
};

} // namespace birthdays
} // namespace zv
