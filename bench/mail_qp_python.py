#!/usr/bin/python3
"""Times binascii.b2a_qp over a file: prints the best seconds per call of N calls."""
import binascii
import sys
import time

data = open(sys.argv[1], "rb").read()
runs = int(sys.argv[2])
best = float("inf")
for _ in range(runs):
    start = time.perf_counter()
    binascii.b2a_qp(data)
    best = min(best, time.perf_counter() - start)
print("%.9f" % best)
