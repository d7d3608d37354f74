"""The HTTP server of the network tests, on 127.0.0.1 at a free port.

Prints "READY PORT" once it listens. Resources:
  /data/N              N bytes (byte i is i % 251), with a Content-Length
  /data/N?slow=MS      the same in 4 KB pieces with MS milliseconds between them
  /nolength/N          N bytes ended by closing the connection (no Content-Length)
  /drop/N              announces 2N bytes, sends N and drops the connection
  /fail                404 Not Found
  /auth/N              N bytes for user "user" with password "secret", else 401
  /headers             the request line and headers as the body
Every request is appended to LOG (argument 1) as "METHOD PATH AUTHORIZATION".
"""
import base64
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG = sys.argv[1] if len(sys.argv) > 1 else None
PATTERN = bytes(i % 251 for i in range(251 * 4096))


def body(n):
    whole, rest = divmod(n, len(PATTERN))
    return PATTERN * whole + PATTERN[:rest]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_bytes(self, data, length=True, slow=0):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if length:
            self.send_header("Content-Length", str(len(data)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if slow:
            for i in range(0, len(data), 4096):
                self.wfile.write(data[i:i + 4096])
                self.wfile.flush()
                time.sleep(slow / 1000.0)
        else:
            view = memoryview(data)
            for i in range(0, len(data), 1 << 20):
                self.wfile.write(view[i:i + (1 << 20)])

    def do_GET(self):
        if LOG:
            with open(LOG, "a") as f:
                f.write("%s %s %s\n" % (self.command, self.path, self.headers.get("Authorization", "-")))
        path, _, query = self.path.partition("?")
        params = dict(p.split("=", 1) for p in query.split("&") if "=" in p)
        parts = path.strip("/").split("/")
        try:
            if parts[0] == "data":
                self.send_bytes(body(int(parts[1])), slow=int(params.get("slow", "0")))
            elif parts[0] == "nolength":
                self.send_bytes(body(int(parts[1])), length=False)
            elif parts[0] == "drop":
                n = int(parts[1])
                self.send_response(200)
                self.send_header("Content-Length", str(2 * n))
                self.end_headers()
                self.wfile.write(body(n))
                self.wfile.flush()
                self.close_connection = True
            elif parts[0] == "auth":
                expected = "Basic " + base64.b64encode(b"user:secret").decode()
                if self.headers.get("Authorization") != expected:
                    self.send_response(401)
                    self.send_header("WWW-Authenticate", 'Basic realm="tests"')
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                else:
                    self.send_bytes(body(int(parts[1])))
            elif parts[0] == "headers":
                text = (self.requestline + "\r\n" + str(self.headers)).encode()
                self.send_bytes(text)
            else:
                self.send_error(404, "Not Found")
        except (BrokenPipeError, ConnectionResetError):
            pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print("READY %d" % server.server_address[1], flush=True)
server.serve_forever()
