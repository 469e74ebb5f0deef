#!/bin/bash
# Builds QuickFIX's own example programs (executor, tradeclient) from Debian's libquickfix-doc into
# DIR. Exit 0 when built, 77 with one line saying why when the package or the compiler is missing.
set -u
out="${1:?usage: build_quickfix_examples.sh DIR}"
examples=/usr/share/doc/libquickfix-doc/examples
# The executor's sources are in a C++ folder, the trade client's in its own.
source_dir() { if [ -d "$examples/$1/C++" ]; then echo "$examples/$1/C++"; else echo "$examples/$1"; fi; }
if [ ! -e "$(source_dir executor)/executor.cpp" ] || [ ! -e "$(source_dir tradeclient)/tradeclient.cpp" ]; then
  echo "SKIP: QuickFIX's examples are not installed (apt-get install libquickfix-doc)"
  exit 77
fi
if ! pkg-config --exists quickfix 2>/dev/null && [ ! -e /usr/include/quickfix/Application.h ]; then
  echo "SKIP: QuickFIX's headers are not installed (apt-get install libquickfix-dev)"
  exit 77
fi
mkdir -p "$out"
for program in executor tradeclient; do
  if [ -x "$out/$program" ]; then continue; fi
  # The trade client includes "../../src/getopt-repl.h" from its folder.
  work="$out/build/$program"
  rm -rf "$work" && mkdir -p "$work"
  for f in "$(source_dir "$program")"/*; do
    case "$f" in
      *.cpp|*.h) cp "$f" "$work/" ;;
      *.cpp.gz|*.h.gz) base=$(basename "$f" .gz); zcat "$f" > "$work/$base" ;;
    esac
  done
  # What the examples' own build would generate: the configuration header (SSL on, as Debian's
  # library has it) and the getopt replacement, which is the system's here.
  printf '#define HAVE_SSL 1\n' > "$work/config.h"
  mkdir -p "$out/src"
  printf '#include <unistd.h>\n' | tee "$work/getopt-repl.h" > "$out/src/getopt-repl.h"
  if ! g++ -std=c++14 -O1 -w -I"$work" -o "$out/$program.tmp" "$work"/*.cpp -lquickfix -lpthread -lssl -lcrypto \
      > "$work/build.log" 2>&1; then
    echo "FAIL: building QuickFIX's $program example failed:"
    tail -20 "$work/build.log"
    exit 1
  fi
  mv "$out/$program.tmp" "$out/$program"
done
exit 0
