#!/usr/bin/env python3
"""A fresh velk-api (127.0.0.1:API_PORT, argv[1], process id argv[2]) against peers that each
declare a 2 MiB question, send all of it but the last byte, and stall.

1,000 such connections at once, sent as fast as loopback takes them (at most 30 s), then held
stalled for 5 s. Meanwhile GET /health is timed. Reported: the peak resident memory above idle
(target under 320 MiB), /health p99 (target under 50 ms, every sample answered), how many
bodies the server held and how many it refused with 503, and the time a normal question takes
while they stall and once they have closed (target: answered, under 1 s).
"""
import http.client
import multiprocessing
import selectors
import socket
import statistics
import sys
import time

from api_probe import percentile, question_ms, status_kib

API_PORT = int(sys.argv[1])
API_PID = int(sys.argv[2])
PEERS = 1000
BODY = 2 * 1024 * 1024
SEND_SECONDS = 30
STALL_SECONDS = 5


def sample_health(stop, results):
    """GET /health every 20 ms until `stop` is set; sends the latencies and the failure count."""
    latencies, failures = [], 0
    while not stop.is_set():
        started = time.perf_counter()
        connection = http.client.HTTPConnection("127.0.0.1", API_PORT, timeout=5)
        try:
            connection.request("GET", "/health")
            reply = connection.getresponse()
            reply.read()
            if reply.status == 200:
                latencies.append((time.perf_counter() - started) * 1000.0)
            else:
                failures += 1
        except OSError:
            failures += 1
        finally:
            connection.close()
        time.sleep(0.02)
    results.send((latencies, failures))


class HealthSampler:
    """The sampler runs in a process of its own, so the peers' sending never delays it."""

    def __init__(self):
        self.stop = multiprocessing.Event()
        self.results, sender = multiprocessing.Pipe(duplex=False)
        self.process = multiprocessing.Process(target=sample_health, args=(self.stop, sender))
        self.latencies, self.failures = [], 0

    def start(self):
        self.process.start()

    def join(self):
        self.stop.set()
        self.latencies, self.failures = self.results.recv()
        self.process.join()


def stalled_peers():
    head = (b"POST /v1/ask HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            b"Content-Length: %d\r\n\r\n" % BODY)
    body = b'{"message":"' + b"a" * (BODY - 14) + b'"}'
    request = memoryview(head + body[:-1])
    selector = selectors.DefaultSelector()
    sent = {}
    answers = {}
    for _ in range(PEERS):
        peer = socket.socket()
        peer.setblocking(False)
        peer.connect_ex(("127.0.0.1", API_PORT))
        sent[peer] = 0
        selector.register(peer, selectors.EVENT_READ | selectors.EVENT_WRITE)
    started = time.perf_counter()
    sending = len(sent)
    while sending and time.perf_counter() - started < SEND_SECONDS:
        for key, events in selector.select(timeout=1.0):
            peer = key.fileobj
            if events & selectors.EVENT_READ:
                try:
                    answers[peer] = peer.recv(4096)
                except OSError:
                    answers[peer] = b""
                selector.unregister(peer)
                if sent[peer] < len(request):
                    sending -= 1
                continue
            try:
                sent[peer] += peer.send(request[sent[peer]:])
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                answers.setdefault(peer, b"")
                selector.unregister(peer)
                sending -= 1
                continue
            if sent[peer] == len(request):
                selector.modify(peer, selectors.EVENT_READ)
                sending -= 1
    send_time = time.perf_counter() - started
    # While they stall, the server answers those it refused after their bytes were sent.
    stall_end = time.perf_counter() + STALL_SECONDS
    while time.perf_counter() < stall_end:
        for key, _ in selector.select(timeout=max(0.0, stall_end - time.perf_counter())):
            try:
                answers[key.fileobj] = key.fileobj.recv(4096)
            except OSError:
                answers[key.fileobj] = b""
            selector.unregister(key.fileobj)
    refused = sum(1 for answer in answers.values() if answer.startswith(b"HTTP/1.1 503 "))
    held = sum(1 for peer, count in sent.items() if count == len(request) and peer not in answers)
    return sent, selector, refused, held, send_time


def main():
    time.sleep(0.5)
    idle = status_kib(API_PID, "VmRSS")
    print(f"stalled 2 MiB bodies: {PEERS} peers; idle velk-api {idle} KiB")
    sampler = HealthSampler()
    sampler.start()
    peers, selector, refused, held, send_time = stalled_peers()
    stalled_question = question_ms(API_PORT)
    sampler.join()
    peak = status_kib(API_PID, "VmHWM")
    for peer in peers:
        peer.close()
    selector.close()
    time.sleep(0.5)
    after_question = question_ms(API_PORT)
    latencies = sampler.latencies or [float("inf")]
    p99 = percentile(latencies, 0.99)
    above = (peak - idle) // 1024
    print(f"   sent in {send_time:.1f} s: {held} bodies held stalled, {refused} refused with 503")
    print(f"   peak resident memory {peak} KiB, {above} MiB above idle")
    print(f"   /health meanwhile: {len(sampler.latencies)} answered, {sampler.failures} failed, "
          f"p50 {statistics.median(latencies):.1f} ms, p99 {p99:.1f} ms, max {max(latencies):.1f} ms")
    shown = lambda ms: "not answered" if ms is None else f"{ms:.1f} ms"  # noqa: E731
    print(f"   a normal question while they stall: {shown(stalled_question)}; "
          f"once they closed: {shown(after_question)}")
    ok = (above < 320 and sampler.failures == 0 and p99 < 50.0 and stalled_question is not None
          and stalled_question < 1000.0 and after_question is not None)
    print("stalled bodies:", "PASS" if ok else "FAIL")
    return 0 if ok else 1


sys.exit(main())
