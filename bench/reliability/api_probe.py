"""What the reliability scripts read of a velk-api under test: its memory as /proc tells it,
percentiles of timings, and the time a normal question takes."""
import http.client
import json
import time


def status_kib(pid, field):
    """A field of /proc/PID/status in KiB (or a count, for "Threads"); -1 when missing."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def question_ms(port, timeout=5):
    """A normal question to 127.0.0.1:PORT: its time in ms, or None when it got no answer."""
    started = time.perf_counter()
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request("POST", "/v1/ask", json.dumps({"message": "ver disco"}),
                           {"Content-Type": "application/json"})
        reply = connection.getresponse()
        ok = reply.status == 200 and json.loads(reply.read()).get("summary")
    except OSError:
        ok = False
    finally:
        connection.close()
    return (time.perf_counter() - started) * 1000.0 if ok else None
