"""The HTTP server a movie's loads talk to, on 127.0.0.1 at a free port.

Prints "READY PORT" once it listens. Resources:
  GET  /vars     the variables "a=1&b=two%20words"
  GET  /file     the text "downloaded text"
  POST /echo     "method=POST&type=TYPE&body=BODY" (TYPE and BODY URL-encoded)
  POST /upload   a multipart form: each file part is saved as FOLDER/FIELD-FILENAME
                 (FOLDER is argument 1), its other fields as FOLDER/FIELD
  anything else  404 Not Found
"""
import email
import email.policy
import os
import sys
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
        elif self.path == "/file":
            self.answer(200, "downloaded text")
        else:
            self.answer(404, "not here")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path == "/echo":
            quote = urllib.parse.quote
            self.answer(200, "method=POST&type=%s&body=%s" % (
                quote(self.headers.get("Content-Type", ""), safe=""), quote(body.decode("latin-1"), safe="")))
        elif self.path == "/upload" and len(sys.argv) > 1:
            self.save_form(body)
            self.answer(200, "saved")
        else:
            self.answer(404, "not here")

    def save_form(self, body):
        head = b"Content-Type: " + self.headers.get("Content-Type", "").encode() + b"\r\n\r\n"
        form = email.message_from_bytes(head + body, policy=email.policy.HTTP)
        for part in form.iter_parts():
            field = part.get_param("name", header="content-disposition")
            name = field + ("-" + part.get_filename() if part.get_filename() else "")
            with open(os.path.join(sys.argv[1], os.path.basename(name)), "wb") as out:
                out.write(part.get_payload(decode=True))


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("READY %d" % server.server_address[1], flush=True)
server.serve_forever()
