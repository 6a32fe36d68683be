#pragma once

#include "core/ai/direct_ai_client.h"
#include "core/ai/smart_reply_notifier.h"
#include "core/matrix/rooms/timeline_message.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zv::roomai {

// The target languages of the translation picker, in the order shown; the chosen name goes into the prompt.
struct TranslationLanguage
{
    QString code;
    QString name;
};
const std::vector<TranslationLanguage>& translationLanguages();

// The conversation the tools read: of the room's loaded messages (newest first), those with a body that are
// not redacted, whatever their kind.
std::vector<const TimelineMessage*> countedMessages(const std::vector<TimelineMessage>& newestFirst);

// "<sender name>: <body>" of the newest `count` counted messages, oldest first, one per line.
struct Transcript
{
    QString text;
    int lines = 0;
};
Transcript transcript(const std::vector<TimelineMessage>& newestFirst, int count);

// The prompts of the tools, each sent as the one user message of its request.
QString summaryPrompt(const QString& transcript);
QString rewritePrompt(const QString& text);
QString composerTranslationPrompt(const QString& languageName, const QString& text);
QString suggestionsPrompt(const QString& transcript);
QString explanationPrompt(const QString& body);
QString messageTranslationPrompt(const QString& languageName, const QString& body);
std::vector<DirectAIMessage> request(const QString& prompt);

// The reply suggestions in an answer: one per line, a leading number mark ("1.", "2)", "3-") and every double
// quote removed, trimmed, empty lines dropped, at most four.
QStringList parseSuggestions(const QString& answer);

// The turns the light bulb hands to the room's suggestions: the newest five text messages with a non-blank
// body, oldest first, "user" for the user's own and "assistant" for everybody else's, bodies untrimmed.
std::vector<AiMessage> smartReplyTurns(const std::vector<TimelineMessage>& newestFirst);

// The tools may run: the configuration is set up, or it names a custom endpoint (which passes whatever it
// holds).
bool toolsMayRun(const AIConfig& config);

// What the speech snack bar says for a reading that started.
QString speakingText(bool vietnameseVoice, const QString& text);

} // namespace zv::roomai
