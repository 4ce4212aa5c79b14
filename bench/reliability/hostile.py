#!/usr/bin/env python3
"""Peak resident memory of a fresh velk-api (127.0.0.1:API_PORT, argv[1], process id argv[2])
whose active provider sends a 1 GiB reply, against what one hostile peer can send.

1. A trailer flood: one chunked question whose trailer is 1 GiB of fields, sent until the
   server stops reading (target: peak under 64 MiB above idle).
2. One question to the provider that sends 1 GiB (target: peak under 64 MiB above idle plus
   the 16 MiB the client reads at most).
"""
import http.client
import json
import socket
import sys
import time

API_PORT = int(sys.argv[1])
API_PID = int(sys.argv[2])
MIB = 1 << 20


def status_kib(field):
    with open(f"/proc/{API_PID}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def trailer_flood():
    body = b'{"message":"ver disco"}'
    head = (b"POST /v1/ask HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            b"Transfer-Encoding: chunked\r\n\r\n" + b"%x\r\n" % len(body) + body + b"\r\n0\r\n")
    block = b"X-Flood: " + b"f" * 100 + b"\r\n"
    block = block * (MIB // len(block))
    connection = socket.create_connection(("127.0.0.1", API_PORT), timeout=10)
    sent = 0
    answer = b""
    try:
        connection.sendall(head)
        while sent < 1024 * MIB:
            connection.sendall(block)
            sent += len(block)
    except (BrokenPipeError, ConnectionResetError, socket.timeout):
        pass
    try:
        answer = connection.recv(4096)
    except OSError:
        pass
    connection.close()
    status = answer.split(b" ")[1].decode() if answer.startswith(b"HTTP/1.1 ") else "none"
    return sent, status


def huge_reply():
    connection = http.client.HTTPConnection("127.0.0.1", API_PORT, timeout=60)
    connection.request("POST", "/v1/ask", json.dumps({"message": "hola"}),
                       {"Content-Type": "application/json"})
    reply = json.loads(connection.getresponse().read())
    connection.close()
    return (reply.get("warnings") or ["no warning"])[0]


def main():
    time.sleep(0.5)
    idle = status_kib("VmHWM")
    print(f"0. fresh velk-api: peak resident memory {idle} KiB")
    sent, status = trailer_flood()
    flood_peak = status_kib("VmHWM")
    print(f"1. trailer flood: {sent // MIB} MiB sent before the server stopped reading, "
          f"answer {status}; peak {flood_peak} KiB, {(flood_peak - idle) // 1024} MiB above idle")
    warning = huge_reply()
    reply_peak = status_kib("VmHWM")
    print(f"2. provider reply of 1 GiB: \"{warning}\"; peak {reply_peak} KiB, "
          f"{(reply_peak - idle) // 1024} MiB above idle")
    ok = (status == "431" and flood_peak - idle < 64 * 1024 and "invalid response" in warning
          and reply_peak - idle < (64 + 16) * 1024)
    print("hostile peers:", "PASS" if ok else "FAIL")
    return 0 if ok else 1


sys.exit(main())
