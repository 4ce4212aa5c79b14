#!/usr/bin/env python3
"""A chat-completions provider that takes DELAY seconds (argv[2], default 5) to answer every
POST, on 127.0.0.1:PORT (argv[1]). Many requests may wait at once."""
import http.server
import json
import sys
import time

port = int(sys.argv[1])
delay = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
answer = json.dumps({
    "answer_type": "info", "risk": "low", "summary": "late answer",
    "commands": [], "warnings": [], "validation_steps": [], "rollback_steps": [],
})
body = json.dumps({"choices": [{"message": {"role": "assistant", "content": answer}}]}).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        time.sleep(delay)
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    request_queue_size = 4096
    daemon_threads = True


Server(("127.0.0.1", port), Handler).serve_forever()
