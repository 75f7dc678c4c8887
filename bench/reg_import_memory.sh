#!/usr/bin/env bash
# Peak memory of `mox reg import` against the size of the .reg file: a 20 MB file of 2,000 keys
# with 100 strings and 10 binary values each, and a one-value file for the program's own base.
# The import reads the file line by line, so the difference should stay far below the file size.
#   bench/reg_import_memory.sh [MOX]      (default: build/bench/apps/mox/mox)
set -euo pipefail
mox=$(realpath "${1:-build/bench/apps/mox/mox}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
with open(f"{work}/big.reg", "w") as f:
    f.write("Windows Registry Editor Version 5.00\n\n")
    for k in range(2000):
        f.write(f"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korva\\Bench\\Key{k}]\n")
        for v in range(100):
            f.write(f'"Value{v}"="{"x" * 80}"\n')
            if v % 10 == 0:
                f.write(f'"Blob{v}"=hex:{",".join(["ab"] * 20)}\n')
        f.write("\n")
with open(f"{work}/small.reg", "w") as f:
    f.write('Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korva\\Small]\n"A"=dword:1\n')
PY

peak_kb() {  # peak_kb FILE: the import's peak resident memory in kB, into a fresh installation
  rm -rf "$work/home"
  mkdir -p "$work/home"
  KORVA_HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" /usr/bin/time -f %M -o "$work/peak" "$mox" reg import "$1"
  cat "$work/peak"
}
base=$(peak_kb "$work/small.reg")
big=$(peak_kb "$work/big.reg")
size_kb=$(( $(stat -c %s "$work/big.reg") / 1024 ))
echo "file ${size_kb} kB; peak ${big} kB, ${base} kB for a one-value file"
awk -v b="$base" -v p="$big" -v s="$size_kb" 'BEGIN { printf "import memory beyond the base: %.2fx the file size\n", (p - b) / s }'
