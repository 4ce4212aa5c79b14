#!/usr/bin/env python3
"""QUESTIONS (argv[2]) questions asked at once of a velk-api (127.0.0.1:API_PORT, argv[1]) that
runs under a low descriptor limit and whose provider takes a while to answer. Every question must
be answered by the provider ("late answer") or refused with 503: an answer that running out of
descriptors made wrong (the built-in configuration, "provider unreachable", a configuration that
could not be read) fails the run. Prints the counts and the time the last answer took.
"""
import collections
import http.client
import json
import sys
import threading
import time

API_PORT = int(sys.argv[1])
QUESTIONS = int(sys.argv[2])


def ask(outcomes, index):
    connection = http.client.HTTPConnection("127.0.0.1", API_PORT, timeout=120)
    try:
        connection.request("POST", "/v1/ask", json.dumps({"message": "ver disco"}),
                           {"Content-Type": "application/json"})
        reply = connection.getresponse()
        body = reply.read()
        if reply.status == 503:
            outcomes[index] = "503"
        elif reply.status == 200:
            answer = json.loads(body)
            summary = answer.get("summary", "")
            outcomes[index] = "answered" if summary == "late answer" else "wrong: " + (
                summary + " " + " ".join(answer.get("warnings", [])))[:160]
        else:
            outcomes[index] = f"status {reply.status}"
    except OSError as error:
        outcomes[index] = f"no answer: {error}"
    finally:
        connection.close()


def main():
    outcomes = [None] * QUESTIONS
    askers = [threading.Thread(target=ask, args=(outcomes, i)) for i in range(QUESTIONS)]
    started = time.perf_counter()
    for asker in askers:
        asker.start()
    for asker in askers:
        asker.join()
    seconds = time.perf_counter() - started
    counts = collections.Counter(outcomes)
    print(f"in flight: {QUESTIONS} questions in {seconds:.1f} s: "
          + ", ".join(f"{what} x{count}" for what, count in counts.most_common()))
    return 0 if set(counts) <= {"answered", "503"} else 1


sys.exit(main())
