#!/usr/bin/python3
"""Times binascii.b2a_qp over a file: prints the mean processor seconds per call of N calls."""
import binascii
import sys
import time

data = open(sys.argv[1], "rb").read()
runs = int(sys.argv[2])
binascii.b2a_qp(data)  # warm up
start = time.process_time()
for _ in range(runs):
    binascii.b2a_qp(data)
print("%.9f" % ((time.process_time() - start) / runs))
