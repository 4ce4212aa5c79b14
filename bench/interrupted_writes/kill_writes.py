"""Kills velk while it writes its files and checks what is left; see ./run."""

import os
import random
import re
import signal
import stat
import statistics
import subprocess
import sys
import tempfile
import time

VELK, RUNS = sys.argv[1], int(sys.argv[2])
# Large values keep the write itself long enough to be hit, not only the start-up before it.
VALUE_BYTES = 64 * 1024


def value(n):
    return f"v{n:06d}-" + "x" * VALUE_BYTES


def credentials(token):
    return ("# VELK Credentials\n# Este archivo contiene tokens sensibles. No compartir.\n\n"
            f'[auth]\ntoken = "{token}"\n').encode()


def config_after(old, new):
    # config set rewrites the file from the record: only the active name changes.
    return re.sub(rb'active = "[^"]*"', f'active = "{new}"'.encode(), old, count=1)


def check(path, folder, old, new):
    """'old', 'new', or a description of what is wrong."""
    try:
        info = os.stat(path)
    except FileNotFoundError:
        return "missing"
    if stat.S_IMODE(info.st_mode) & 0o077:
        return f"mode {oct(stat.S_IMODE(info.st_mode))}"
    if stat.S_IMODE(os.stat(folder).st_mode) & 0o077:
        return "folder readable by others"
    with open(path, "rb") as f:
        content = f.read()
    if content == old:
        return "old"
    if content == new:
        return "new"
    return f"damaged ({len(content)} bytes)"


def run_once(argv, env, delay):
    child = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(delay)
    try:
        os.kill(child.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    status = child.wait()
    return status == -signal.SIGKILL


def bench(name, file_name, argv_for, expected_after):
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=work, NO_COLOR="1")
        folder = os.path.join(work, "velk")
        path = os.path.join(folder, file_name)
        # A first, whole write, and the time a run takes, to spread the kills over it.
        durations = []
        for n in range(20):
            started = time.monotonic()
            subprocess.run(argv_for(value(n)), env=env, check=True, stdout=subprocess.DEVNULL)
            durations.append(time.monotonic() - started)
        span = statistics.median(durations) * 1.5
        outcomes, killed = {}, 0
        for n in range(RUNS):
            with open(path, "rb") as f:
                old = f.read()
            new_value = value(1000 + n)
            new = expected_after(old, new_value)
            killed += run_once(argv_for(new_value), env, random.uniform(0, span))
            outcome = check(path, folder, old, new)
            outcomes[outcome] = outcomes.get(outcome, 0) + 1
        leftovers = [f for f in os.listdir(folder) if f != file_name]
        print(f"{name}: {RUNS} runs, {killed} killed before they ended, median run "
              f"{statistics.median(durations) * 1000:.1f} ms, kills spread over "
              f"{span * 1000:.1f} ms")
        print("  file afterwards: " + ", ".join(f"{k} {v}" for k, v in sorted(outcomes.items())))
        print(f"  temporary files left by killed runs: {len(leftovers)}")
        return all(k in ("old", "new") for k in outcomes)


ok = bench("config set", "config.toml", lambda v: [VELK, "config", "set", "provider", v],
           config_after)
ok &= bench("login", "credentials.toml", lambda v: [VELK, "login", "--token", v],
            lambda old, new: credentials(new))
print("result: " + ("every file old or new, whole and owner-only" if ok else "FAILED"))
sys.exit(0 if ok else 1)
