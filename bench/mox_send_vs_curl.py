#!/usr/bin/python3
"""Start-up cost of the mox program: one `mox send` per mail against one curl process per mail,
side by side in one run on the same loopback sink (postfix's smtp-sink), plus `mox --help` and
/bin/true for the cost of starting a process at all.

    bench/mox_send_vs_curl.py [--mox PATH] [--rounds N] [--compare PATH]

--compare adds another mox program (an earlier build, say) to the same rounds.

Each round runs every program once, in an order that rotates from round to round, so that a
busy machine weighs on all of them alike. Reported per program: the median wall time and the
median processor time (user + system) of one run.
"""

import argparse
import os
import random
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def free_port():
    # The e-mail device takes ports up to 32767 only.
    for port in random.sample(range(20000, 32768), 200):
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    sys.exit("no free port between 20000 and 32767")


def wait_for_port(port, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    sys.exit(f"smtp-sink did not listen on port {port}")


def run_once(argv, env):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    result = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mox", default=os.path.join(ROOT, "build/bench/apps/mox/mox"))
    parser.add_argument("--rounds", type=int, default=300)
    parser.add_argument("--compare", help="another mox program to run in the same rounds")
    args = parser.parse_args()
    for tool in (args.mox, args.compare or args.mox, "/usr/sbin/smtp-sink", shutil.which("curl")):
        if not tool or not os.access(tool, os.X_OK):
            sys.exit(f"missing {tool or 'curl'} (scripts/install-deps --bench; build mox first)")

    with tempfile.TemporaryDirectory(prefix="mox-startup-") as scratch:
        env = dict(os.environ, KORVA_HOME=os.path.join(scratch, "korva"), HOME=scratch)
        for key in ("ODBCINI", "ODBCSYSINI", "PGPASSFILE"):
            env.pop(key, None)
        port = free_port()
        sink_cmd = ["/usr/sbin/smtp-sink"] + (["-u", "nobody"] if os.geteuid() == 0 else []) + [f"127.0.0.1:{port}", "256"]
        sink = subprocess.Popen(sink_cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for_port(port)
            for setup in (["init"],
                          ["email-device", "set", "--host", "127.0.0.1", "--port", str(port),
                           "--sender-address", "alarms@example.com"],
                          ["reg", "set", "SMTPSecurity", "REG_SZ", "none"]):
                run_once([args.mox] + setup, env)
            mail = os.path.join(scratch, "mail.txt")
            with open(mail, "wb") as f:
                f.write(b"From: alarms@example.com\r\nTo: ops@example.com\r\nSubject: Door 4 forced\r\n\r\n"
                        b"Hall B, 22:14\r\n")
            programs = {
                "mox send": [args.mox, "send", "--to", "ops@example.com", "--subject", "Door 4 forced",
                             "--body", "Hall B, 22:14"],
                "curl": ["curl", "-s", f"smtp://127.0.0.1:{port}", "--mail-from", "alarms@example.com",
                         "--mail-rcpt", "ops@example.com", "-T", mail],
                "mox --help": [args.mox, "--help"],
                "/bin/true": ["/bin/true"],
            }
            if args.compare:
                programs["compared send"] = [args.compare] + programs["mox send"][1:]
                programs["compared help"] = [args.compare, "--help"]
            names = list(programs)
            walls = {name: [] for name in names}
            cpus = {name: [] for name in names}
            for round_ in range(args.rounds):
                shift = round_ % len(names)
                for name in names[shift:] + names[:shift]:
                    wall, cpu = run_once(programs[name], env)
                    walls[name].append(wall)
                    cpus[name].append(cpu)
        finally:
            sink.terminate()
            sink.wait()

    print(f"{args.rounds} rounds, {os.cpu_count()} processors, load {os.getloadavg()[0]:.1f}")
    print(f"{'program':<13} {'wall ms':>9} {'cpu ms':>9}   (medians of one run)")
    for name in names:
        print(f"{name:<13} {statistics.median(walls[name]) * 1e3:9.2f} {statistics.median(cpus[name]) * 1e3:9.2f}")
    for name in ("mox send", "compared send"):
        if name in walls:
            wall = statistics.median(walls[name]) / statistics.median(walls["curl"])
            cpu = statistics.median(cpus[name]) / statistics.median(cpus["curl"])
            print(f"{name} / curl: {wall:.2f} (wall), {cpu:.2f} (cpu)")

if __name__ == "__main__":
    main()
