#pragma once

// Two accounts of the Matrix service talk in an encrypted room through the client their service runs: each
// step sends one kind of message from one side and waits until the other side's live timeline shows it
// decrypted. The exchange records every clear text it sent and every attachment's decrypted bytes, for the
// checks that none of it reached a file. New kinds of message are new steps.

#include "core/matrix/session/matrix_service.h"
#include "platform/crypto/base64.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/attachment_crypto.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/timeline.h"
#include "tests/support/plaintext_scan.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace zv::test {

class EncryptedExchange
{
public:
    // One side: its service and the timeline of the room it keeps open while the exchange runs.
    struct Side {
        MatrixService* service = nullptr;
        std::unique_ptr<matrix::Timeline> timeline;

        matrix::Client& client() const { return service->client(); }
    };

    EncryptedExchange(MatrixService& alice, MatrixService& bob)
    {
        alice_.service = &alice;
        bob_.service = &bob;
    }

    Side& alice() { return alice_; }
    Side& bob() { return bob_; }
    const QString& roomId() const { return roomId_; }
    // Every clear text sent, and each attachment's decrypted bytes with its name.
    const QStringList& texts() const { return texts_; }
    const std::vector<std::pair<QString, QByteArray>>& files() const { return files_; }
    // The ids of the events sent, by step name ("text", "reply", ...; a step done twice keeps the later id).
    QString idOf(const QString& step) const { return ids_.count(step) ? ids_.at(step) : QString(); }

    // What a scan of the files looks for: each text in every encoding, windows of each attachment's bytes.
    std::vector<Needle> needles() const
    {
        std::vector<Needle> all;
        for (const QString& text : texts_) {
            for (auto& needle : textNeedles(text))
                all.push_back(std::move(needle));
        }
        for (const auto& [name, bytes] : files_) {
            for (auto& needle : byteWindows(u"decrypted bytes of "_qs + name, bytes))
                all.push_back(std::move(needle));
        }
        return all;
    }

    // Alice creates an encrypted private room and invites Bob, who joins; both open its timeline.
    void createRoom()
    {
        using nlohmann::json;
        json body{{"name", "At rest"}, {"preset", "private_chat"}};
        body["invite"] = json::array({bob_.client().userId().toStdString()});
        body["initial_state"] = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
                                                  {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
        const json answer =
            runTask(alice_.client().request("POST", matrix::Api::clientPath({u"createRoom"_qs}), {}, body));
        roomId_ = platform::json::readString(answer, "room_id");
        ASSERT_FALSE(roomId_.isEmpty());
        ASSERT_TRUE(runTask(alice_.client().waitForRoomJoined(roomId_, std::chrono::seconds(20)),
                            std::chrono::seconds(30)));
        ASSERT_TRUE(waitUntil([&] { return bob_.client().room(roomId_) != nullptr; }, std::chrono::seconds(30)));
        runTask(bob_.client().joinRoom(roomId_));
        for (Side* side : {&alice_, &bob_}) {
            ASSERT_TRUE(waitUntil([&] {
                const auto room = side->client().room(roomId_);
                return room && room->isEncrypted() && room->joinedMemberCount().value_or(0) == 2;
            }, std::chrono::seconds(30)));
            side->timeline = runTask(side->client().openTimeline(roomId_));
        }
    }

    // A text message from `from`, recorded as step `step`.
    QString sendText(Side& from, const QString& text, const QString& step = u"text"_qs)
    {
        texts_.append(text);
        return record(step, from, runTask(from.client().sender().sendEvent(roomId_, u"m.room.message"_qs,
                                                                                  matrix::content::plain(text))));
    }

    // A reply of `from` to the event of step `to`.
    QString sendReply(Side& from, const QString& to, const QString& text)
    {
        texts_.append(text);
        const matrix::Event target = shown(from, idOf(to));
        return record(u"reply"_qs, from, runTask(from.client().sender().sendReply(roomId_, matrix::content::plain(text),
                                                                                   target)));
    }

    // An edit of `from`'s own event of step `of`.
    QString sendEdit(Side& from, const QString& of, const QString& text)
    {
        texts_.append(text);
        const matrix::Event original = shown(from, idOf(of));
        return record(u"edit"_qs, from, runTask(from.client().sender().sendEdit(roomId_, original,
                                                                                 matrix::content::plain(text))));
    }

    // A reply in the thread whose root is the event of step `root`.
    QString sendThreadReply(Side& from, const QString& root, const QString& text)
    {
        texts_.append(text);
        auto sending = from.client().sender().sendThreadReply(roomId_, idOf(root), matrix::content::plain(text));
        return record(u"thread"_qs, from, runTask(std::move(sending)));
    }

    // A reaction with `key` to the event of step `to`.
    QString sendReaction(Side& from, const QString& to, const QString& key)
    {
        return record(u"reaction"_qs, from, runTask(from.client().sender().sendReaction(roomId_, idOf(to), key)));
    }

    // A picture of noise, encrypted, uploaded and sent as m.image; the other side downloads and decrypts it and
    // must get the same bytes.
    QString sendImage(Side& from, const QString& fileName)
    {
        QImage image(48, 48, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, QRandomGenerator::global()->generate());
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        files_.emplace_back(fileName, png);

        auto encrypted = matrix::e2ee::encryptAttachment(png);
        const auto mxc = runTask(matrix::uploadMedia(from.client().api(), encrypted.ciphertext,
                                                     "application/octet-stream", fileName));
        const nlohmann::json file = matrix::e2ee::encryptedFileJson(encrypted.key, mxc.toString());
        // The attachment's key is as secret as its bytes.
        texts_.append(platform::json::readString(file["key"], "k"));
        matrix::content::MediaMessage message;
        message.msgtype = u"m.image"_qs;
        message.fileName = fileName;
        message.source.encryptedFile = nlohmann::ordered_json::parse(file.dump());
        message.info.mimetype = u"image/png"_qs;
        message.info.size = png.size();
        message.info.width = image.width();
        message.info.height = image.height();
        const QString eventId = record(u"image"_qs, from, runTask(from.client().sender().sendEvent(
            roomId_, u"m.room.message"_qs, matrix::content::media(message))));

        Side& to = &from == &alice_ ? bob_ : alice_;
        const matrix::Event received = shown(to, eventId);
        const auto attachment = matrix::e2ee::parseEncryptedFile(received.content().value("file", nlohmann::json()));
        const auto source = matrix::MxcUri::parse(attachment.url);
        EXPECT_TRUE(source);
        if (source) {
            const auto downloaded = runTask(matrix::downloadMedia(to.client().api(), *source));
            EXPECT_EQ(matrix::e2ee::decryptAttachment(downloaded.data, attachment.key), png);
        }
        return eventId;
    }

    // The event as `side`'s live timeline shows it (decrypted); a null event when it does not.
    static matrix::Event shown(const Side& side, const QString& eventId)
    {
        const auto index = side.timeline->indexOf(eventId);
        return index ? side.timeline->events()[std::size_t(*index)] : matrix::Event();
    }

private:
    // Waits until both sides' timelines show the event decrypted and synced.
    QString record(const QString& step, Side& from, const QString& eventId)
    {
        EXPECT_FALSE(eventId.isEmpty()) << step.toStdString();
        ids_[step] = eventId;
        for (Side* side : {&alice_, &bob_}) {
            EXPECT_TRUE(waitUntil([&] {
                const matrix::Event event = shown(*side, eventId);
                return !event.isNull() && event.status() == matrix::Event::Status::Synced
                    && !matrix::isUndecrypted(event);
            }, std::chrono::seconds(30)))
                << step.toStdString() << " from " << from.client().userId().toStdString() << " at "
                << side->client().userId().toStdString();
        }
        return eventId;
    }

    Side alice_;
    Side bob_;
    QString roomId_;
    QStringList texts_;
    std::vector<std::pair<QString, QByteArray>> files_;
    std::map<QString, QString> ids_;
};

} // namespace zv::test
