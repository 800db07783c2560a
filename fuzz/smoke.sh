#!/usr/bin/env bash
# Runs every fuzz target for a few seconds from its seeds (the test fixtures
# and what the seed writer makes). Usage: smoke.sh FUZZ_BUILD_DIR SECONDS
# A crash, a sanitizer report, a leak or a time-out of one input fails the run;
# the input that did it is kept in FUZZ_BUILD_DIR/findings/.
set -uo pipefail
BUILD="$1"
SECONDS_EACH="${2:-10}"
SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="$BUILD/fuzz/bin"
if [ ! -x "$BIN/fuzz_seeds" ]; then
  echo "no fuzz build in $BUILD (scripts/test prepares it)"
  exit 77
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
"$BIN/fuzz_seeds" "$WORK/seeds" || exit 1
FINDINGS="$BUILD/findings"
mkdir -p "$FINDINGS"

# target: seed folders
declare -A SEEDS=(
  [fuzz_text]="$SRC/shared/records/tests/data $SRC/shared/settings/tests/data $SRC/shogi/engine/tests/data"
  [fuzz_proplist]="$SRC/shared/records/tests/data $SRC/go/engine/tests/data"
  [fuzz_settings]="$SRC/shared/settings/tests/data"
  [fuzz_bmp]="$SRC/shared/pictures/tests/data"
  [fuzz_jpeg]="$SRC/shared/pictures/tests/data"
  [fuzz_sgf]="$SRC/go/engine/tests/data $SRC/shared/records/tests/data"
  [fuzz_kif]="$SRC/shogi/engine/tests/data"
  [fuzz_framereader]="$WORK/seeds/framereader"
  [fuzz_frames]="$WORK/seeds/frames"
  [fuzz_login]="$WORK/seeds/login"
  [fuzz_link]="$WORK/seeds/link"
  [fuzz_online_go]="$WORK/seeds/online_go"
  [fuzz_online_shogi]="$WORK/seeds/online_shogi"
  [fuzz_csa]="$SRC/shogi/engine/tests/data"
  [fuzz_engine_replies]="$SRC/fuzz/seeds/engine_replies"
)

failed=0
passed=0
for target in fuzz_text fuzz_proplist fuzz_settings fuzz_bmp fuzz_jpeg fuzz_sgf fuzz_kif \
              fuzz_framereader fuzz_frames fuzz_login fuzz_link fuzz_online_go fuzz_online_shogi \
              fuzz_csa fuzz_engine_replies; do
  corpus="$WORK/corpus/$target"
  mkdir -p "$corpus"
  seeds=()
  for d in ${SEEDS[$target]}; do [ -d "$d" ] && seeds+=("$d"); done
  dict=()
  [ -f "$SRC/fuzz/dicts/$target.dict" ] && dict=(-dict="$SRC/fuzz/dicts/$target.dict")
  log="$WORK/$target.log"
  if "$BIN/$target" "${dict[@]}" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
       -artifact_prefix="$FINDINGS/$target-" -print_final_stats=1 "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    echo "$target: ${runs:-?} inputs, no finding"
    passed=$((passed + 1))
  else
    echo "$target: FAILED"
    tail -n 40 "$log"
    failed=$((failed + 1))
  fi
done
echo "fuzz smoke: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
