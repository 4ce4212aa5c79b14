# Sourced by scripts/demo and bench/roundtrip/run: a velk-api of their own on a free loopback
# port, with a throwaway configuration folder whose active provider is answered from the
# built-in table, so nothing leaves the machine and no key is needed.
#
#   builtin_api_start BUILD_DIR [PROGRAM]   runs PROGRAM (default BUILD_DIR/src/velk-api); sets
#                                           API_ENDPOINT, API_HOME, API_CONFIG and API_PID
#   builtin_api_stop              stops the server and removes the folder (safe to repeat)

API_PID=""
API_WORK=""

builtin_api_start() {
  local build="$1" program="${2:-$1/src/velk-api}"
  API_WORK="$(mktemp -d)"
  API_HOME="$API_WORK/home"
  API_CONFIG="$API_WORK/config"
  mkdir -p "$API_CONFIG/velk" "$API_HOME"
  printf '[provider]\nactive = "velk-cloud"\n' >"$API_CONFIG/velk/config.toml"

  local port
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  API_ENDPOINT="http://127.0.0.1:$port"

  HOME="$API_HOME" XDG_CONFIG_HOME="$API_CONFIG" VELK_API_HOST=127.0.0.1 VELK_API_PORT="$port" \
    "$program" >"$API_WORK/server.log" 2>&1 &
  API_PID=$!

  for _ in $(seq 1 100); do
    if curl -s -o /dev/null "$API_ENDPOINT/health"; then
      return 0
    fi
    if ! kill -0 "$API_PID" 2>/dev/null; then
      echo "velk-api did not start:" >&2
      cat "$API_WORK/server.log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "velk-api does not answer on $API_ENDPOINT" >&2
  return 1
}

builtin_api_stop() {
  if [ -n "$API_PID" ] && kill -0 "$API_PID" 2>/dev/null; then
    kill "$API_PID" 2>/dev/null || true
    wait "$API_PID" 2>/dev/null || true
  fi
  API_PID=""
  if [ -n "$API_WORK" ]; then
    rm -rf "$API_WORK"
    API_WORK=""
  fi
}
