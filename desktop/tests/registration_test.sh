#!/usr/bin/env bash
# The desktop entries and MIME types of the program folder are valid, and the
# registration step makes SGF files open with TokiGo and KIF files with darido.
# Runs against a throw-away XDG data folder; the user's own is never touched.
set -euo pipefail
BIN="$1"
REGISTER="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }

for entry in suiban-tokigo suiban-darido suiban; do
  file="$BIN/desktop/$entry.desktop"
  [ -f "$file" ] || fail "$file is missing"
  desktop-file-validate "$file" || fail "$entry.desktop is not a valid desktop entry"
done
xmllint --noout "$BIN/desktop/suiban-records.xml" || fail "the MIME package is not well-formed XML"

# The entries start the programs of this folder, in this folder (sounds are
# found relative to the working folder), with the file as the argument.
grep -qx "Exec=\"$BIN/TokiGo\" %f" "$BIN/desktop/suiban-tokigo.desktop" || fail "TokiGo's Exec line"
grep -qx "Exec=\"$BIN/darido\" %f" "$BIN/desktop/suiban-darido.desktop" || fail "darido's Exec line"
grep -qx "Path=$BIN" "$BIN/desktop/suiban-darido.desktop" || fail "darido's working folder"

DATA="$(mktemp -d)"
trap 'rm -rf "$DATA"' EXIT
XDG_DATA_HOME="$DATA" HOME="$DATA/home" bash "$REGISTER" "$BIN" >/dev/null

[ -f "$DATA/applications/suiban-tokigo.desktop" ] || fail "the TokiGo entry was not registered"
[ -f "$DATA/mime/packages/suiban-records.xml" ] || fail "the MIME package was not registered"
globs="$DATA/mime/globs2"
[ -f "$globs" ] || fail "update-mime-database wrote no globs"
grep -q ":application/x-shogi-kif:\*\.kif$" "$globs" || fail "*.kif is not application/x-shogi-kif"
grep -q ":application/x-shogi-kif:\*\.kifu$" "$globs" || fail "*.kifu is not application/x-shogi-kif"
grep -q ":application/x-go-sgf:\*\.sgf$" "$globs" || fail "*.sgf is not application/x-go-sgf"
cache="$DATA/applications/mimeinfo.cache"
[ -f "$cache" ] || fail "update-desktop-database wrote no cache"
grep -q "^application/x-shogi-kif=.*suiban-darido.desktop" "$cache" || fail "darido does not open KIF files"
grep -q "^application/x-go-sgf=.*suiban-tokigo.desktop" "$cache" || fail "TokiGo does not open SGF files"
echo "desktop registration: ok"
