#include "platform/matrix/e2ee/sas_texts.h"

#include "platform/crypto/base64.h"
#include "platform/crypto/sha256.h"
#include "platform/json/canonical_json.h"
#include "platform/matrix/e2ee/olm_support.h"

#include <algorithm>
#include <cstdint>

namespace matrix::e2ee {

namespace {

// The shared table every client shows; the order is part of the protocol.
constexpr std::array<SasEmoji, 64> kEmojiTable = {{
    {"🐶", "Dog"}, // 0 U+1F436
    {"🐱", "Cat"}, // 1 U+1F431
    {"🦁", "Lion"}, // 2 U+1F981
    {"🐎", "Horse"}, // 3 U+1F40E
    {"🦄", "Unicorn"}, // 4 U+1F984
    {"🐷", "Pig"}, // 5 U+1F437
    {"🐘", "Elephant"}, // 6 U+1F418
    {"🐰", "Rabbit"}, // 7 U+1F430
    {"🐼", "Panda"}, // 8 U+1F43C
    {"🐓", "Rooster"}, // 9 U+1F413
    {"🐧", "Penguin"}, // 10 U+1F427
    {"🐢", "Turtle"}, // 11 U+1F422
    {"🐟", "Fish"}, // 12 U+1F41F
    {"🐙", "Octopus"}, // 13 U+1F419
    {"🦋", "Butterfly"}, // 14 U+1F98B
    {"🌷", "Flower"}, // 15 U+1F337
    {"🌳", "Tree"}, // 16 U+1F333
    {"🌵", "Cactus"}, // 17 U+1F335
    {"🍄", "Mushroom"}, // 18 U+1F344
    {"🌏", "Globe"}, // 19 U+1F30F
    {"🌙", "Moon"}, // 20 U+1F319
    {"☁️", "Cloud"}, // 21 U+2601U+FE0F
    {"🔥", "Fire"}, // 22 U+1F525
    {"🍌", "Banana"}, // 23 U+1F34C
    {"🍎", "Apple"}, // 24 U+1F34E
    {"🍓", "Strawberry"}, // 25 U+1F353
    {"🌽", "Corn"}, // 26 U+1F33D
    {"🍕", "Pizza"}, // 27 U+1F355
    {"🎂", "Cake"}, // 28 U+1F382
    {"❤️", "Heart"}, // 29 U+2764U+FE0F
    {"😀", "Smiley"}, // 30 U+1F600
    {"🤖", "Robot"}, // 31 U+1F916
    {"🎩", "Hat"}, // 32 U+1F3A9
    {"👓", "Glasses"}, // 33 U+1F453
    {"🔧", "Spanner"}, // 34 U+1F527
    {"🎅", "Santa"}, // 35 U+1F385
    {"👍", "Thumbs Up"}, // 36 U+1F44D
    {"☂️", "Umbrella"}, // 37 U+2602U+FE0F
    {"⌛", "Hourglass"}, // 38 U+231B
    {"⏰", "Clock"}, // 39 U+23F0
    {"🎁", "Gift"}, // 40 U+1F381
    {"💡", "Light Bulb"}, // 41 U+1F4A1
    {"📕", "Book"}, // 42 U+1F4D5
    {"✏️", "Pencil"}, // 43 U+270FU+FE0F
    {"📎", "Paperclip"}, // 44 U+1F4CE
    {"✂️", "Scissors"}, // 45 U+2702U+FE0F
    {"🔒", "Lock"}, // 46 U+1F512
    {"🔑", "Key"}, // 47 U+1F511
    {"🔨", "Hammer"}, // 48 U+1F528
    {"☎️", "Telephone"}, // 49 U+260EU+FE0F
    {"🏁", "Flag"}, // 50 U+1F3C1
    {"🚂", "Train"}, // 51 U+1F682
    {"🚲", "Bicycle"}, // 52 U+1F6B2
    {"✈️", "Aeroplane"}, // 53 U+2708U+FE0F
    {"🚀", "Rocket"}, // 54 U+1F680
    {"🏆", "Trophy"}, // 55 U+1F3C6
    {"⚽", "Ball"}, // 56 U+26BD
    {"🎸", "Guitar"}, // 57 U+1F3B8
    {"🎺", "Trumpet"}, // 58 U+1F3BA
    {"🔔", "Bell"}, // 59 U+1F514
    {"⚓", "Anchor"}, // 60 U+2693
    {"🎧", "Headphones"}, // 61 U+1F3A7
    {"📁", "Folder"}, // 62 U+1F4C1
    {"📌", "Pin"}, // 63 U+1F4CC
}};

std::uint8_t byteAt(QByteArrayView bytes, qsizetype index)
{
    return static_cast<std::uint8_t>(bytes[index]);
}

} // namespace

const std::array<SasEmoji, 64>& sasEmojiTable()
{
    return kEmojiTable;
}

std::array<SasEmoji, 7> sasEmojis(QByteArrayView sasBytes)
{
    if (sasBytes.size() < kSasEmojiBytes)
        detail::throwInvalid("sasEmojis", "fewer than 6 SAS bytes");
    std::uint64_t bits = 0;
    for (qsizetype i = 0; i < kSasEmojiBytes; ++i)
        bits = (bits << 8) | byteAt(sasBytes, i);
    std::array<SasEmoji, 7> emojis;
    for (int group = 0; group < 7; ++group) // 48 bits: the first group starts at bit 47
        emojis[group] = kEmojiTable[(bits >> (42 - 6 * group)) & 0x3F];
    return emojis;
}

std::array<int, 3> sasDecimals(QByteArrayView sasBytes)
{
    if (sasBytes.size() < kSasDecimalBytes)
        detail::throwInvalid("sasDecimals", "fewer than 5 SAS bytes");
    const int b0 = byteAt(sasBytes, 0), b1 = byteAt(sasBytes, 1), b2 = byteAt(sasBytes, 2),
              b3 = byteAt(sasBytes, 3), b4 = byteAt(sasBytes, 4);
    return {((b0 << 5) | (b1 >> 3)) + 1000, (((b1 & 0x7) << 10) | (b2 << 2) | (b3 >> 6)) + 1000,
            (((b3 & 0x3F) << 7) | (b4 >> 1)) + 1000};
}

QByteArray sasBytesInfo(const SasParty& starter, const SasParty& accepter, const QString& transactionId)
{
    QByteArray info("MATRIX_KEY_VERIFICATION_SAS|");
    for (const SasParty* party : {&starter, &accepter}) {
        info += party->userId.toUtf8() + '|';
        info += party->deviceId.toUtf8() + '|';
        info += party->publicKey.toUtf8() + '|';
    }
    info += transactionId.toUtf8();
    return info;
}

QByteArray sasMacInfo(const QString& senderUserId, const QString& senderDeviceId, const QString& receiverUserId,
                      const QString& receiverDeviceId, const QString& transactionId, const QString& keyId)
{
    return QByteArray("MATRIX_KEY_VERIFICATION_MAC") + senderUserId.toUtf8() + senderDeviceId.toUtf8()
           + receiverUserId.toUtf8() + receiverDeviceId.toUtf8() + transactionId.toUtf8() + keyId.toUtf8();
}

QByteArray sasKeyIdList(const QStringList& keyIds)
{
    // Sorted by UTF-8 bytes, the order the other side reproduces from the names in its "mac" map.
    QList<QByteArray> encoded;
    encoded.reserve(keyIds.size());
    for (const QString& keyId : keyIds)
        encoded.append(keyId.toUtf8());
    std::sort(encoded.begin(), encoded.end());
    return encoded.join(',');
}

QString sasCommitment(const QString& publicKey, const nlohmann::json& startContent)
{
    std::string canonical;
    try {
        canonical = zv::platform::json::canonicalJson(startContent);
    } catch (const zv::platform::json::CanonicalJsonError&) {
        detail::throwInvalid("sasCommitment", "the start content has no canonical JSON form");
    }
    QByteArray input = publicKey.toUtf8();
    input.append(canonical.data(), qsizetype(canonical.size()));
    return QString::fromLatin1(zv::platform::crypto::encodeUnpaddedBase64(zv::platform::crypto::sha256(input)));
}

} // namespace matrix::e2ee
