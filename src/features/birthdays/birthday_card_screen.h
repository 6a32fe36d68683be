#pragma once

#include "core/birthdays/birthday_card_face.h"
#include "core/birthdays/birthday_wish.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <functional>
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
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {360, 360}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BirthdayCardContent content_;
};

// The composer of a birthday card for one colleague: the wish (typed, or written by the language model in a tone),
// a template, the signature; sending finds or creates the direct chat and sends the card as a picture with the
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

    BirthdayCardScreen(Dependencies dependencies, QString userId, QString fallbackName, QWidget* parent = nullptr);

    const QString& displayName() const { return name_; }
    QString wish() const;
    QString signature() const;
    BirthdayCardTemplate cardTemplate() const { return template_; }
    BirthdayWishTone tone() const { return tone_; }
    bool busy() const { return writing_ || sending_; }
    QString fallbackNote() const;
    BirthdayCardView* cardView() const { return card_; }
    // The card as the 1080-pixel PNG that is sent.
    QByteArray renderPng() const;

    QCoro::Task<void> writeWish();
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

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    Dependencies dependencies_;
    QString userId_;
    QString name_;
    BirthdayCardTemplate template_ = BirthdayCardTemplate::balloons;
    BirthdayWishTone tone_ = BirthdayWishTone::warm;
    bool writing_ = false;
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
    std::vector<QPushButton*> toneChips_;
    std::vector<QPushButton*> templateChips_;
};

} // namespace birthdays
} // namespace zv
