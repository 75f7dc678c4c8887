#!/usr/bin/python3
"""A local SMTP server that keeps every message it receives, for the demo and for trying mox out.

    smtp-capture.py --port 2525 --out DIR      serve on 127.0.0.1 until SIGTERM / Ctrl-C
    smtp-capture.py --show DIR                 print what was received, in arrival order

Each message is written to DIR as NNNN.eml. Nothing leaves the machine.
"""
import argparse
import email
import email.policy
import logging
import os
import pathlib
import signal
import sys
import threading


def serve(port: int, out: pathlib.Path) -> None:
    from aiosmtpd.controller import Controller

    logging.getLogger("mail.log").setLevel(logging.ERROR)
    out.mkdir(parents=True, exist_ok=True)
    lock = threading.Lock()

    class Keep:
        async def handle_DATA(self, server, session, envelope):
            with lock:
                n = len(list(out.glob("*.eml"))) + 1
                path = out / f"{n:04d}.eml"
                path.write_bytes(envelope.original_content or envelope.content)
            return "250 OK kept"

    controller = Controller(Keep(), hostname="127.0.0.1", port=port)
    controller.start()
    print(f"smtp-capture: listening on 127.0.0.1:{port}, keeping mail in {out}", flush=True)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stop.wait()
    controller.stop()


def show(folder: pathlib.Path) -> int:
    files = sorted(folder.glob("*.eml"))
    if not files:
        print("smtp-capture: no mail was received")
        return 1
    for n, path in enumerate(files, 1):
        msg = email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
        print(f"--- mail {n}: {msg['Subject']}")
        print(f"    From: {msg['From']}")
        print(f"    To:   {msg['To']}")
        for part in msg.walk():
            if part.is_multipart():
                continue
            kind = part.get_content_type()
            name = part.get_filename()
            if name or part.get("Content-ID"):
                size = len(part.get_payload(decode=True) or b"")
                facts = [kind, name or "", part.get("Content-ID", ""), f"({size} bytes)"]
                print("    " + " ".join(f for f in facts if f))
            else:
                text = part.get_content().strip().replace("\r\n", "\n")
                print(f"    {kind}: " + text.replace("\n", "\n" + " " * (len(kind) + 6)))
    return 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int)
    parser.add_argument("--out", type=pathlib.Path)
    parser.add_argument("--show", type=pathlib.Path)
    args = parser.parse_args()
    if args.show:
        return show(args.show)
    if not args.port or not args.out:
        parser.error("--port and --out are needed to serve")
    serve(args.port, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
