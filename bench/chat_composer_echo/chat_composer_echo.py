#!/usr/bin/env python3
"""Enter to the painted local echo on a real homeserver: chat_composer_bench's enter_to_echo_painted figure with
the application's Matrix service, room service, message list and composer over the busy room of the conversation
benchmark, replayed onto a homeserver of the benchmark's own.

What it does, in order:
  1. Starts a private homeserver (scripts/homeserver, port 18245 unless --port says otherwise). The first time it
     registers the room's owner and five guests and replays the busy room of chat_timeline_bench
     (generate_sync_fixture.py --mixed-events 10000) onto it through the client-server API, event by event as
     its senders: texts, replies, edits, reactions, thread replies, formatted texts, polls with votes, call
     signalling, undecryptable events and redactions. The visitors' joins, renames and leaves are left out (they
     would need an account each). The state is kept (under $ZV_STATE/bench-composer) so later runs skip this.
  2. Re-runs itself inside dbus-run-session with an unlocked keyring (scripts/lib/test-keyring): the Matrix
     service keeps the session's secrets in the Secret Service.
  3. Each run: build-release/bench/chat_composer_bench signs in as the owner with an empty HOME, opens the room,
     pages its whole history into the list, then types and sends 50 messages with Enter and prints its figures,
     the keystroke figures over the recorded room among them.

Run it through bench/chat_composer_echo/run, which builds the program first.
"""

import argparse
import copy
import http.client
import json
import os
import secrets
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bench", "startup"))
sys.path.insert(0, os.path.join(ROOT, "bench"))

import generate_sync_fixture as fixture  # noqa: E402  (the busy room of the conversation benchmarks)
import startup_bench  # noqa: E402  (the homeserver and the private profile are the start-up benchmark's)
from startup_bench import Homeserver, Profile, die, log, rerun_on_private_bus, running_port  # noqa: E402

startup_bench.LOG_PREFIX = "chat-composer-echo"
BUS_MARKER = "ZV_COMPOSER_ECHO_PRIVATE_BUS"
KEYRING = os.path.join(ROOT, "scripts", "lib", "test-keyring")
OWNER = "composer-owner"
GUESTS = [f"composer-guest{g}" for g in range(1, 6)]


def default_state_dir():
    return os.path.join(os.path.dirname(startup_bench.default_state_dir()), "bench-composer")


class Connection:
    """One kept-alive connection to the homeserver: the replay sends thousands of requests one after another."""

    def __init__(self, server):
        self.host = urllib.parse.urlparse(server.base_url).netloc
        self.http = http.client.HTTPConnection(self.host, timeout=120)

    def request(self, method, path, body=None, token=None):
        headers = {"Content-Type": "application/json"}
        if token:
            headers["Authorization"] = f"Bearer {token}"
        data = None if body is None else json.dumps(body).encode()
        for attempt in range(3):
            try:
                self.http.request(method, path, body=data, headers=headers)
                answer = self.http.getresponse()
                return answer.status, json.loads(answer.read() or b"{}")
            except (http.client.HTTPException, OSError):
                self.http.close()
                self.http = http.client.HTTPConnection(self.host, timeout=120)
                if attempt == 2:
                    raise
        return 0, {}


def login(connection, user, password):
    status, answer = connection.request("POST", "/_matrix/client/v3/login", {
        "type": "m.login.password", "identifier": {"type": "m.id.user", "user": user}, "password": password,
        "initial_device_display_name": "composer benchmark replay"})
    if status != 200:
        die(f"cannot sign in as {user}: {status} {answer}")
    return answer["access_token"]


def rewrite_ids(value, ids):
    """The content with every recorded event id it names replaced by the id the homeserver gave that event."""
    if isinstance(value, dict):
        return {key: rewrite_ids(item, ids) for key, item in value.items()}
    if isinstance(value, list):
        return [rewrite_ids(item, ids) for item in value]
    if isinstance(value, str) and value in ids:
        return ids[value]
    return value


def prepare_account(server, events):
    """The owner's busy room: read from the cached state, or replayed once (some minutes)."""
    prepared = os.path.join(server.dir, "prepared.json")
    if os.path.exists(prepared):
        with open(prepared) as file:
            account = json.load(file)
        server.start()
        return account

    if os.path.isdir(server.dir):
        server.stop()
        subprocess.run(["rm", "-rf", server.dir], check=True)
    os.makedirs(server.dir)
    server.start()
    connection = Connection(server)
    passwords = {user: secrets.token_urlsafe(12) for user in [OWNER, *GUESTS]}
    tokens = {}
    for user, password in passwords.items():
        server.script("register", user, password, quiet=True)
        tokens[user] = login(connection, user, password)

    senders = {fixture.OWNER: OWNER, **{f"@guest{g}{fixture.SERVER}": GUESTS[g - 1] for g in range(1, 6)}}
    status, answer = connection.request("POST", "/_matrix/client/v3/createRoom", {
        "name": "Busy team room", "preset": "private_chat",
        "invite": [f"@{guest}:localhost" for guest in GUESTS],
        "power_level_content_override": {"redact": 50}}, token=tokens[OWNER])
    if status != 200:
        die(f"createRoom: {status} {answer}")
    room = answer["room_id"]
    quoted_room = urllib.parse.quote(room, safe="")
    for guest in GUESTS:
        status, answer = connection.request("POST", f"/_matrix/client/v3/rooms/{quoted_room}/join", {},
                                            token=tokens[guest])
        if status != 200:
            die(f"join: {status} {answer}")

    recorded = fixture.mixed_room(events)["timeline"]["events"]
    log(f"replaying {len(recorded)} recorded events into {room} (once; the state is kept in {server.dir})")
    ids = {}
    sent = 0
    started = time.monotonic()
    for index, event in enumerate(recorded):
        if event["type"] == "m.room.member":
            continue
        sender = senders[event["sender"]]
        txn = f"replay{index}"
        if event["type"] == "m.room.redaction":
            # The room's owner redacts: the guests' power does not reach others' messages.
            target = urllib.parse.quote(ids.get(event["redacts"], event["redacts"]), safe="")
            status, answer = connection.request(
                "PUT", f"/_matrix/client/v3/rooms/{quoted_room}/redact/{target}/{txn}", {}, token=tokens[OWNER])
        else:
            content = rewrite_ids(copy.deepcopy(event["content"]), ids)
            if not content and event["type"] == "m.room.message":
                # The recording serves a later redaction's target already redacted; it is sent whole first.
                content = {"msgtype": "m.text", "body": f"Message {index}, redacted a little later"}
            status, answer = connection.request(
                "PUT", f"/_matrix/client/v3/rooms/{quoted_room}/send/{urllib.parse.quote(event['type'])}/{txn}",
                content, token=tokens[sender])
        if status != 200:
            die(f"replaying event {index} ({event['type']}): {status} {answer}")
        ids[event["event_id"]] = answer["event_id"]
        sent += 1
        if sent % 1000 == 0:
            log(f"  {sent} events ({time.monotonic() - started:.0f} s)")
    for user, token in tokens.items():
        connection.request("POST", "/_matrix/client/v3/logout", {}, token=token)

    account = {"user": OWNER, "password": passwords[OWNER], "room": room, "events": sent}
    old = os.umask(0o077)
    try:
        with open(prepared, "w") as file:
            json.dump(account, file)
    finally:
        os.umask(old)
    return account


def one_run(binary, server, account, profile, figures, limit):
    env = dict(os.environ, HOME=profile.home, XDG_CONFIG_HOME=profile.config, XDG_DATA_HOME=profile.data,
               XDG_CACHE_HOME=profile.cache, XDG_STATE_HOME=profile.state, XDG_RUNTIME_DIR=profile.runtime,
               QT_QPA_PLATFORM="offscreen")
    done = subprocess.run([binary, "--homeserver", server.base_url, "--user", account["user"], "--room",
                           account["room"], *figures],
                          input=account["password"] + "\n", env=env, capture_output=True, text=True, timeout=limit)
    if done.returncode != 0:
        sys.stderr.write(done.stderr[-4000:])
        die(f"the run failed with exit status {done.returncode}")
    return done.stdout


def run_benchmark(args):
    binary = os.path.join(os.path.abspath(args.build_dir), "bench", "chat_composer_bench")
    if not os.access(binary, os.X_OK) and not args.prepare_only:
        die(f"no benchmark at {binary}: cmake --build {args.build_dir} --target chat_composer_bench")
    state_dir = os.path.join(args.state_dir, f"homeserver-{args.events}")
    server = Homeserver(state_dir, running_port(state_dir) or args.port)
    work = tempfile.mkdtemp(prefix="zv-composer-echo.")
    keyring_dir = os.path.join(work, "keyring")
    try:
        account = prepare_account(server, args.events)
        log(f"homeserver at {server.base_url}, @{account['user']}:localhost in a room of {account['events']} "
            f"replayed events")
        if args.prepare_only:
            return
        subprocess.run([KEYRING, "start", keyring_dir], check=True, stdout=subprocess.DEVNULL)
        load_before = os.getloadavg()
        for run in range(args.runs):
            output = one_run(binary, server, account, Profile(work, f"run{run}"), args.figures, args.limit)
            print(f"run {run + 1} (load average {load_before[0]:.2f}):")
            sys.stdout.write(output)
            sys.stdout.flush()
    finally:
        subprocess.run([KEYRING, "stop", keyring_dir], check=False, stdout=subprocess.DEVNULL)
        if not args.keep_homeserver:
            server.stop()
        subprocess.run(["rm", "-rf", work], check=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default=os.environ.get("ZV_BUILD_DIR", os.path.join(ROOT, "build-release")),
                        help="build tree whose bench/chat_composer_bench runs (default: $ZV_BUILD_DIR or build-release)")
    parser.add_argument("--events", type=int, default=10000, help="recorded events of the busy room to replay")
    parser.add_argument("--runs", type=int, default=1, help="runs of the program, each a fresh sign-in")
    parser.add_argument("--limit", type=float, default=900, help="seconds one run may take")
    parser.add_argument("--state-dir", default=default_state_dir(), help="where the prepared homeserver is kept")
    parser.add_argument("--port", type=int, default=18245, help="the homeserver's port")
    parser.add_argument("--prepare-only", action="store_true", help="prepare the homeserver's room and stop")
    parser.add_argument("--keep-homeserver", action="store_true", help="leave the homeserver running")
    parser.add_argument("figures", nargs="*", help="figures of chat_composer_bench to run (default: all)")
    args = parser.parse_args()
    if args.events < 20 or args.runs < 1:
        parser.error("at least 20 events and one run")
    if not args.prepare_only:
        rerun_on_private_bus(BUS_MARKER, __file__)
    run_benchmark(args)


if __name__ == "__main__":
    main()
