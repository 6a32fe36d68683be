#pragma once

#include "core/ai/direct_ai_client.h"
#include "core/birthdays/birthday_card_face.h"

#include <QDate>
#include <QString>

#include <vector>

namespace zv::birthdays {

enum class BirthdayWishTone { formal, warm, playful };

QString wishToneLabel(BirthdayWishTone tone);
QString wishToneDescription(BirthdayWishTone tone);
// The system and user messages of a wish request in the tone.
std::vector<DirectAIMessage> birthdayWishPrompt(BirthdayWishTone tone);
// The answer trimmed, without the quotation marks around it; empty when nothing else was there.
QString cleanWish(const QString& answer);
// The wish the composer starts with: one for even days of the month, another for odd ones.
QString defaultWish(const QDate& today);

// What the outside illustration service is asked to paint behind the template's text.
QString birthdayBackgroundDescription(BirthdayCardTemplate cardTemplate);
// The request to the image model for a whole card in the template's decoration, with exactly these texts on it:
// the title, `name` as given, the trimmed wish and, when it is not blank, the trimmed signature.
QString aiCardPrompt(BirthdayCardTemplate cardTemplate, const QString& name, const QString& wish,
                     const QString& signature);

} // namespace zv::birthdays
