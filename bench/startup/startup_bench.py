#!/usr/bin/env python3
"""Start-up benchmark of the real i_Zentrivo: time to the first painted signed-in shell and resident memory,
with an account of many joined rooms on a homeserver of the benchmark's own.

What it does, in order:
  1. Starts a private homeserver (scripts/homeserver, its own state folder and port). The first time it
     registers an account and creates the rooms with their messages through the client-server API; the state
     is kept (under $ZV_STATE/bench-startup) so that later runs skip this.
  2. Starts Xvfb, and (re-running itself inside dbus-run-session) a private session bus with an unlocked
     keyring (scripts/lib/test-keyring): the app keeps its access token in the Secret Service.
  3. Fresh sign-ins: the app starts on an empty profile, the benchmark types the user name and password into
     the real sign-in screen (xdotool) and samples the resident memory through the first sync, until every
     room is in the store and the process is idle, and reads RSS and PSS 10 s after that. The window is then
     closed as a user closes it.
  4. Restarts: the app starts again on the profile of the last sign-in (the session restored from the store
     and the keyring); the app writes the moment its signed-in shell first painted (ZV_SHELL_PAINT_MARK), and
     the benchmark reads RSS and PSS from /proc/<pid>/smaps_rollup 10 s after the start.

It prints the median, minimum and maximum of every figure over the runs, with the machine's load, and writes
them as JSON with --json. Run it through bench/startup/run, which builds the release build first.
"""

import argparse
import concurrent.futures
import ctypes
import glob
import json
import os
import shutil
import signal
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPTS = os.path.join(ROOT, "scripts")
BUS_MARKER = "ZV_STARTUP_BENCH_PRIVATE_BUS"
USER = "bench"
WINDOW_TITLE = "Zentrivo"
SCREEN = "1440x900x24"


# Programs that share this module's homeserver and account say their own name.
LOG_PREFIX = "startup-bench"


def log(message):
    print(f"{LOG_PREFIX}: {message}", file=sys.stderr, flush=True)


def die(message):
    log(message)
    sys.exit(1)


def rerun_on_private_bus(marker, script):
    """Runs `script` again with the same arguments inside dbus-run-session, unless the environment's `marker` says
    this already is that run: a private session bus, so the keyring and whatever the app asks of the bus stay
    inside the benchmark."""
    if os.environ.get(marker) == "1":
        return
    os.environ[marker] = "1"
    os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, os.path.abspath(script), *sys.argv[1:]])


def default_state_dir():
    state = os.environ.get("ZV_STATE") or os.path.join(
        os.environ.get("XDG_STATE_HOME") or os.path.expanduser("~/.local/state"), "zentrivo-dev")
    return os.path.join(state, "bench-startup")


# ---------------------------------------------------------------------------------------------------------------
# The homeserver and its prepared account


class Homeserver:
    def __init__(self, state_dir, port):
        self.dir = state_dir
        self.port = port
        self.base_url = f"http://127.0.0.1:{port}"
        self.env = dict(os.environ, ZV_HOMESERVER_DIR=state_dir, ZV_HOMESERVER_PORT=str(port))

    def script(self, *args, quiet=False):
        out = subprocess.DEVNULL if quiet else sys.stderr
        subprocess.run([os.path.join(SCRIPTS, "homeserver"), *args], env=self.env, check=True, stdout=out)

    def start(self):
        self.script("start")

    def stop(self):
        self.script("stop", quiet=True)

    def request(self, method, path, body=None, token=None, timeout=120):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base_url + path, data=data, method=method)
        req.add_header("Content-Type", "application/json")
        if token:
            req.add_header("Authorization", f"Bearer {token}")
        try:
            with urllib.request.urlopen(req, timeout=timeout) as answer:
                return answer.status, json.loads(answer.read() or b"{}")
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read() or b"{}")

    def login(self, password):
        status, answer = self.request("POST", "/_matrix/client/v3/login", {
            "type": "m.login.password", "identifier": {"type": "m.id.user", "user": USER},
            "password": password, "initial_device_display_name": "startup benchmark"})
        if status != 200:
            die(f"cannot sign in to the benchmark homeserver: {status} {answer}")
        return answer["access_token"]

    def delete_devices(self, password):
        """Deletes every device of the account (earlier runs' sign-ins), so each run starts from the same state."""
        token = self.login(password)
        _, answer = self.request("GET", "/_matrix/client/v3/devices", token=token)
        ids = [device["device_id"] for device in answer.get("devices", [])]
        body = {"devices": ids}
        status, answer = self.request("POST", "/_matrix/client/v3/delete_devices", body, token=token)
        if status == 401:
            body["auth"] = {"type": "m.login.password", "session": answer.get("session"),
                            "identifier": {"type": "m.id.user", "user": USER}, "password": password}
            status, answer = self.request("POST", "/_matrix/client/v3/delete_devices", body, token=token)
        if status != 200:
            die(f"cannot delete the account's earlier devices: {status} {answer}")
        return len(ids)


def prepare_account(server, rooms, messages, workers):
    """The account with its rooms: read from the cached state, or made once (a few minutes)."""
    prepared = os.path.join(server.dir, "prepared.json")
    if os.path.exists(prepared):
        with open(prepared) as file:
            account = json.load(file)
        server.start()
        return account

    # A half-made state (an interrupted preparation) is thrown away and made again.
    if os.path.isdir(server.dir):
        server.stop()
        shutil.rmtree(server.dir)
    os.makedirs(server.dir)
    server.start()
    password = subprocess.run([sys.executable, "-c", "import secrets; print(secrets.token_urlsafe(12))"],
                              check=True, capture_output=True, text=True).stdout.strip()
    server.script("register", USER, password, quiet=True)
    token = server.login(password)

    log(f"creating {rooms} rooms with {messages} messages each (once; the state is kept in {server.dir})")
    started = time.monotonic()

    def make_room(index):
        status, answer = server.request("POST", "/_matrix/client/v3/createRoom",
                                        {"name": f"Room {index:04d}", "topic": f"What room {index} is about",
                                         "preset": "private_chat"}, token=token)
        if status != 200:
            raise RuntimeError(f"createRoom: {status} {answer}")
        room = urllib.parse.quote(answer["room_id"], safe="")
        for message in range(messages):
            status, answer = server.request(
                "PUT", f"/_matrix/client/v3/rooms/{room}/send/m.room.message/r{index}m{message}",
                {"msgtype": "m.text",
                 "body": f"Message {message} of room {index}, long enough to look like a real chat line."},
                token=token)
            if status != 200:
                raise RuntimeError(f"send: {status} {answer}")

    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        done = 0
        for future in concurrent.futures.as_completed([pool.submit(make_room, i) for i in range(rooms)]):
            future.result()
            done += 1
            if done % 100 == 0:
                log(f"  {done}/{rooms} rooms ({time.monotonic() - started:.0f} s)")
    server.request("POST", "/_matrix/client/v3/logout", {}, token=token)

    account = {"user": USER, "password": password, "rooms": rooms, "messages": messages}
    old = os.umask(0o077)
    try:
        with open(prepared, "w") as file:
            json.dump(account, file)
    finally:
        os.umask(old)
    return account


def running_port(state_dir):
    """The port of the homeserver already running on this state (left running with --keep-homeserver): a second
    one must not open the same database."""
    try:
        with open(os.path.join(state_dir, "homeserver.pid")) as file:
            os.kill(int(file.read().strip()), 0)
        with open(os.path.join(state_dir, "base_url")) as file:
            return int(file.read().strip().rpartition(":")[2])
    except (OSError, ValueError):
        return None


def free_port(first=18200, last=18299):
    for port in range(first, last + 1):
        with socket.socket() as probe:
            try:
                probe.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    die(f"no free port in {first}-{last}")


# ---------------------------------------------------------------------------------------------------------------
# Display, keyring and the app's process


def start_xvfb(frame_dir):
    """A virtual screen whose frame buffer is an XWD file in `frame_dir` (kept when a sign-in fails)."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp",
                             "-noreset", "-fbdir", frame_dir], pass_fds=[write_end], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            die("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, f":{number.decode().strip()}"


def close_window(display, window):
    """Asks the window to close as a window manager does (WM_DELETE_WINDOW): the app quits the way it does for a
    user."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        return False
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)
    return True


def read_status(pid):
    values = {}
    with open(f"/proc/{pid}/status") as file:
        for line in file:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0])  # kB
    return values


def read_rollup(pid):
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as file:
        for line in file:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                values[parts[0][:-1]] = int(parts[1])  # kB
    return values


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rpartition(")")[2].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


class Profile:
    """A private HOME and XDG tree, the app's whole world on disk."""

    def __init__(self, parent, name):
        self.root = os.path.join(parent, name)
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.home, ".config")
        self.data = os.path.join(self.home, ".local", "share")
        self.cache = os.path.join(self.home, ".cache")
        self.state = os.path.join(self.home, ".local", "state")
        self.runtime = os.path.join(self.root, "runtime")
        for folder in (self.config, self.data, self.cache, self.state, self.runtime):
            os.makedirs(folder, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        # The introduction was seen: the app opens on the sign-in screen.
        preferences = os.path.join(self.config, "Zentrivo", "Zentrivo", "preferences.ini")
        os.makedirs(os.path.dirname(preferences), exist_ok=True)
        if not os.path.exists(preferences):
            with open(preferences, "w") as file:
                file.write("[General]\nvanu_has_seen_onboarding=true\n")

    def joined_rooms(self):
        count = 0
        for path in glob.glob(os.path.join(self.data, "Zentrivo", "Zentrivo", "**", "*.db"), recursive=True):
            try:
                with sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=1) as db:
                    count = max(count, db.execute("SELECT count(*) FROM rooms WHERE membership = 'join'")
                                .fetchone()[0])
            except sqlite3.Error:
                continue
        return count


class App:
    def __init__(self, binary, profile, display, homeserver_url, extra_env, log_path):
        self.profile = profile
        self.display = display
        self.mark = os.path.join(profile.root, "shell-painted")
        if os.path.exists(self.mark):
            os.remove(self.mark)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "HOME": profile.home,
            "XDG_CONFIG_HOME": profile.config,
            "XDG_DATA_HOME": profile.data,
            "XDG_CACHE_HOME": profile.cache,
            "XDG_STATE_HOME": profile.state,
            "XDG_RUNTIME_DIR": profile.runtime,
            "DISPLAY": display,
            "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
            "QT_QPA_PLATFORM": "xcb",
            "ZV_DEFAULT_HOMESERVER": homeserver_url,
            "ZV_SHELL_PAINT_MARK": self.mark,
        }
        env.update(extra_env)
        self.log = open(log_path, "ab")
        self.started_ns = time.monotonic_ns()
        self.process = subprocess.Popen([binary], env=env, cwd=profile.home, stdout=self.log, stderr=self.log)
        self.pid = self.process.pid

    def alive(self):
        return self.process.poll() is None

    def painted_ns(self):
        try:
            with open(self.mark) as file:
                return int(file.read().strip())
        except (OSError, ValueError):
            return None

    def main_thread_times(self):
        """Processor time of the main thread and its time waiting for a processor, in ms (schedstat)."""
        try:
            with open(f"/proc/{self.pid}/schedstat") as file:
                on_cpu, waiting, _ = file.read().split()
            return int(on_cpu) / 1e6, int(waiting) / 1e6
        except (OSError, ValueError):
            return None, None

    def wait_painted(self, limit):
        """Milliseconds from start to the painted shell, with the main thread's processor time and run-queue
        wait up to then (read within a few ms of the mark): on a busy machine the wait shows how much of the
        figure is other processes'."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            mark = self.painted_ns()
            if mark is not None:
                on_cpu, waiting = self.main_thread_times()
                return (mark - self.started_ns) / 1e6, on_cpu, waiting
            if not self.alive():
                die(f"the app exited ({self.process.returncode}) before its shell painted; see {self.log.name}")
            time.sleep(0.005)
        return None, None, None

    def window(self, limit=30):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid), "--name",
                                    f"^{WINDOW_TITLE}$"], env=dict(os.environ, DISPLAY=self.display),
                                   capture_output=True, text=True)
            ids = found.stdout.split()
            if ids:
                return int(ids[0])
            time.sleep(0.1)
        die("the app's window did not appear")

    def wait_idle(self, quiet_seconds, limit):
        """Until the process used no more than a tick of processor time over `quiet_seconds`."""
        deadline = time.monotonic() + limit
        last_ticks, quiet_since = cpu_ticks(self.pid), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.1)
            ticks = cpu_ticks(self.pid)
            if ticks - last_ticks > 1:
                last_ticks, quiet_since = ticks, time.monotonic()
            elif time.monotonic() - quiet_since >= quiet_seconds:
                return True
        return False

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display), check=True)

    def quit(self, limit=20):
        if self.alive():
            try:
                close_window(self.display, self.window(limit=5))
                self.process.wait(limit)
            except (subprocess.TimeoutExpired, SystemExit):
                log("the window did not close: terminating the app")
                self.process.send_signal(signal.SIGTERM)
                try:
                    self.process.wait(10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
        self.log.close()


# ---------------------------------------------------------------------------------------------------------------
# The runs


def fresh_sign_in(args, binary, work, display, server, account, run):
    """A first sign-in through the sign-in screen; the peak memory while the first sync is processed."""
    profile_dir = os.path.join(work, "signed-in")
    if os.path.isdir(profile_dir):
        shutil.rmtree(profile_dir)
    profile = Profile(work, "signed-in")
    # A keyring of its own: a session left in it by an earlier sign-in would be restored instead.
    keyring = os.path.join(work, "keyring")
    subprocess.run([os.path.join(SCRIPTS, "lib", "test-keyring"), "stop", keyring], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([os.path.join(SCRIPTS, "lib", "test-keyring"), "start", keyring], check=True,
                   stdout=subprocess.DEVNULL)
    app = App(binary, profile, display, server.base_url, args.app_env, os.path.join(work, f"sign-in-{run}.log"))
    window = app.window()
    # The sign-in screen is up once the process has settled after the window appeared.
    app.wait_idle(0.5, 30)
    app.xdotool("windowfocus", "--sync", str(window))
    # Tab order of the sign-in screen: the user name field is reached after the controls above it.
    app.xdotool("key", "--delay", "30", *(["Tab"] * args.user_field_tabs))
    app.xdotool("type", "--delay", "20", account["user"])
    app.xdotool("key", "Return")  # the user name's "next" moves to the password
    app.xdotool("type", "--delay", "20", account["password"])
    submitted = time.monotonic()
    app.xdotool("key", "Return")  # the password's "done" signs in

    peak_pss = 0
    rooms = 0
    last_rollup = 0.0
    deadline = submitted + args.sync_limit
    while time.monotonic() < deadline:
        if not app.alive():
            die(f"the app exited during the first sync; see {app.log.name}")
        now = time.monotonic()
        if now - last_rollup >= 0.25:
            peak_pss = max(peak_pss, read_rollup(app.pid).get("Pss", 0))
            last_rollup = now
        if app.painted_ns() is not None:
            rooms = profile.joined_rooms()
            if rooms >= account["rooms"]:
                break
        time.sleep(0.25)
    else:
        shot = os.path.join(work, f"sign-in-{run}.xwd")
        shutil.copyfile(os.path.join(work, "Xvfb_screen0"), shot)
        args.keep_work = True
        die(f"the first sync did not bring {account['rooms']} rooms within {args.sync_limit} s (store has {rooms}, "
            f"shell painted: {app.painted_ns() is not None}); screen in {shot}, log in {app.log.name}")
    # The rooms are stored; what follows them (list state, receipts) settles, and the settled figures are read
    # as long after that as the restarts' figures are after their start.
    while not app.wait_idle(2, 5):
        peak_pss = max(peak_pss, read_rollup(app.pid).get("Pss", 0))
    synced = time.monotonic() - submitted
    settle_until = time.monotonic() + args.settle
    while time.monotonic() < settle_until:
        peak_pss = max(peak_pss, read_rollup(app.pid).get("Pss", 0))
        time.sleep(0.25)
    status = read_status(app.pid)
    rollup = read_rollup(app.pid)
    peak_pss = max(peak_pss, rollup.get("Pss", 0))
    app.quit()
    return {
        "sync_s": synced,
        "peak_rss_mb": status["VmHWM"] / 1024,
        "peak_pss_mb": peak_pss / 1024,
        "settled_rss_mb": rollup["Rss"] / 1024,
        "settled_pss_mb": rollup["Pss"] / 1024,
    }, profile


def restart(args, binary, work, display, server, profile, run):
    """A start on the signed-in profile: the session comes back from the store and the keyring."""
    app = App(binary, profile, display, server.base_url, args.app_env, os.path.join(work, f"restart-{run}.log"))
    painted_ms, main_cpu_ms, main_wait_ms = app.wait_painted(60)
    if painted_ms is None:
        die(f"the signed-in shell did not paint within 60 s of a restart; see {app.log.name}")
    remaining = app.started_ns / 1e9 + args.settle - time.monotonic_ns() / 1e9
    if remaining > 0:
        time.sleep(remaining)
    if not app.alive():
        die(f"the app exited after a restart; see {app.log.name}")
    rollup = read_rollup(app.pid)
    status = read_status(app.pid)
    if args.keep_work:
        # Each mapping's share, to tell the application library's code from the heap and the other libraries.
        shutil.copyfile(f"/proc/{app.pid}/smaps", os.path.join(work, f"restart-{run}.smaps"))
    app.quit()
    return {
        "first_paint_ms": painted_ms,
        "main_cpu_ms": main_cpu_ms,
        "main_wait_ms": main_wait_ms,
        "rss_mb": rollup["Rss"] / 1024,
        "pss_mb": rollup["Pss"] / 1024,
        "peak_rss_mb": status["VmHWM"] / 1024,
    }


def summarise(runs, keys):
    summary = {}
    for key in keys:
        values = [run[key] for run in runs]
        summary[key] = {"median": statistics.median(values), "min": min(values), "max": max(values),
                        "runs": len(values)}
    return summary


def print_table(title, summary, units):
    print(f"\n{title}")
    print(f"  {'figure':<22}{'median':>10}{'min':>10}{'max':>10}  runs")
    for key, figures in summary.items():
        unit = units.get(key, "")
        print(f"  {key:<22}{figures['median']:>10.1f}{figures['min']:>10.1f}{figures['max']:>10.1f}  "
              f"{figures['runs']}  {unit}")


def run_benchmark(args):
    args.build_dir = os.path.abspath(args.build_dir)
    binary = os.path.join(args.build_dir, "bin", "i_Zentrivo")
    if not os.access(binary, os.X_OK) and not args.prepare_only:
        die(f"no app at {binary}: build it first (bench/startup/run does)")
    cache = subprocess.run(["grep", "-m1", "^CMAKE_BUILD_TYPE:", os.path.join(args.build_dir, "CMakeCache.txt")],
                           capture_output=True, text=True).stdout.strip().partition("=")[2]
    if cache not in ("Release", "RelWithDebInfo") and not args.any_build and not args.prepare_only:
        die(f"{args.build_dir} is a {cache or 'unknown'} build; measure a Release or RelWithDebInfo build "
            f"(or pass --any-build)")
    for tool in ("Xvfb", "xdotool", "gnome-keyring-daemon"):
        if not shutil.which(tool):
            die(f"{tool} is not installed: run scripts/install-deps")

    state_dir = os.path.join(args.state_dir, f"homeserver-{args.rooms}x{args.messages}")
    server = Homeserver(state_dir, args.port or running_port(state_dir) or free_port())
    work = tempfile.mkdtemp(prefix="zv-startup-bench.")
    keyring_dir = os.path.join(work, "keyring")
    xvfb = None
    load_before = os.getloadavg()
    try:
        account = prepare_account(server, args.rooms, args.messages, args.workers)
        removed = server.delete_devices(account["password"])
        log(f"homeserver at {server.base_url}, account @{USER}:localhost with {account['rooms']} rooms "
            f"({removed} earlier devices removed)")
        if args.prepare_only:
            return
        xvfb, display = start_xvfb(work)

        sign_ins = []
        profile = None
        for run in range(args.sign_ins):
            figures, profile = fresh_sign_in(args, binary, work, display, server, account, run)
            log(f"sign-in {run + 1}/{args.sign_ins}: " + ", ".join(f"{k} {v:.1f}" for k, v in figures.items()))
            sign_ins.append(figures)

        restarts = []
        for run in range(args.warmup + args.restarts):
            figures = restart(args, binary, work, display, server, profile, run)
            counted = run >= args.warmup
            log(f"restart {run + 1 - args.warmup if counted else 'warm-up'}: "
                + ", ".join(f"{k} {v:.1f}" for k, v in figures.items()))
            if counted:
                restarts.append(figures)
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        subprocess.run([os.path.join(SCRIPTS, "lib", "test-keyring"), "stop", keyring_dir], check=False,
                       stdout=subprocess.DEVNULL)
        if not args.keep_homeserver:
            server.stop()
        if args.keep_work:
            log(f"profiles and logs kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    load_after = os.getloadavg()

    results = {
        "build_dir": os.path.abspath(args.build_dir),
        "build_type": cache,
        "rooms": args.rooms,
        "messages_per_room": args.messages,
        "settle_s": args.settle,
        "load_average_before": load_before,
        "load_average_after": load_after,
        "cpus": os.cpu_count(),
        "sign_in": summarise(sign_ins, list(sign_ins[0].keys())),
        "restart": summarise(restarts, list(restarts[0].keys())) if restarts else {},
        "sign_in_runs": sign_ins,
        "restart_runs": restarts,
    }
    units = {"first_paint_ms": "ms from process start", "main_cpu_ms": "ms on a processor, main thread, to the paint",
             "main_wait_ms": "ms waiting for a processor, main thread, to the paint", "sync_s": "s from submit to all rooms stored",
             "settled_rss_mb": f"{args.settle:g} s after the sync", "settled_pss_mb": f"{args.settle:g} s after the sync"}
    print(f"i_Zentrivo ({cache}) with {args.rooms} rooms of {args.messages} messages; load average "
          f"{load_before[0]:.2f} before, {load_after[0]:.2f} after, {os.cpu_count()} CPUs")
    print_table("Fresh sign-in, through the first sync (MB unless noted)", results["sign_in"], units)
    if restarts:
        print_table(f"Restart with the session restored, figures {args.settle:g} s after start (MB unless noted)",
                    results["restart"], units)
    if args.json:
        with open(args.json, "w") as file:
            json.dump(results, file, indent=2)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default=os.environ.get("ZV_BUILD_DIR", os.path.join(ROOT, "build-release")),
                        help="build tree whose bin/i_Zentrivo is measured (default: $ZV_BUILD_DIR or build-release)")
    parser.add_argument("--any-build", action="store_true", help="measure a build that is not Release")
    parser.add_argument("--rooms", type=int, default=1000)
    parser.add_argument("--messages", type=int, default=10, help="messages per room")
    parser.add_argument("--sign-ins", type=int, default=3, help="fresh sign-ins (at least 1)")
    parser.add_argument("--restarts", type=int, default=7, help="measured restarts")
    parser.add_argument("--warmup", type=int, default=1, help="restarts run before the measured ones")
    parser.add_argument("--settle", type=float, default=10,
                        help="seconds after a restart's start, and after a sign-in's first sync, when memory is read")
    parser.add_argument("--sync-limit", type=float, default=300, help="seconds the first sync may take")
    parser.add_argument("--user-field-tabs", type=int, default=5,
                        help="Tab presses from the sign-in window's first focus to the user name field")
    parser.add_argument("--state-dir", default=default_state_dir(), help="where the prepared homeserver is kept")
    parser.add_argument("--port", type=int, help="the homeserver's port (default: a free one in 18200-18299)")
    parser.add_argument("--workers", type=int, default=8, help="parallel requests while preparing the rooms")
    parser.add_argument("--app-env", action="append", default=[], metavar="NAME=VALUE",
                        help="an extra environment variable of the app (e.g. QT_LOGGING_RULES=...)")
    parser.add_argument("--prepare-only", action="store_true", help="prepare the homeserver's account and stop")
    parser.add_argument("--keep-homeserver", action="store_true", help="leave the homeserver running")
    parser.add_argument("--keep-work", action="store_true", help="keep the profiles, the app's logs and each restart's smaps")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()
    if args.sign_ins < 1:
        parser.error("--sign-ins must be at least 1: the restarts use the last sign-in's profile")
    args.app_env = dict(item.split("=", 1) for item in args.app_env)

    rerun_on_private_bus(BUS_MARKER, __file__)
    run_benchmark(args)


if __name__ == "__main__":
    main()
