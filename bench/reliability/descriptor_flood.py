#!/usr/bin/env python3
"""A velk-api (127.0.0.1:API_PORT, argv[1]) started with a descriptor limit of LIMIT (argv[2]),
flooded with twice that many slow connections that send half a request head, reopened as the
server closes them, for 15 s. Meanwhile a real question (answered from the built-in table) is
asked every 100 ms and timed (target: every one answered, each in under 1 s). The server's log
(argv[3]) must hold no accept error.
"""
import resource
import selectors
import socket
import statistics
import sys
import threading
import time

from api_probe import percentile, question_ms

API_PORT = int(sys.argv[1])
LIMIT = int(sys.argv[2])
API_LOG = sys.argv[3]
FLOOD = 2 * LIMIT
FLOOD_SECONDS = 15


def main():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    if hard < FLOOD + 256:
        print(f"descriptor flood: this shell allows {hard} descriptors, {FLOOD + 256} needed")
        return 1
    selector = selectors.DefaultSelector()
    opened = 0
    closed_by_server = 0

    def connect():
        nonlocal opened
        peer = socket.socket()
        peer.setblocking(False)
        peer.connect_ex(("127.0.0.1", API_PORT))
        selector.register(peer, selectors.EVENT_WRITE)
        opened += 1

    timings = []
    stop = threading.Event()

    def ask_meanwhile():
        while not stop.is_set():
            timings.append(question_ms(API_PORT))
            time.sleep(0.1)

    asker = threading.Thread(target=ask_meanwhile)
    for _ in range(FLOOD):
        connect()
    asker.start()
    started = time.perf_counter()
    while time.perf_counter() - started < FLOOD_SECONDS:
        for key, events in selector.select(timeout=0.2):
            peer = key.fileobj
            if events & selectors.EVENT_WRITE:
                try:
                    peer.send(b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n")
                    selector.modify(peer, selectors.EVENT_READ)
                    continue
                except OSError:
                    pass
            selector.unregister(peer)
            peer.close()
            closed_by_server += 1
            connect()
    stop.set()
    asker.join()
    for key in list(selector.get_map().values()):
        key.fileobj.close()
    answered = [ms for ms in timings if ms is not None]
    with open(API_LOG, errors="replace") as log:
        accept_errors = sum(1 for line in log if "accept error" in line)
    print(f"descriptor flood: velk-api limited to {LIMIT} descriptors, {FLOOD} slow connections "
          f"held for {FLOOD_SECONDS} s; {opened} opened, {closed_by_server} closed by the server")
    if answered:
        print(f"   real questions meanwhile: {len(answered)}/{len(timings)} answered, "
              f"p50 {statistics.median(answered):.1f} ms, p99 {percentile(answered, 0.99):.1f} ms, "
              f"max {max(answered):.1f} ms; accept errors logged: {accept_errors}")
    else:
        print(f"   real questions meanwhile: none of {len(timings)} answered")
    ok = (answered and len(answered) == len(timings) and max(answered) < 1000.0
          and accept_errors == 0)
    print("descriptor flood:", "PASS" if ok else "FAIL")
    return 0 if ok else 1


sys.exit(main())
