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

Usage: generate_sync_fixture.py OUTPUT [--rooms N] [--events N] [--encrypted]
The file is several megabytes; it is written into the build tree, never committed.
"""

import argparse
import json
import os
import sys

SERVER = ":bench.example.org"
OWNER = "@owner" + SERVER
BASE_TS = 1700000000000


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


def joined_room(r, events_per_room, encrypted=False):
    guest = f"@guest{r % 97}{SERVER}"
    # Encrypted rooms end at different times; the plain recording keeps the times it always had.
    room_ts = BASE_TS + (r * 86_400_000 // 1000 if encrypted else 0)
    state = [
        state_event(r, "m.room.create", "", {"room_version": "10", "creator": OWNER}),
        state_event(r, "m.room.name", "", {"name": f"Room number {r}"}),
        state_event(r, "m.room.topic", "", {"topic": f"What room {r} is about"}),
        state_event(r, "m.room.join_rules", "", {"join_rule": "invite"}),
        state_event(r, "m.room.history_visibility", "", {"history_visibility": "shared"}),
        state_event(r, "m.room.power_levels", "",
                    {"users": {OWNER: 100}, "users_default": 0, "events": {"m.room.name": 50}}),
        state_event(r, "m.room.member", OWNER, {"membership": "join", "displayname": "Owner"}, OWNER),
        state_event(r, "m.room.member", guest, {"membership": "join", "displayname": "Guest"}, guest),
    ]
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
    return {
        "summary": {"m.heroes": [guest], "m.joined_member_count": 2, "m.invited_member_count": 0},
        "state": {"events": state},
        "timeline": {"events": timeline, "limited": True, "prev_batch": f"t{r}"},
        "ephemeral": {"events": ephemeral},
        "account_data": {"events": [{"type": "m.tag", "content": {"tags": {"m.favourite": {"order": 0.5}}}}]},
        "unread_notifications": {"notification_count": r % 4, "highlight_count": 0},
    }


def initial_sync(rooms, events_per_room, encrypted=False):
    direct = {}
    for r in range(0, rooms, 10):
        direct.setdefault(f"@guest{r % 97}{SERVER}", []).append(f"!room{r}{SERVER}")
    return {
        "next_batch": "s1_initial",
        "rooms": {"join": {f"!room{r}{SERVER}": joined_room(r, events_per_room, encrypted) for r in range(rooms)}},
        "account_data": {"events": [
            {"type": "m.direct", "content": direct},
            {"type": "m.push_rules", "content": {"global": {"override": []}}},
        ]},
        "presence": {"events": []},
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--rooms", type=int, default=1000)
    parser.add_argument("--events", type=int, default=20)
    parser.add_argument("--encrypted", action="store_true", help="encrypted rooms, events marked for Megolm")
    args = parser.parse_args()
    if args.rooms < 1 or args.events < 1:
        parser.error("--rooms and --events must be positive")

    # Written beside the target, then renamed: a build interrupted midway never leaves half a fixture.
    partial = args.output + ".partial"
    with open(partial, "w", encoding="utf-8") as out:
        json.dump(initial_sync(args.rooms, args.events, args.encrypted), out, ensure_ascii=False,
                  separators=(",", ":"))
    os.replace(partial, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
