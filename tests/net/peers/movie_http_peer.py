"""The HTTP server a movie's loads talk to, on 127.0.0.1 at a free port.

Prints "READY PORT" once it listens. Resources:
  GET  /vars     the variables "a=1&b=two%20words"
  POST /echo     "method=POST&type=TYPE&body=BODY" (TYPE and BODY URL-encoded)
  anything else  404 Not Found
"""
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, text):
        data = text.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        # The movie's own variables come as the query.
        if self.path.split("?")[0] == "/vars":
            self.answer(200, "a=1&b=two%20words")
        else:
            self.answer(404, "not here")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path == "/echo":
            quote = urllib.parse.quote
            self.answer(200, "method=POST&type=%s&body=%s" % (
                quote(self.headers.get("Content-Type", ""), safe=""), quote(body.decode("latin-1"), safe="")))
        else:
            self.answer(404, "not here")


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("READY %d" % server.server_address[1], flush=True)
server.serve_forever()
