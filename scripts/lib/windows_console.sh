# Sourced by scripts/test-windows, with its work folder, wine prefix, velk.exe and check helpers:
# the console checks, which need a real console (tmux gives wine one).

echo "== the console velk shares with the shell that started it"
# A real console: wine's command interpreter in a tmux pane, which starts velk.exe as cmd.exe
# does. velk switches the console to UTF-8 while it runs; the shell has its own code page again
# afterwards. And text typed at edit's prompt arrives whole, whatever that code page is.
console_socket="$work/console.sock"
console() { tmux -S "$console_socket" -f /dev/null "$@"; }
# on_screen TEXT: waits up to a minute for TEXT on the pane.
on_screen() {
  for _ in $(seq 1 600); do
    if console capture-pane -p -J -t main | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}
typed() {
  console send-keys -t main -l "$1"
  console send-keys -t main Enter
}
mkdir -p "$work/console"
cp "$build/tests/velk_test_recorder.exe" "$work/console/editor.exe"
printf '# VELK: hola\n' >"$work/console/notes.sh"
console new-session -d -s main -x 200 -y 40 -c "$work/console" env LANG=C.UTF-8 \
  WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all TERM=xterm wine cmd
on_screen ">" || fail "wine's command interpreter did not start in a pane"
typed "chcp 437"
on_screen "Active code page: 437" || fail "chcp 437 had no effect"
typed "cls"
typed "$(winepath -w "$velk_exe") --version & chcp"
if on_screen "velk 0.1.0" && on_screen "Active code page"; then
  check_contains "the console's code page is the shell's again after velk.exe" \
    "Active code page: 437" "$(console capture-pane -p -J -t main)"
else
  fail "velk.exe --version did not run in the console"
fi
typed "cls"
typed "set EDITOR=$(winepath -w "$work/console/editor.exe")"
typed "set VELK_API_ENDPOINT=http://127.0.0.1:9"
typed "$(winepath -w "$velk_exe") edit notes.sh"
if on_screen "Procesar? [S/n]:"; then
  console send-keys -t main -l "sí"
  console send-keys -t main Enter
  on_screen "error sending request" || true
  screen="$(console capture-pane -p -J -t main)"
  check_contains "'sí' typed at edit's prompt is read as typed" "error sending request" "$screen"
  check "nothing typed at edit's prompt is taken for bytes of another code page" "" \
    "$(grep -F 'valid UTF-8' <<<"$screen" || true)"
else
  fail "velk.exe edit did not ask whether to go on: $(console capture-pane -p -J -t main)"
fi
console kill-server 2>/dev/null || true
