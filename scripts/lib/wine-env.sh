# Sourced by the Windows scripts: a Wine prefix inside the build tree, set up once, and a
# running Wine server. WINE_DISPLAY=null (the default) sets Wine's null display driver so that
# the Windows programs and their tests need no X server; WINE_DISPLAY=x11 uses the X display.
# Call wine_finish at the end: it lets the server end on its own (never killed).
wine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
wine_display=${WINE_DISPLAY:-null}
export WINEPREFIX=${TARVOS_WINEPREFIX:-$wine_root/build/wine-$wine_display}
export WINEDEBUG=-all
# No offers to install Mono or Gecko: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

# The marker is written after the last step, so a set-up that was cut short is done again.
if [ ! -f "$WINEPREFIX/.tarvos-ready" ]; then
  echo "Making the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  if ! wineboot -i >/dev/null; then
    echo "wineboot could not set up the Wine prefix $WINEPREFIX." >&2
    return 1
  fi
  wineserver -w
  if [ "$wine_display" = null ]; then
    # Read when the server starts, so it is written while no server runs.
    if ! wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null; then
      echo "Could not choose Wine's null display driver in $WINEPREFIX." >&2
      return 1
    fi
    wineserver -w
  fi
  touch "$WINEPREFIX/.tarvos-ready"
fi

# A server that stays a while after its last client, warmed up once: ctest starts many short
# Wine processes, and a cold start under load has been seen to hang.
# A server that is already running is left as it is.
wineserver -p30 2>/dev/null || true
wine cmd /c exit >/dev/null 2>&1 || true

wine_finish() {
  # A server left running for good by an earlier session would keep us waiting forever.
  timeout 90 wineserver -w || { echo "The Wine server did not end; stopping it." >&2; wineserver -k; }
}
