#!/usr/bin/env python3
"""Reliability checks against a running velk-api (127.0.0.1:API_PORT, argv[1], process id
argv[2]) whose active provider answers slowly. Every loop is bounded in count and time.

0. Resident memory of the idle server (target at most 12 MiB).
1. 1,000 questions in flight to the slow provider, all answered in under 7.5 s; meanwhile
   GET /health is timed: p50, p99 (target under 50 ms), max.
2. 10,000 idle connections that send nothing: resident memory at most 64 MiB, no new threads,
   and other clients still served.
3. 4,000 connections trickling one header byte a second for 20 s (reconnecting when the server
   cuts them): GET /health p99 under 50 ms meanwhile.
4. A flood of headers (200,000 per request on 50 connections) gets 431, and the memory is given
   back afterwards.
5. 3 MB bodies, with a length and chunked, must get 413.
6. Resident memory of velk-api at its peak and after.
"""
import http.client
import json
import resource
import selectors
import socket
import statistics
import sys
import threading
import time

API_PORT = int(sys.argv[1])
API_PID = int(sys.argv[2])
QUESTIONS = 1000
IDLE = 10000
TRICKLERS = 4000
TRICKLE_SECONDS = 20
FLOODERS = 50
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


def ask(results, index, finished=None):
    body = json.dumps({"message": f"pregunta {index}"})
    connection = http.client.HTTPConnection("127.0.0.1", API_PORT, timeout=70)
    try:
        connection.request("POST", "/v1/ask", body, {"Content-Type": "application/json"})
        reply = connection.getresponse()
        answer = json.loads(reply.read())
        results[index] = answer.get("summary")
        if finished is not None:
            finished[index] = time.perf_counter()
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
    finished = [None] * QUESTIONS
    threads = [threading.Thread(target=ask, args=(results, i, finished))
               for i in range(QUESTIONS)]
    started = time.perf_counter()
    for thread in threads:
        thread.start()
    all_sent = time.perf_counter() - started
    time.sleep(1.0)  # let the questions reach the provider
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
    done = sorted(t - started for t in finished if t is not None)
    print(f"   questions answered by the provider: {answered}/{QUESTIONS} in {elapsed:.1f} s "
          f"(client threads all started after {all_sent:.1f} s; first answer at "
          f"{done[0] if done else 0:.1f} s, last at {done[-1] if done else 0:.1f} s); "
          f"velk-api threads at the peak: {peak_threads}")
    return percentile(latencies, 0.99), answered, elapsed


def idle_connections():
    print(f"2. {IDLE} idle connections that send nothing")
    threads_before = rss_kib("Threads")
    rss_before = rss_kib()
    idle = []
    try:
        for _ in range(IDLE):
            idle.append(socket.create_connection(("127.0.0.1", API_PORT), timeout=5))
        time.sleep(1.0)  # the server has accepted them all
        rss = rss_kib()
        threads = rss_kib("Threads")
        latencies = [health_latency_ms(timeout=3.0) for _ in range(50)]
        print(f"   resident memory {rss_before} -> {rss} KiB, threads {threads_before} -> {threads}; "
              f"/health meanwhile: 50/50 answered, p99 {percentile(latencies, 0.99):.1f} ms")
        return rss <= 64 * 1024 and threads <= threads_before and max(latencies) < 1000.0
    finally:
        for connection in idle:
            connection.close()


def trickling_connections():
    print(f"3. {TRICKLERS} connections trickling a header byte a second for {TRICKLE_SECONDS} s")
    selector = selectors.DefaultSelector()
    open_sockets = set()
    cut = 0

    def connect():
        connection = socket.socket()
        connection.setblocking(False)
        connection.connect_ex(("127.0.0.1", API_PORT))
        open_sockets.add(connection)
        selector.register(connection, selectors.EVENT_READ)
        return connection

    for _ in range(TRICKLERS):
        connect()
    time.sleep(0.5)
    for connection in list(open_sockets):
        try:
            connection.send(b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n")
        except OSError:
            pass
    latencies = []
    stop = threading.Event()

    def sample():
        while not stop.is_set():
            latencies.append(health_latency_ms(timeout=5.0))
            time.sleep(0.02)

    sampler = threading.Thread(target=sample)
    sampler.start()
    started = time.perf_counter()
    next_tick = started
    try:
        while time.perf_counter() - started < TRICKLE_SECONDS:
            for key, _ in selector.select(timeout=max(0.0, next_tick - time.perf_counter())):
                connection = key.fileobj
                try:
                    data = connection.recv(4096)
                except OSError:
                    data = b""
                if not data:
                    cut += 1
                    selector.unregister(connection)
                    open_sockets.discard(connection)
                    connection.close()
                    fresh = connect()
                    try:
                        fresh.send(b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n")
                    except OSError:
                        pass
            if time.perf_counter() >= next_tick:
                for connection in list(open_sockets):
                    try:
                        connection.send(b"X")
                    except OSError:
                        pass
                next_tick += 1.0
    finally:
        stop.set()
        sampler.join()
        for connection in open_sockets:
            selector.unregister(connection)
            connection.close()
    p99 = percentile(latencies, 0.99)
    print(f"   /health meanwhile: {len(latencies)} samples, p50 {statistics.median(latencies):.1f} ms, "
          f"p99 {p99:.1f} ms, max {max(latencies):.1f} ms; connections cut by the server: {cut}")
    return p99 < 50.0


def header_flood():
    print(f"4. {FLOODERS} requests of 200,000 headers each")
    head = b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n" + b"X-a: b\r\n" * 200000 + b"\r\n"
    before = rss_kib()
    answers = []

    def flood():
        connection = socket.create_connection(("127.0.0.1", API_PORT), timeout=10)
        try:
            connection.sendall(head)
        except OSError:
            pass
        try:
            answers.append(connection.recv(4096).split(b"\r\n", 1)[0].decode())
        except OSError as error:
            answers.append(f"failed: {error}")
        connection.close()

    threads = [threading.Thread(target=flood) for _ in range(FLOODERS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=30)
    peak = rss_kib()
    time.sleep(2)
    after = rss_kib()
    refused = sum(1 for answer in answers if answer.startswith("HTTP/1.1 431"))
    print(f"   431 answers: {refused}/{FLOODERS}; resident memory {before} KiB before, "
          f"{peak} KiB right after, {after} KiB 2 s later")
    return refused == FLOODERS and after <= before + 8 * 1024


def oversized_bodies():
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
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    time.sleep(0.5)
    before = rss_kib()
    print(f"0. idle velk-api: resident memory {before} KiB, {rss_kib('Threads')} threads")
    p99, answered, elapsed = questions_in_flight()
    time.sleep(11)  # the workers of the questions leave after 10 s idle
    idle_ok = idle_connections()
    trickle_ok = trickling_connections()
    flood_ok = header_flood()
    print("5. 3 MB bodies")
    refused = oversized_bodies()
    peak = rss_kib("VmHWM")
    time.sleep(12)  # idle workers leave after 10 s
    after = rss_kib()
    print(f"6. velk-api resident memory: {before} KiB before, peak {peak} KiB, {after} KiB "
          f"12 s after the load ({rss_kib('Threads')} threads)")
    ok = (p99 < 50.0 and answered == QUESTIONS and elapsed < 7.5 and idle_ok and trickle_ok
          and flood_ok and refused and before <= 12 * 1024)
    print("reliability:", "PASS" if ok else "FAIL")
    return 0 if ok else 1


sys.exit(main())
