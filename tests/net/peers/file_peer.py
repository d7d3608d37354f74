"""Serves the files of a folder over HTTP on 127.0.0.1 at a free port.

Prints "READY PORT" once it listens. GET /NAME sends the file NAME of the folder
(argument 1) with a Content-Length; /NAME?slow=MS sends it in 4 KB pieces with
MS milliseconds between them. A missing file is 404 Not Found.
"""
import os
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = sys.argv[1]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path, _, query = self.path.partition("?")
        params = dict(p.split("=", 1) for p in query.split("&") if "=" in p)
        name = os.path.basename(path)
        full = os.path.join(ROOT, name)
        if not name or not os.path.isfile(full):
            self.send_error(404)
            return
        with open(full, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        slow = int(params.get("slow", "0"))
        try:
            for i in range(0, len(data), 4096):
                self.wfile.write(data[i:i + 4096])
                self.wfile.flush()
                if slow:
                    time.sleep(slow / 1000.0)
        except (BrokenPipeError, ConnectionResetError):
            pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("READY %d" % server.server_address[1], flush=True)
server.serve_forever()
