# Sourced by the scripts that run Windows programs: the Wine environment of the tests.
# Every program runs in a prefix of the project's own, with code page 932.

export LC_ALL=ja_JP.UTF-8
export WINEDEBUG=${WINEDEBUG:--all}
# Never offer to download Mono or Gecko.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

# wine_prefix_boot DIR: creates the prefix once; later calls return at once.
wine_prefix_boot() {
  export WINEPREFIX=$1
  [ -f "$WINEPREFIX/.quivern-ready" ] && return 0
  mkdir -p "$WINEPREFIX"
  # Wine's helpers inherit the standard handles of whoever starts them and outlive it.
  wineboot -i </dev/null >/dev/null 2>&1
  # Without a window manager every window close waits about 2 s unless Managed is N.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.quivern-ready"
}

# One persistent server for a whole run, so that each program starts in a fraction of a second.
# The services the first program starts live as long as the server and keep its
# standard handles: start them here, on /dev/null, so that no caller waits on a pipe.
wine_server_start() {
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1
}
# A child caught in its start-up when a test kills its parent is never released by Wine,
# and -k leaves it and the server behind. Whatever still runs in this prefix after a
# moment is ended by its process id: only our own programs use the prefix.
wine_server_stop() {
  wineserver -k >/dev/null 2>&1 || true
  local i pid left
  for i in $(seq 1 10); do
    left=$(wine_prefix_pids)
    [ -z "$left" ] && return 0
    sleep 0.1
  done
  for pid in $left; do kill -9 "$pid" 2>/dev/null || true; done
}
# The Wine processes (server and programs) of this prefix.
wine_prefix_pids() {
  local dir exe
  for dir in /proc/[0-9]*; do
    exe=$(readlink "$dir/exe" 2>/dev/null) || continue
    case ${exe##*/} in wine*) ;; *) continue ;; esac
    grep -qxzF "WINEPREFIX=$WINEPREFIX" "$dir/environ" 2>/dev/null && echo "${dir#/proc/}"
  done
  return 0
}

# xvfb_start: starts Xvfb on a free display when none is set; xvfb_stop ends only that one.
QUIVERN_XVFB_PID=
xvfb_start() {
  [ -n "${DISPLAY:-}" ] && return 0
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  QUIVERN_XVFB_PID=$!
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && return 0
    sleep 0.05
  done
  echo "Xvfb did not start on :$n" >&2
  return 1
}
xvfb_stop() {
  if [ -n "$QUIVERN_XVFB_PID" ]; then
    kill "$QUIVERN_XVFB_PID" 2>/dev/null || true
    wait "$QUIVERN_XVFB_PID" 2>/dev/null || true
    QUIVERN_XVFB_PID=
  fi
}

# wine_session_begin PREFIX [--own-display] [--stop-left-server]: everything a script
# that runs Windows programs needs, ended by itself when the script exits.
#   --own-display       Xvfb even when a display is set, with nothing else on it
#   --stop-left-server  first end a server still running in the prefix: its desktop
#                       keeps the display it had, which may be gone, and then no window
#                       can be made
# Fails when Xvfb does not start (a script without set -e adds `|| exit 1`).
wine_session_begin() {
  local prefix=$1 option; shift
  wine_prefix_boot "$prefix"
  for option in "$@"; do
    case $option in
      --own-display) unset DISPLAY ;;
      --stop-left-server) wine_server_stop; wineserver -w 2>/dev/null || true ;;
      *) echo "wine_session_begin: unknown option $option" >&2; return 1 ;;
    esac
  done
  trap wine_session_end EXIT
  # The desktop that the first program starts keeps the display it found: Xvfb first.
  xvfb_start || return 1
  wine_server_start
}
wine_session_end() { xvfb_stop; wine_server_stop; }

# windows_path PATH: the path as Windows programs under Wine see it (Z:\...).
windows_path() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }

# quivern_project_setup DIR TREE NAME VARNOSEL [EXTENSION_LIST]: a settings directory
# DIR/macros whose quivern.ini keeps configurations in DIR/cfg and databases in DIR/data,
# and DIR/cfg/NAME.cfg written by varnosel.exe for TREE.
quivern_project_setup() {
  local dir=$1 tree=$2 name=$3 varnosel=$4; shift 4
  mkdir -p "$dir/macros" "$dir/cfg" "$dir/data"
  printf 'CONFIG_DIR = "%s"\r\nTEMP_DIR = "%s"\r\n' "$(windows_path "$dir/cfg")" "$(windows_path "$dir/data")" \
    >"$dir/macros/quivern.ini"
  (cd "$tree" && wine "$varnosel" "$(windows_path "$dir/cfg/$name.cfg")" "$@")
}
