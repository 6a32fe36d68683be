#pragma once

// Small pieces the post reading screens share: the top bar, centred state cards, the composer chips and the
// text of an error.
#include <QAbstractButton>
#include <QString>

#include <exception>
#include <functional>

class QLabel;

namespace zv {

// A flat pill with a glyph and a label; tinted and bordered in the primary colour while active.
class ComposerChip final : public QAbstractButton
{
    Q_OBJECT

public:
    ComposerChip(char16_t glyph, const QString& label, QWidget* parent = nullptr);
    void setGlyph(char16_t glyph);
    void setActive(bool active);
    bool isActive() const { return active_; }
    // The send button's look: filled in the primary colour when enabled, a spinner mark while busy.
    void setFilled(bool filled) { filled_ = filled; update(); }
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t glyph_;
    bool active_ = false;
    bool filled_ = false;
    bool busy_ = false;
};

namespace postscreens {

// Glyphs of the icon font the reading screens draw.
inline constexpr char16_t kSendGlyph = 0xe163;
inline constexpr char16_t kReplyGlyph = 0xe15e;
inline constexpr char16_t kAtGlyph = 0xe0e6;
inline constexpr char16_t kMoodGlyph = 0xea22;

// The top bar of a reading screen: a back button (when `back` is given), a title with an optional second line,
// and the actions at the right.
QWidget* topBar(QWidget* parent, const std::function<void()>& back, QLabel** title, QLabel** subtitle,
    const QList<QWidget*>& actions = {});

// A centred card of at most `maxWidth`: a glyph, a bold title, a line of text and an optional widget below.
QWidget* stateCard(QWidget* parent, char16_t glyph, const QString& title, const QString& line, int maxWidth,
    QWidget* below = nullptr);

// What a snack bar shows after its prefix: the social error's "SocialDeletionException(<code>): <message>", the
// Matrix service's "MatrixServiceError: <message>", else the error's own text.
QString errorText(const std::exception& error);

// Colours the screen's parts from its theme now and whenever the theme changes: the page background, cards,
// bars and texts (object names "postScreenTopBar", "postStateCard", "postComposer", "postSecondary", ...).
void styleScreen(QWidget* screen);

// A plain-text label (names and texts from other users are never read as rich text).
QLabel* plainLabel(const QString& text, int weight, double size, QWidget* parent);

// The composer's "replying to" strip: the reply mark, the target's name (into *label) and "Hủy trả lời", which
// calls cancel. It starts hidden.
QWidget* replyBanner(QWidget* parent, QLabel** label, const std::function<void()>& cancel);

} // namespace postscreens
} // namespace zv
