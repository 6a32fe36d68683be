#pragma once

#include "core/ai/direct_ai_client.h"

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

} // namespace zv::birthdays
