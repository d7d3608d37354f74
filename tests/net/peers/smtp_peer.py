"""The SMTP sink of the mail tests, on 127.0.0.1 at a free port (or argument 2).

Prints "READY PORT" once it listens. Every message it accepts is appended to LOG
(argument 1) as one JSON object a line: the greeting name, the envelope sender and
recipients and the message text. Recipients whose address starts with "refused"
are refused (550). Argument 3 "helo-only" refuses EHLO, so clients fall back to HELO;
"slow" answers each message after one and a half seconds.
"""
import asyncio
import json
import sys

from aiosmtpd.smtp import SMTP

LOG = sys.argv[1]
PORT = int(sys.argv[2]) if len(sys.argv) > 2 else 0
MODE = sys.argv[3] if len(sys.argv) > 3 else ""
HELO_ONLY = MODE == "helo-only"


class Recorder:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refused"):
            return "550 5.1.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        record = {"helo": session.host_name, "from": envelope.mail_from, "rcpt": envelope.rcpt_tos,
                  "data": envelope.content.decode("utf-8", "replace")}
        if MODE == "slow":
            await asyncio.sleep(1.5)
        with open(LOG, "a") as f:
            f.write(json.dumps(record) + "\n")
        return "250 Message accepted"


class HeloOnly(SMTP):
    async def smtp_EHLO(self, arg):
        await self.push("502 5.5.1 EHLO not implemented")


async def main():
    loop = asyncio.get_running_loop()
    kind = HeloOnly if HELO_ONLY else SMTP
    server = await loop.create_server(lambda: kind(Recorder(), hostname="sink.test"), "127.0.0.1", PORT)
    print("READY %d" % server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
