"""The measurements behind bench/markers/run; one part per call: latency, idle or kill."""

import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

VELK = sys.argv[2]
MARKER = "# VELK: como listo archivos\n"


def start_watch(path, *flags):
    out = tempfile.TemporaryFile()
    process = subprocess.Popen([VELK, "watch", path, *flags], stdout=out,
                               stderr=subprocess.DEVNULL)
    return process, out


def inotify_watch_count(pid):
    """Watches held by the process's inotify descriptors (from /proc, so velk is not asked)."""
    count = 0
    fd_dir = f"/proc/{pid}/fdinfo"
    for fd in os.listdir(fd_dir):
        try:
            with open(os.path.join(fd_dir, fd)) as info:
                count += sum(1 for line in info if line.startswith("inotify wd:"))
        except OSError:
            pass
    return count


def wait_for_watches(pid, wanted, timeout=60.0):
    deadline = time.monotonic() + timeout
    while inotify_watch_count(pid) < wanted:
        if time.monotonic() > deadline:
            raise SystemExit(f"watch holds {inotify_watch_count(pid)} of {wanted} watches")
        time.sleep(0.0005)


def cpu_ns(pid):
    """CPU time of every thread of the process, in nanoseconds."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
            total += int(stat.read().split()[0])
    return total


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def latency():
    saves = int(os.environ.get("SAVES", "200"))
    work = tempfile.mkdtemp()
    process, _ = start_watch(work)
    try:
        wait_for_watches(process.pid, 1)
        times = []
        for i in range(saves):
            path = os.path.join(work, f"file{i}.py")
            start = time.perf_counter()
            with open(path, "w") as f:
                f.write("import os\n" + MARKER)
            while True:
                with open(path) as f:
                    if "#> VELK" in f.read():
                        break
                if time.perf_counter() - start > 30:
                    raise SystemExit(f"save {i} was not answered")
            times.append((time.perf_counter() - start) * 1000)
        times.sort()
        p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
        print(f"latency: {saves} saves, save to answered file: median "
              f"{statistics.median(times):.2f} ms, p99 {p99:.2f} ms, max {times[-1]:.2f} ms "
              f"(target: median under 20 ms)")
    finally:
        process.kill()
        process.wait()
        shutil.rmtree(work)


def idle():
    seconds = float(os.environ.get("IDLE_SECONDS", "30"))
    work = tempfile.mkdtemp()
    try:
        folders = 0
        files = 0
        for top in range(40):
            for sub in range(50):
                # Each top folder holds its own ten files and 49 sub-folders.
                folder = os.path.join(work, f"d{top}", *([f"s{sub}"] if sub else []))
                os.makedirs(folder, exist_ok=True)
                for n in range(10):
                    with open(os.path.join(folder, f"f{n}.py"), "w") as f:
                        f.write("x = 1\n")
                files += 10
                folders += 1
        start = time.perf_counter()
        process, _ = start_watch(work, "-r")
        try:
            wait_for_watches(process.pid, folders + 1)
            ready = (time.perf_counter() - start) * 1000
            cpu_before = cpu_ns(process.pid)
            time.sleep(seconds)
            cpu_used = (cpu_ns(process.pid) - cpu_before) / 1e6
            print(f"idle: {folders + 1} folders, {files} files: watching all after {ready:.0f} ms, "
                  f"resident {rss_kib(process.pid) / 1024:.1f} MiB, CPU in {seconds:.0f} s without "
                  f"changes {cpu_used:.3f} ms (target: under 10 ms)")
        finally:
            process.kill()
            process.wait()
    finally:
        shutil.rmtree(work)


def start_rewrite(kind, path, old):
    """Starts velk on a file that holds `old` and one marker; returns the process once the save
    it answers has been made."""
    if kind == "watch":
        with open(path, "w") as f:
            f.write("x\n")
        process, _ = start_watch(path)
        wait_for_watches(process.pid, 1)
        with open(path, "w") as f:
            f.write(old)
        return process
    with open(path, "w") as f:
        f.write(old)
    process = subprocess.Popen([VELK, "edit", path, "--editor", "true"], stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    process.stdin.write(b"s\n")
    process.stdin.close()
    return process


def kill():
    runs = int(os.environ.get("KILLS", "100"))
    work = tempfile.mkdtemp()
    # Large enough that answering and writing it take a while, so kills land all over the run.
    body = "".join(f"linea_{i} = {i}\n" for i in range(400000))
    old = body + MARKER
    try:
        results = {}
        for kind in ("watch", "edit"):
            # One run to the end gives the answered text and how long a run takes.
            path = os.path.join(work, f"{kind}.py")
            start = time.monotonic()
            process = start_rewrite(kind, path, old)
            while True:
                with open(path) as f:
                    answered = f.read()
                if answered != old:
                    break
                time.sleep(0.001)
            duration = time.monotonic() - start
            process.kill()
            process.wait()
            if not answered.startswith(body + "#> VELK: "):
                raise SystemExit(f"{kind}: the file was not answered")
            outcomes = {"old": 0, "answered": 0}
            for run in range(runs):
                path = os.path.join(work, f"{kind}{run}.py")
                process = start_rewrite(kind, path, old)
                time.sleep(random.uniform(0.0, duration * 1.5))
                process.send_signal(signal.SIGKILL)
                process.wait()
                with open(path) as f:
                    now = f.read()
                if now == old:
                    outcomes["old"] += 1
                elif now == answered:
                    outcomes["answered"] += 1
                else:
                    raise SystemExit(f"{kind} run {run}: half-written file ({len(now)} bytes)")
                os.remove(path)
            results[kind] = (outcomes, duration)
        leftovers = [name for name in os.listdir(work) if not name.endswith(".py")]
        summary = ", ".join(f"{kind} (a run takes {duration * 1000:.0f} ms) {outcomes}"
                            for kind, (outcomes, duration) in results.items())
        print(f"kill: {runs} kill -9 each at a random moment of the run; the file afterwards: "
              f"{summary}; never half-written or empty; temporary files left behind: "
              f"{len(leftovers)}")
    finally:
        shutil.rmtree(work)


def race():
    """A save moved into place while watch finishes its answer to a 100 MB file: at each delay
    after velk's temporary file is full, does the save survive (watch notices it and keeps it)
    or does the answer built on the old text overwrite it? The window is the span of delays
    that lose the save."""
    trials = int(os.environ.get("RACES", "40"))
    size_mb = int(os.environ.get("RACE_MB", "100"))
    longest = float(os.environ.get("RACE_DELAY_MS", "600")) / 1000
    work = tempfile.mkdtemp()
    line = "x = 1  # filler of the race file\n"
    old = line * (size_mb * 1024 * 1024 // len(line)) + MARKER
    saved = old.replace(MARKER, "# a save made while the answer was written\n")
    path = os.path.join(work, "big.py")
    spare = os.path.join(work, "spare.py")
    try:
        with open(path, "w") as f:
            f.write("x\n")
        process, _ = start_watch(path)
        wait_for_watches(process.pid, 1)
        lost_at = []
        kept_at = []
        for trial in range(trials):
            delay = longest * trial / max(1, trials - 1)
            with open(spare, "w") as f:
                f.write(saved)
            with open(path, "w") as f:
                f.write(old)
            # velk's temporary file holds the whole answer once its size stops short of nothing
            # more than the answer adds; poll for it at full size.
            full = None
            deadline = time.monotonic() + 120
            while full is None and time.monotonic() < deadline:
                for entry in os.scandir(work):
                    if entry.name.startswith(".big.py.tmp"):
                        try:
                            if entry.stat().st_size >= len(old):
                                full = time.monotonic()
                        except FileNotFoundError:
                            pass
                if full is None:
                    time.sleep(0.0002)
            if full is None:
                raise SystemExit(f"race {trial}: the answer was never written")
            while time.monotonic() < full + delay:
                pass
            os.rename(spare, path)
            # Wait for watch to be done: no temporary file left.
            while any(e.name.startswith(".big.py.tmp") for e in os.scandir(work)):
                time.sleep(0.001)
            time.sleep(0.05)
            with open(path) as f:
                now = f.read()
            (kept_at if now == saved else lost_at).append(delay * 1000)
        process.kill()
        process.wait()
        window = f"up to {max(lost_at):.1f} ms" if lost_at else "none measured"
        print(f"race: {trials} saves of a {size_mb} MB file moved into place 0 to "
              f"{longest * 1000:.0f} ms after velk's temporary file was full: {len(kept_at)} kept, "
              f"{len(lost_at)} overwritten by the answer; window in which a save is lost: "
              f"{window}")
    finally:
        shutil.rmtree(work)


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def bytes_read(pid):
    with open(f"/proc/{pid}/io") as io:
        for line in io:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    return 0


def write_large(path, size, tail):
    """A file of `size` bytes of short lines without markers, then `tail`."""
    block = "".join(f"INSERT INTO t VALUES ({i}, 'fila');\n" for i in range(20000))
    with open(path, "w") as f:
        written = 0
        while written + len(block) <= size - len(tail):
            f.write(block)
            written += len(block)
        f.write("-" * (size - len(tail) - written - 1) + "\n")
        f.write(tail)


def large():
    """A file of LARGE_MIB (1024) MiB saved in a watched folder, with one marker on its last
    line and without any: the time until watch is done with it and its peak memory above what
    it held idle."""
    size = int(os.environ.get("LARGE_MIB", "1024")) * 1024 * 1024
    work = tempfile.mkdtemp()
    try:
        results = []
        for kind, tail in (("one marker at its end", MARKER), ("no marker", "SELECT 1;\n")):
            source = os.path.join(work, "source.sql")
            write_large(source, size, tail)
            process, _ = start_watch(work)
            try:
                wait_for_watches(process.pid, 1)
                time.sleep(0.5)
                idle = status_kib(process.pid, "VmRSS")
                read_before = bytes_read(process.pid)
                path = os.path.join(work, "dump.sql")
                start = time.perf_counter()
                # Moved into place whole, as an editor saves: the time is velk's alone.
                os.rename(source, path)
                if tail == MARKER:
                    while True:
                        with open(path, "rb") as f:
                            f.seek(max(0, os.path.getsize(path) - 4096))
                            if b"> VELK: " in f.read():
                                break
                        if time.perf_counter() - start > 600:
                            raise SystemExit("the marker was not answered")
                        time.sleep(0.002)
                else:
                    while bytes_read(process.pid) - read_before < size:
                        if time.perf_counter() - start > 600:
                            raise SystemExit("the file was not read")
                        time.sleep(0.001)
                seconds = time.perf_counter() - start
                peak = status_kib(process.pid, "VmHWM")
                results.append(f"{kind}: {seconds:.2f} s ({size / seconds / 1e6:.0f} MB/s), peak "
                               f"memory {max(0, peak - idle) / 1024:.1f} MiB above idle")
            finally:
                process.kill()
                process.wait()
                for name in os.listdir(work):
                    os.remove(os.path.join(work, name))
        print(f"large: a {size >> 20} MiB file saved in a watched folder, {'; '.join(results)} "
              f"(target: under 32 MiB above idle, at least 300 MB/s)")
    finally:
        shutil.rmtree(work)


{"latency": latency, "idle": idle, "kill": kill, "race": race, "large": large}[sys.argv[1]]()
