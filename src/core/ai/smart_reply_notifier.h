#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

// One turn of a conversation handed to the AI: "user" for the signed-in user's own messages, "assistant" for
// everybody else's.
struct AiMessage
{
    QString role;
    QString content;

    friend bool operator==(const AiMessage&, const AiMessage&) = default;
};

// The reply suggestions of one room: at most three texts, a loading flag and a text to show instead of them.
struct SmartReplyState
{
    QStringList suggestions;
    bool isLoading = false;
    std::optional<QString> error;

    friend bool operator==(const SmartReplyState&, const SmartReplyState&) = default;
};

// Holds one room's reply suggestions while a view of the room shows them; dropped with the view, so suggestions
// do not outlive leaving the room. Main thread only.
class SmartReplyNotifier : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kNoSuggestionText = "AI chưa đưa ra được gợi ý nào.";

    using QObject::QObject;

    const SmartReplyState& state() const { return state_; }

    // Asks for three short replies to the conversation (oldest turn first; the last five are used). Nothing
    // happens for an empty list or while a request runs. `encryptedContent`: the turns come from an encrypted
    // room and may go to the user's consented provider alone.
    virtual void generateSuggestions(std::vector<AiMessage> messages, bool encryptedContent) = 0;
    // Back to no suggestions, not loading, no error.
    void clear() { setState(SmartReplyState{}); }

    // A new holder for a room; until the AI services install their maker, one whose every request ends with
    // kNoSuggestionText.
    static std::unique_ptr<SmartReplyNotifier> create(const QString& roomId, QObject* parent = nullptr);
    using Maker = std::function<std::unique_ptr<SmartReplyNotifier>(const QString& roomId, QObject* parent)>;
    // Installs the maker create() uses; an empty one restores the stand-in.
    static void setMaker(Maker maker);

signals:
    void changed();

protected:
    void setState(SmartReplyState state);

private:
    SmartReplyState state_;
};

} // namespace zv
