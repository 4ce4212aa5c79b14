#!/usr/bin/env python3
"""Reliability checks against a running velk-api (127.0.0.1:API_PORT, argv[1], process id
argv[2]) whose active provider answers slowly. Every loop is bounded in count and time.

1. 200 questions in flight to the slow provider; meanwhile GET /health is timed: p50, p99, max.
2. 200 idle connections that send nothing; other clients must still be served.
3. 3 MB bodies, with a length and chunked, must get 413.
4. Resident memory of velk-api before, at its peak, and after.
"""
import http.client
import json
import socket
import statistics
import sys
import threading
import time

API_PORT = int(sys.argv[1])
API_PID = int(sys.argv[2])
QUESTIONS = 200
HEALTH_SAMPLES = 300


def rss_kib(field="VmRSS"):
    with open(f"/proc/{API_PID}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def health_latency_ms(timeout=5.0):
    started = time.perf_counter()
    connection = http.client.HTTPConnection("127.0.0.1", API_PORT, timeout=timeout)
    try:
        connection.request("GET", "/health")
        reply = connection.getresponse()
        reply.read()
        if reply.status != 200:
            raise RuntimeError(f"/health answered {reply.status}")
    finally:
        connection.close()
    return (time.perf_counter() - started) * 1000.0


def ask(results, index):
    body = json.dumps({"message": f"pregunta {index}"})
    connection = http.client.HTTPConnection("127.0.0.1", API_PORT, timeout=70)
    try:
        connection.request("POST", "/v1/ask", body, {"Content-Type": "application/json"})
        reply = connection.getresponse()
        answer = json.loads(reply.read())
        results[index] = answer.get("summary")
    except Exception as error:  # noqa: BLE001 - every failure is counted
        results[index] = f"failed: {error}"
    finally:
        connection.close()


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def questions_in_flight():
    print(f"1. {QUESTIONS} questions in flight to a provider that takes 5 s")
    results = [None] * QUESTIONS
    threads = [threading.Thread(target=ask, args=(results, i)) for i in range(QUESTIONS)]
    started = time.perf_counter()
    for thread in threads:
        thread.start()
    time.sleep(0.5)  # let the questions reach the provider
    latencies = []
    while len(latencies) < HEALTH_SAMPLES and time.perf_counter() - started < 4.5:
        latencies.append(health_latency_ms())
        time.sleep(0.01)
    peak_threads = rss_kib("Threads")
    for thread in threads:
        thread.join(timeout=80)
    elapsed = time.perf_counter() - started
    answered = sum(1 for r in results if r == "late answer")
    print(f"   /health during the load: {len(latencies)} samples, "
          f"p50 {statistics.median(latencies):.1f} ms, p99 {percentile(latencies, 0.99):.1f} ms, "
          f"max {max(latencies):.1f} ms")
    print(f"   questions answered by the provider: {answered}/{QUESTIONS} in {elapsed:.1f} s; "
          f"velk-api threads at the peak: {peak_threads}")
    return percentile(latencies, 0.99), answered


def idle_connections():
    print("2. 200 idle connections that send nothing")
    idle = [socket.create_connection(("127.0.0.1", API_PORT), timeout=5) for _ in range(200)]
    try:
        time.sleep(0.3)
        latencies = [health_latency_ms(timeout=3.0) for _ in range(50)]
        print(f"   /health while they wait: 50/50 answered, p99 {percentile(latencies, 0.99):.1f} ms, "
              f"max {max(latencies):.1f} ms")
        return max(latencies)
    finally:
        for connection in idle:
            connection.close()


def oversized_bodies():
    print("3. 3 MB bodies")
    payload = b'{"message":"' + b"a" * (3 * 1024 * 1024) + b'"}'
    statuses = {}
    connection = http.client.HTTPConnection("127.0.0.1", API_PORT, timeout=10)
    connection.request("POST", "/v1/ask", payload, {"Content-Type": "application/json"})
    statuses["with length"] = connection.getresponse().status
    connection.close()

    def chunks():
        for offset in range(0, len(payload), 65536):
            yield payload[offset:offset + 65536]

    connection = http.client.HTTPConnection("127.0.0.1", API_PORT, timeout=10)
    try:
        connection.request("POST", "/v1/ask", chunks(), {"Content-Type": "application/json"},
                           encode_chunked=True)
        statuses["chunked"] = connection.getresponse().status
    except (BrokenPipeError, ConnectionResetError):
        # The server may answer and close before the whole body is sent; read what it said.
        statuses["chunked"] = connection.getresponse().status
    connection.close()
    for kind, status in statuses.items():
        print(f"   {kind}: {status}")
    return all(status == 413 for status in statuses.values())


def main():
    before = rss_kib()
    p99, answered = questions_in_flight()
    idle_max = idle_connections()
    refused = oversized_bodies()
    peak = rss_kib("VmHWM")
    time.sleep(12)  # idle workers leave after 10 s
    after = rss_kib()
    print(f"4. velk-api resident memory: {before} KiB before, peak {peak} KiB, {after} KiB "
          f"12 s after the load ({rss_kib('Threads')} threads)")
    ok = p99 < 50.0 and answered == QUESTIONS and idle_max < 1000.0 and refused
    print("reliability:", "PASS" if ok else "FAIL")
    return 0 if ok else 1


sys.exit(main())
