#!/usr/bin/env python3
"""Writes the initial /sync answer that matrix_sync_bench replays: a large account as a homeserver with lazy-loaded
members answers it. Each joined room carries its important state, the members of its timeline's senders, a
limited timeline of messages (some replies with markup, some reactions), a receipt, a favourite tag and unread
counts; the account carries m.direct and push rules.

With --encrypted the rooms are encrypted ones: each carries m.room.encryption, the rooms' timelines end at times
spread over a day (so that some rooms are more recent than others), and every timeline event is marked for
encryption ("encrypt": true beside its clear type and content). The clear form is what the senders' Megolm
sessions encrypt: matrix_sync_bench makes the m.room.encrypted events (ciphertext, session and the relation in the
clear) when it loads the recording, with one outbound session per sender and room, since Megolm needs the
sessions' keys on both sides.

With --mixed-events N the account also holds one busy group room, MIXED_ROOM, whose timeline carries N events of
every kind a timeline pass folds: text from several senders, edits, replies, threads (roots with the server's
summary), reactions (the owner's among them), polls with votes and closes, joins, display-name changes and leaves
(some without their previous content), redactions with their redacted targets, call signalling, and encrypted
events whose session nobody has, so they stay undecryptable. Its senders are guests of the other rooms too. With
--mixed-events, --rooms may be 0.

With --room-list the account looks like a busy user's room list instead of a thousand alike rooms: the rooms'
last messages are spread over a month in an order unlike their numbers; one room in five is a direct room
without a name (its title comes from its peer); one in fifty is an invitation (invite state only, no timeline);
one in forty is a favourite with its own order; one in nine is muted by an override push rule; one in six has
notifications (some above 99), one in thirty highlights and one in twenty-five is marked unread. Without the flag
the recording is the one the other benchmarks always had.

With --members N (with --room-list) the group rooms also hold N colleagues between them: each group carries the
same number of members, taken in turn from @member0 to @member<N-1> with Vietnamese names, so the account's
directory holds every one of them (and the direct rooms' peers) once.

Usage: generate_sync_fixture.py OUTPUT [--rooms N] [--events N] [--encrypted] [--mixed-events N] [--room-list]
                                [--members N]
The file is several megabytes; it is written into the build tree, never committed.
"""

import argparse
import json
import os
import sys

SERVER = ":bench.example.org"
OWNER = "@owner" + SERVER
BASE_TS = 1700000000000
MIXED_ROOM = "!mixed" + SERVER


def state_event(room, event_type, key, content, sender=OWNER):
    return {
        "event_id": f"${event_type}_{key}_{room}",
        "type": event_type,
        "state_key": key,
        "sender": sender,
        "origin_server_ts": BASE_TS,
        "unsigned": {"age": 99999},
        "content": content,
    }


# The kinds of room of a --room-list account, by room number.
def is_direct(r):
    return r % 5 == 1


def is_invite(r):
    return r % 50 == 17


def is_favourite(r):
    return r % 40 == 3


def is_muted(r):
    return r % 9 == 4


def peer_of(r):
    return f"@peer{r}{SERVER}"


def room_list_ts(r, rooms):
    """When room r's last message was sent: spread over 30 days, in an order unrelated to the room numbers."""
    return BASE_TS + ((r * 7919) % max(rooms, 1)) * (30 * 86_400_000 // max(rooms, 1))


def invited_room(r):
    """An invitation to room r as the server offers it: stripped state only."""
    inviter = peer_of(r)
    stripped = [
        {"type": "m.room.create", "state_key": "", "sender": inviter, "content": {"room_version": "10"}},
        {"type": "m.room.join_rules", "state_key": "", "sender": inviter, "content": {"join_rule": "invite"}},
        {"type": "m.room.member", "state_key": inviter, "sender": inviter,
         "content": {"membership": "join", "displayname": f"Người mời {r}"}},
        {"type": "m.room.member", "state_key": OWNER, "sender": inviter,
         "content": {"membership": "invite", "displayname": "Owner"}},
    ]
    if r % 2:
        stripped.insert(1, {"type": "m.room.name", "state_key": "", "sender": inviter,
                            "content": {"name": f"Lời mời nhóm {r}"}})
    return {"invite_state": {"events": stripped}}


def joined_room(r, events_per_room, encrypted=False, room_list_rooms=0):
    room_list = room_list_rooms > 0
    direct = room_list and is_direct(r)
    guest = peer_of(r) if direct else f"@guest{r % 97}{SERVER}"
    # Encrypted rooms end at different times; the plain recording keeps the times it always had.
    room_ts = BASE_TS + (r * 86_400_000 // 1000 if encrypted else 0)
    if room_list:
        room_ts = room_list_ts(r, room_list_rooms) - events_per_room * 1000
    guest_name = f"Đồng nghiệp {r}" if direct else "Guest"
    state = [
        state_event(r, "m.room.create", "", {"room_version": "10", "creator": OWNER}),
        state_event(r, "m.room.name", "", {"name": f"Nhóm dự án {r}" if room_list else f"Room number {r}"}),
        state_event(r, "m.room.topic", "", {"topic": f"What room {r} is about"}),
        state_event(r, "m.room.join_rules", "", {"join_rule": "invite"}),
        state_event(r, "m.room.history_visibility", "", {"history_visibility": "shared"}),
        state_event(r, "m.room.power_levels", "",
                    {"users": {OWNER: 100}, "users_default": 0, "events": {"m.room.name": 50}}),
        state_event(r, "m.room.member", OWNER, {"membership": "join", "displayname": "Owner"}, OWNER),
        state_event(r, "m.room.member", guest, {"membership": "join", "displayname": guest_name}, guest),
    ]
    if direct:
        state = [event for event in state if event["type"] != "m.room.name"]
    if encrypted:
        state.append(state_event(r, "m.room.encryption", "", {"algorithm": "m.megolm.v1.aes-sha2"}))

    first_id = f"$event{r}_0_abcdefghijklmnopqrstuv"
    timeline = []
    for e in range(events_per_room):
        event = {
            "event_id": f"$event{r}_{e}_abcdefghijklmnopqrstuv",
            "type": "m.room.message",
            "sender": OWNER if e % 2 else guest,
            "origin_server_ts": room_ts + e * 1000,
            "unsigned": {"age": 1234},
            "content": {
                "msgtype": "m.text",
                "body": f"Message {e} of a benchmark room, long enough to look like a real chat line.",
            },
        }
        if e % 5 == 4:
            event["type"] = "m.reaction"
            event["content"] = {"m.relates_to": {"rel_type": "m.annotation", "event_id": first_id, "key": "👍"}}
        elif e % 7 == 6:
            event["content"]["format"] = "org.matrix.custom.html"
            event["content"]["formatted_body"] = "<b>Message</b> with <i>markup</i>"
            event["content"]["m.relates_to"] = {"m.in_reply_to": {"event_id": f"$event{r}_1_x"}}
        if encrypted:
            event["encrypt"] = True
        timeline.append(event)

    readers = {OWNER: {"ts": room_ts + 19000}, guest: {"ts": room_ts + 18000}}
    ephemeral = []
    if timeline:
        ephemeral.append({"type": "m.receipt", "content": {timeline[-1]["event_id"]: {"m.read": readers}}})
    if room_list:
        return room_list_joined_room(r, state, timeline, ephemeral, guest, room_list_rooms)
    return {
        "summary": {"m.heroes": [guest], "m.joined_member_count": 2, "m.invited_member_count": 0},
        "state": {"events": state},
        "timeline": {"events": timeline, "limited": True, "prev_batch": f"t{r}"},
        "ephemeral": {"events": ephemeral},
        "account_data": {"events": [{"type": "m.tag", "content": {"tags": {"m.favourite": {"order": 0.5}}}}]},
        "unread_notifications": {"notification_count": r % 4, "highlight_count": 0},
    }


FAMILY_NAMES = ["Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Huỳnh", "Phan", "Vũ", "Võ", "Đặng", "Bùi", "Đỗ"]
GIVEN_NAMES = ["An", "Bình", "Chi", "Dũng", "Đức", "Giang", "Hà", "Hải", "Hạnh", "Hùng", "Lan", "Linh", "Minh",
               "Nam", "Ngọc", "Phương", "Quân", "Thảo", "Trang", "Tuấn", "Việt", "Yến"]


def member_id(m):
    return f"@member{m}{SERVER}"


def member_name(m):
    return f"{FAMILY_NAMES[m % len(FAMILY_NAMES)]} {GIVEN_NAMES[(m // 7) % len(GIVEN_NAMES)]} {m}"


def add_group_members(room, r, group_index, per_group, members):
    """Gives group room r its share of the account's colleagues, as joined members."""
    added = []
    for j in range(per_group):
        m = (group_index * per_group + j) % members
        added.append(state_event(r, "m.room.member", member_id(m),
                                 {"membership": "join", "displayname": member_name(m)}, member_id(m)))
    room["state"]["events"].extend(added)
    room["summary"]["m.joined_member_count"] += len(added)


def room_list_joined_room(r, state, timeline, ephemeral, guest, rooms):
    """Room r of a --room-list account: favourites, unread counts and marks by room number."""
    account_data = []
    if is_favourite(r):
        order = (r // 40) / (rooms / 40 + 1)
        account_data.append({"type": "m.tag", "content": {"tags": {"m.favourite": {"order": order}}}})
    if r % 25 == 11:
        account_data.append({"type": "m.marked_unread", "content": {"unread": True}})
    notifications = (1 + (r * 13) % 150) if r % 6 == 0 else 0
    highlights = (1 + r % 4) if r % 30 == 0 else 0
    return {
        "summary": {"m.heroes": [guest], "m.joined_member_count": 2, "m.invited_member_count": 0},
        "state": {"events": state},
        "timeline": {"events": timeline, "limited": True, "prev_batch": f"t{r}"},
        "ephemeral": {"events": ephemeral},
        "account_data": {"events": account_data},
        "unread_notifications": {"notification_count": notifications, "highlight_count": highlights},
    }


# Senders of the mixed room: the owner and guests that the other rooms have as members too (without avatars, so a
# sender's identity may look for one in every other room); one of them has an avatar here.
MIXED_SENDERS = [OWNER] + [f"@guest{g}{SERVER}" for g in range(1, 6)]
MIXED_NAMES = {OWNER: "Owner", **{f"@guest{g}{SERVER}": f"Guest {g}" for g in range(1, 6)}}
MIXED_AVATARS = {f"@guest3{SERVER}": "mxc://bench.example.org/guest3avatar"}
SLOTS = 20  # events per cycle of the mixed timeline


def mixed_room(events):
    """One group room whose timeline holds `events` events, oldest first, in cycles of SLOTS kinds."""
    state = [
        state_event("mixed", "m.room.create", "", {"room_version": "10", "creator": OWNER}),
        state_event("mixed", "m.room.name", "", {"name": "Busy team room"}),
        state_event("mixed", "m.room.join_rules", "", {"join_rule": "invite"}),
        state_event("mixed", "m.room.history_visibility", "", {"history_visibility": "shared"}),
        state_event("mixed", "m.room.power_levels", "",
                    {"users": {OWNER: 100}, "users_default": 0, "redact": 50}),
    ]
    for user in MIXED_SENDERS:
        content = {"membership": "join", "displayname": MIXED_NAMES[user]}
        if user in MIXED_AVATARS:
            content["avatar_url"] = MIXED_AVATARS[user]
        state.append(state_event("mixed", "m.room.member", user, content, user))

    timeline = []
    ids = {}  # (cycle, slot) -> event id

    def add(cycle, slot, event_type, sender, content, **extra):
        event_id = f"$mixed{cycle}_{slot}_abcdefghijklmnopqrstuv"
        ids[(cycle, slot)] = event_id
        event = {
            "event_id": event_id,
            "type": event_type,
            "sender": sender,
            "origin_server_ts": BASE_TS + 86_400_000 + (cycle * SLOTS + slot) * 1000,
            "unsigned": {"age": 1234},
            "content": content,
        }
        event.update(extra)
        timeline.append(event)
        return event

    def sender_of(cycle, slot):
        return MIXED_SENDERS[(cycle * 7 + slot) % len(MIXED_SENDERS)]

    def text(cycle, slot, words):
        return (f"Message {cycle}.{slot}: " + " ".join(["lorem", "ipsum", "dolor", "sit", "amet"] * words)).strip()

    poll_id = None
    poll_event = None
    call_id = None
    for e in range(events):
        cycle, slot = divmod(e, SLOTS)
        who = sender_of(cycle, slot)
        if slot in (0, 3, 7, 12, 17):
            event = add(cycle, slot, "m.room.message", who,
                        {"msgtype": "m.text", "body": text(cycle, slot, 1 + (cycle + slot) % 6)})
            if slot == 0 and cycle % 4 == 0:
                # A thread root as the server bundles it: its summary counts replies, some of them not loaded.
                event["unsigned"]["m.relations"] = {"m.thread": {
                    "count": 3,
                    "latest_event": {"sender": MIXED_SENDERS[2], "type": "m.room.message",
                                     "origin_server_ts": event["origin_server_ts"] + 60_000,
                                     "content": {"msgtype": "m.text", "body": "Latest reply"}},
                    "current_user_participated": False}}
        elif slot == 1 and (cycle, 0) in ids:
            quoted = ids[(cycle, 0)]
            add(cycle, slot, "m.room.message", who, {
                "msgtype": "m.text",
                "body": f"> <{sender_of(cycle, 0)}> quoted line\n\nReply {cycle}",
                "format": "org.matrix.custom.html",
                "formatted_body": f"<mx-reply><blockquote>quoted</blockquote></mx-reply><b>Reply</b> {cycle}",
                "m.relates_to": {"m.in_reply_to": {"event_id": quoted}}})
        elif slot in (2, 6, 13) and (cycle, 0) in ids:
            target = ids[(cycle, 0)] if slot == 2 else ids.get((cycle, 3), ids[(cycle, 0)])
            reactor = OWNER if slot == 6 else who
            key = {2: "👍", 6: "❤️", 13: "😂"}[slot]
            add(cycle, slot, "m.reaction", reactor,
                {"m.relates_to": {"rel_type": "m.annotation", "event_id": target, "key": key}})
        elif slot == 4 and (cycle, 3) in ids:
            editor = sender_of(cycle, 3)
            add(cycle, slot, "m.room.message", editor, {
                "msgtype": "m.text", "body": f"* Edited message {cycle}",
                "m.new_content": {"msgtype": "m.text", "body": f"Edited message {cycle}"},
                "m.relates_to": {"rel_type": "m.replace", "event_id": ids[(cycle, 3)]}})
        elif slot in (5, 16):
            root = ids.get((cycle - cycle % 4, 0))
            if root is None:
                continue
            add(cycle, slot, "m.room.message", who, {
                "msgtype": "m.text", "body": f"Thread reply {cycle}.{slot}",
                "m.relates_to": {"rel_type": "m.thread", "event_id": root, "is_falling_back": True,
                                 "m.in_reply_to": {"event_id": root}}})
        elif slot in (8, 18):
            add(cycle, slot, "m.room.encrypted", who, {
                "algorithm": "m.megolm.v1.aes-sha2",
                "sender_key": "senderkeysenderkeysenderkeysenderkeysender",
                "device_id": "OTHERDEVICE",
                "session_id": f"unknownsession{cycle % 5}",
                "ciphertext": "AwgAEnB" + "x" * (120 + cycle % 40)})
        elif slot == 9:
            add(cycle, slot, "m.room.message", who, {
                "msgtype": "m.text", "body": f"**Bold** news {cycle} with a link https://example.org/{cycle}",
                "format": "org.matrix.custom.html",
                "formatted_body": f"<strong>Bold</strong> news {cycle} with a link "
                                  f"<a href=\"https://example.org/{cycle}\">https://example.org/{cycle}</a>"})
        elif slot in (10, 19):
            if slot == 10 and cycle % 5 == 0:
                poll_id = f"poll{cycle}"
                payload = {"type": "poll", "id": poll_id, "question": f"Lunch on day {cycle}?",
                           "options": [{"id": "a", "text": "Noodles"}, {"id": "b", "text": "Rice"},
                                       {"id": "c", "text": "Bread"}],
                           "maxSelections": 1}
                poll_event = add(cycle, slot, "m.room.message", OWNER, {
                    "msgtype": "m.text",
                    "body": "📊 [POLL_DATA]: " + json.dumps(payload, ensure_ascii=False, separators=(",", ":"))})["event_id"]
            elif poll_id and slot == 19 and cycle % 5 == 4 and cycle % 10 == 9:
                close = {"type": "poll_close", "poll_id": poll_id, "poll_event_id": poll_event,
                         "closed_by": OWNER, "closed_at": BASE_TS}
                add(cycle, slot, "m.room.message", OWNER, dict(close, msgtype="m.text", body="🔒 [POLL_CLOSE]: "
                    + json.dumps(close, separators=(",", ":"))))
            elif poll_id:
                vote = {"type": "poll_vote", "poll_id": poll_id, "poll_event_id": poll_event, "voter_id": who,
                        "voter_name": MIXED_NAMES[who], "selected_options": ["abc"[(cycle + slot) % 3]]}
                add(cycle, slot, "m.room.message", who, dict(vote, msgtype="m.text", body="🗳️ [POLL_VOTE]: "
                    + json.dumps(vote, ensure_ascii=False, separators=(",", ":"))))
        elif slot == 11:
            # A visitor joins, renames (half the renames without their previous content) and leaves.
            visitor = f"@visitor{cycle // 3}{SERVER}"
            step = cycle % 3
            names = [f"Visitor {cycle // 3}", f"Visitor {cycle // 3} (renamed)"]
            if step == 0:
                add(cycle, slot, "m.room.member", visitor, {"membership": "join", "displayname": names[0]},
                    state_key=visitor)
            elif step == 1:
                event = add(cycle, slot, "m.room.member", visitor, {"membership": "join", "displayname": names[1]},
                            state_key=visitor)
                if cycle % 2:
                    event["unsigned"]["prev_content"] = {"membership": "join", "displayname": names[0]}
            else:
                add(cycle, slot, "m.room.member", visitor, {"membership": "leave"}, state_key=visitor)
        elif slot == 14 and (cycle, 12) in ids:
            # The redaction of this cycle's message 12; the server serves the target in its redacted form.
            target_id = ids[(cycle, 12)]
            redaction = add(cycle, slot, "m.room.redaction", who, {"redacts": target_id}, redacts=target_id)
            target = next(event for event in reversed(timeline) if event["event_id"] == target_id)
            target["content"] = {}
            target["unsigned"]["redacted_because"] = {k: v for k, v in redaction.items() if k != "unsigned"}
        elif slot == 15:
            # One call over four cycles: invite, candidates, answer (every third call unanswered), hang-up.
            call = cycle // 4
            phase = cycle % 4
            caller = MIXED_SENDERS[1 + call % 5]
            if phase == 0:
                call_id = f"call{call}"
                add(cycle, slot, "m.call.invite", caller, {
                    "call_id": call_id, "party_id": "CALLER", "version": "1", "lifetime": 60000,
                    "offer": {"type": "offer", "sdp": "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\n"}})
            elif call_id is None:
                continue
            elif phase == 1 or (phase == 2 and call % 3 == 2):
                add(cycle, slot, "m.call.candidates", caller, {
                    "call_id": call_id, "party_id": "CALLER", "version": "1",
                    "candidates": [{"candidate": "candidate:1 1 UDP 1 127.0.0.1 9 typ host", "sdpMid": "0",
                                    "sdpMLineIndex": 0}]})
            elif phase == 2:
                add(cycle, slot, "m.call.answer", OWNER, {
                    "call_id": call_id, "party_id": "OWNER", "version": "1",
                    "answer": {"type": "answer", "sdp": "v=0\r\n"}})
            else:
                reason = "invite_timeout" if call % 3 == 2 else "user_hangup"
                add(cycle, slot, "m.call.hangup", caller,
                    {"call_id": call_id, "party_id": "CALLER", "version": "1", "reason": reason})

    return {
        "summary": {"m.heroes": MIXED_SENDERS[1:4], "m.joined_member_count": len(MIXED_SENDERS),
                    "m.invited_member_count": 0},
        "state": {"events": state},
        "timeline": {"events": timeline, "limited": True, "prev_batch": "tmixed"},
        "ephemeral": {"events": []},
        "account_data": {"events": []},
        "unread_notifications": {"notification_count": 3, "highlight_count": 1},
    }


def initial_sync(rooms, events_per_room, encrypted=False, mixed_events=0, room_list=False, members=0):
    if room_list:
        return room_list_sync(rooms, events_per_room, encrypted, mixed_events, members)
    direct = {}
    for r in range(0, rooms, 10):
        direct.setdefault(f"@guest{r % 97}{SERVER}", []).append(f"!room{r}{SERVER}")
    join = {f"!room{r}{SERVER}": joined_room(r, events_per_room, encrypted) for r in range(rooms)}
    if mixed_events:
        join[MIXED_ROOM] = mixed_room(mixed_events)
    return {
        "next_batch": "s1_initial",
        "rooms": {"join": join},
        "account_data": {"events": [
            {"type": "m.direct", "content": direct},
            {"type": "m.push_rules", "content": {"global": {"override": []}}},
        ]},
        "presence": {"events": []},
    }


def room_list_sync(rooms, events_per_room, encrypted, mixed_events, members=0):
    """The --room-list account: direct rooms, invitations, favourites, muted and unread rooms."""
    join = {}
    invite = {}
    direct = {}
    muted = []
    groups = [r for r in range(rooms) if not is_invite(r) and not is_direct(r)]
    per_group = -(-members // len(groups)) if members and groups else 0
    group_index = {r: i for i, r in enumerate(groups)}
    for r in range(rooms):
        room_id = f"!room{r}{SERVER}"
        if is_invite(r):
            invite[room_id] = invited_room(r)
            continue
        join[room_id] = joined_room(r, events_per_room, encrypted, rooms)
        if per_group and r in group_index:
            add_group_members(join[room_id], r, group_index[r], per_group, members)
        if is_direct(r):
            direct.setdefault(peer_of(r), []).append(room_id)
        if is_muted(r):
            muted.append({"rule_id": room_id, "default": False, "enabled": True, "actions": [],
                          "conditions": [{"kind": "event_match", "key": "room_id", "pattern": room_id}]})
    if mixed_events:
        join[MIXED_ROOM] = mixed_room(mixed_events)
    return {
        "next_batch": "s1_initial",
        "rooms": {"join": join, "invite": invite},
        "account_data": {"events": [
            {"type": "m.direct", "content": direct},
            {"type": "m.push_rules", "content": {"global": {"override": muted}}},
        ]},
        "presence": {"events": []},
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--rooms", type=int, default=1000)
    parser.add_argument("--events", type=int, default=20)
    parser.add_argument("--encrypted", action="store_true", help="encrypted rooms, events marked for Megolm")
    parser.add_argument("--mixed-events", type=int, default=0, metavar="N",
                        help="add one group room of N mixed events (%s)" % MIXED_ROOM)
    parser.add_argument("--room-list", action="store_true",
                        help="direct rooms, invitations, favourites, muted and unread rooms, spread in time")
    parser.add_argument("--members", type=int, default=0, metavar="N",
                        help="with --room-list: N colleagues shared out among the group rooms")
    args = parser.parse_args()
    if args.mixed_events < 0:
        parser.error("--mixed-events must not be negative")
    if args.rooms < (0 if args.mixed_events else 1) or args.events < 1:
        parser.error("--rooms and --events must be positive")
    if args.members < 0 or (args.members and not args.room_list):
        parser.error("--members needs --room-list and must not be negative")

    # Written beside the target, then renamed: a build interrupted midway never leaves half a fixture.
    partial = args.output + ".partial"
    with open(partial, "w", encoding="utf-8") as out:
        json.dump(initial_sync(args.rooms, args.events, args.encrypted, args.mixed_events, args.room_list,
                               args.members), out,
                  ensure_ascii=False, separators=(",", ":"))
    os.replace(partial, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
