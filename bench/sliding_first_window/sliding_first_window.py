#!/usr/bin/env python3
"""First window benchmark: how soon after a fresh sign-in on an empty store the room list shows its first 50 rows
through simplified sliding sync, beside the classic initial sync of the same account.

What it does, in order:
  1. Starts a private homeserver (scripts/homeserver, port 18108 unless --port says otherwise). The first time it
     registers an account and creates its rooms with their messages through the client-server API, many requests
     at once; the state is kept (under $ZV_STATE/bench-sliding) so that later runs skip this.
  2. Re-runs itself inside dbus-run-session with an unlocked keyring (scripts/lib/test-keyring): the Matrix
     service keeps the session's secrets in the Secret Service.
  3. Each run: the account's earlier devices are deleted, then build-release/bench/sliding_first_window signs in
     with an empty HOME (an empty store) and prints its figures: the sign-in itself, the first 50 rows of the
     fast room list after it, and the first 50 and all rooms of the classic sync in the room service's list.

It prints the median, minimum and maximum of every figure over the runs, with the machine's load, and writes
them as JSON with --json. Run it through bench/sliding_first_window/run, which builds the program first.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bench", "startup"))

import startup_bench  # noqa: E402  (the homeserver and its prepared account are the start-up benchmark's)
from startup_bench import Homeserver, Profile, die, log, prepare_account, rerun_on_private_bus, running_port  # noqa: E402

startup_bench.LOG_PREFIX = "sliding-first-window"
BUS_MARKER = "ZV_SLIDING_BENCH_PRIVATE_BUS"
KEYRING = os.path.join(ROOT, "scripts", "lib", "test-keyring")
FIGURES = ["sign_in_ms", "first_50_rows_ms", "placeholders_in_first_50", "classic_first_50_rooms_ms",
           "classic_all_rooms_ms"]


def default_state_dir():
    return os.path.join(os.path.dirname(startup_bench.default_state_dir()), "bench-sliding")


def one_run(binary, server, account, profile, limit):
    env = dict(os.environ, HOME=profile.home, XDG_CONFIG_HOME=profile.config, XDG_DATA_HOME=profile.data,
               XDG_CACHE_HOME=profile.cache, XDG_STATE_HOME=profile.state, XDG_RUNTIME_DIR=profile.runtime,
               QT_QPA_PLATFORM="offscreen")
    done = subprocess.run([binary, server.base_url, account["user"], str(account["rooms"])],
                          input=account["password"] + "\n", env=env, capture_output=True, text=True, timeout=limit)
    lines = [line for line in done.stdout.splitlines() if line.startswith("{")]
    if done.returncode != 0 or not lines:
        sys.stderr.write(done.stderr[-4000:])
        die(f"the run failed with exit status {done.returncode}")
    return json.loads(lines[-1])


def summarise(runs):
    summary = {}
    for key in FIGURES:
        values = [run[key] for run in runs if run.get(key) is not None]
        if values:
            summary[key] = {"median": statistics.median(values), "min": min(values), "max": max(values)}
    return summary


def run_benchmark(args):
    binary = os.path.join(os.path.abspath(args.build_dir), "bench", "sliding_first_window")
    if not os.access(binary, os.X_OK) and not args.prepare_only:
        die(f"no benchmark at {binary}: cmake --build {args.build_dir} --target sliding_first_window")
    state_dir = os.path.join(args.state_dir, f"homeserver-{args.rooms}x{args.messages}")
    server = Homeserver(state_dir, running_port(state_dir) or args.port)
    work = tempfile.mkdtemp(prefix="zv-sliding-bench.")
    keyring_dir = os.path.join(work, "keyring")
    load_before = os.getloadavg()
    runs = []
    try:
        account = prepare_account(server, args.rooms, args.messages, args.workers)
        log(f"homeserver at {server.base_url}, account @{account['user']}:localhost with {account['rooms']} rooms")
        if args.prepare_only:
            return
        subprocess.run([KEYRING, "start", keyring_dir], check=True, stdout=subprocess.DEVNULL)
        for run in range(args.warmup + args.runs):
            server.delete_devices(account["password"])
            figures = one_run(binary, server, account, Profile(work, f"run{run}"), args.limit)
            counted = run >= args.warmup
            log(f"run {run + 1 - args.warmup if counted else 'warm-up'}: "
                + ", ".join(f"{key} {figures.get(key)}" for key in FIGURES))
            if counted:
                runs.append(figures)
    finally:
        subprocess.run([KEYRING, "stop", keyring_dir], check=False, stdout=subprocess.DEVNULL)
        if not args.keep_homeserver:
            server.stop()
        subprocess.run(["rm", "-rf", work], check=False)
    load_after = os.getloadavg()

    results = {"rooms": args.rooms, "messages_per_room": args.messages, "load_average_before": load_before,
               "load_average_after": load_after, "cpus": os.cpu_count(), "summary": summarise(runs), "runs": runs}
    print(f"sliding_first_window: {args.rooms} rooms of {args.messages} messages, {len(runs)} runs; load average "
          f"{load_before[0]:.2f} before, {load_after[0]:.2f} after")
    for key, value in results["summary"].items():
        print(f"  {key:28} median {value['median']:>8}  min {value['min']:>8}  max {value['max']:>8}")
    if args.json:
        with open(args.json, "w") as file:
            json.dump(results, file, indent=2)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default=os.environ.get("ZV_BUILD_DIR", os.path.join(ROOT, "build-release")),
                        help="build tree whose bench/sliding_first_window runs (default: $ZV_BUILD_DIR or build-release)")
    parser.add_argument("--rooms", type=int, default=1000)
    parser.add_argument("--messages", type=int, default=2, help="messages per room")
    parser.add_argument("--runs", type=int, default=5, help="measured sign-ins")
    parser.add_argument("--warmup", type=int, default=1, help="sign-ins run before the measured ones")
    parser.add_argument("--limit", type=float, default=400, help="seconds one run may take")
    parser.add_argument("--state-dir", default=default_state_dir(), help="where the prepared homeserver is kept")
    parser.add_argument("--port", type=int, default=18108, help="the homeserver's port")
    parser.add_argument("--workers", type=int, default=8, help="parallel requests while preparing the rooms")
    parser.add_argument("--prepare-only", action="store_true", help="prepare the homeserver's account and stop")
    parser.add_argument("--keep-homeserver", action="store_true", help="leave the homeserver running")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()
    if args.rooms < 50 or args.runs < 1:
        parser.error("at least 50 rooms and one run")
    if not args.prepare_only:
        rerun_on_private_bus(BUS_MARKER, __file__)
    run_benchmark(args)


if __name__ == "__main__":
    main()
