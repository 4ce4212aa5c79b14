# Sourced by scripts/demo and scripts/install: configures the tree like scripts/build and builds
# velk, velk-api and the completion scripts only (no tests), showing one line of progress on a
# terminal. The build's own output goes to a log file, named when the build fails.
#
#   build_programs BUILD_DIR LABEL   LABEL starts the progress line ("demo", "install")

build_programs() {
  local build="$1" label="$2"
  local log="$build/velk-programs-build.log"
  mkdir -p "$build"
  : >"$log"
  "$root/scripts/bootstrap" >>"$log" 2>&1 || {
    echo "$label: installing the build's packages failed; see $log" >&2
    return 1
  }
  if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VELK_BUILD_TYPE:-RelWithDebInfo}" \
      >>"$log" 2>&1; then
    echo "$label: configuring the build failed; see $log" >&2
    return 1
  fi
  local status=0
  if [ -t 2 ]; then
    # Ninja's "[done/total]" prefix is the progress; the rest of each line stays in the log.
    cmake --build "$build" --parallel --target velk velk-api velk_completions 2>&1 |
      tee -a "$log" |
      while IFS= read -r line; do
        if [[ "$line" =~ ^\[([0-9]+/[0-9]+)\] ]]; then
          printf '\r\033[2K%s: building velk and velk-api [%s]' "$label" "${BASH_REMATCH[1]}" >&2
        fi
      done
    status="${PIPESTATUS[0]}"
    printf '\r\033[2K' >&2
  else
    echo "$label: building velk and velk-api" >&2
    cmake --build "$build" --parallel --target velk velk-api velk_completions >>"$log" 2>&1 ||
      status=$?
  fi
  if [ "$status" -ne 0 ]; then
    echo "$label: the build failed; its log is $log" >&2
    return 1
  fi
}
