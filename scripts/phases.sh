# Phase timing for the CI and test scripts (sourced, not run).
#   phase NAME COMMAND...   runs COMMAND, prints when it started and how long it took, and
#                           records the figure in $PHASES_FILE; returns COMMAND's status
#   phase_table [TITLE]     prints the recorded phases as a table, in the order they started
# A phase may run in the background: each one appends its own line to the file, so phases
# that overlap are all counted. The file is kept across nested scripts through the
# environment, so a script that times its own steps adds them to its caller's table.

if [ -z "${PHASES_FILE:-}" ]; then
  PHASES_FILE=$(mktemp)
  export PHASES_FILE
fi

phase_clock() { date +%s; }

phase_minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

phase() {
  local name=$1
  shift
  local start
  start=$(phase_clock)
  echo "==> $name: started at $(date -d "@$start" +%T)"
  local status=0
  "$@" || status=$?
  local took=$(($(phase_clock) - start))
  if [ "$status" -eq 0 ]; then
    echo "==> $name: done in $(phase_minutes "$took")"
  else
    echo "==> $name: FAILED (exit $status) after $(phase_minutes "$took")"
  fi
  printf '%s\t%s\t%s\t%s\n' "$start" "$took" "$status" "$name" >>"$PHASES_FILE"
  return "$status"
}

phase_table() {
  local title=${1:-Phases}
  [ -s "$PHASES_FILE" ] || return 0
  local first
  first=$(awk -F'\t' 'NR == 1 || $1 < f { f = $1 } END { print f }' "$PHASES_FILE")
  echo
  echo "$title (start is minutes from the first phase; phases may overlap):"
  printf '  %-44s %7s %7s  %s\n' phase start took result
  sort -t $'\t' -k1,1n -k2,2nr "$PHASES_FILE" | while IFS=$'\t' read -r start took status name; do
    local result=ok
    [ "$status" -eq 0 ] || result="exit $status"
    printf '  %-44s %7s %7s  %s\n' "$name" "$(phase_minutes $((start - first)))" \
      "$(phase_minutes "$took")" "$result"
  done
  local end
  end=$(awk -F'\t' '{ if ($1 + $2 > e) e = $1 + $2 } END { print e }' "$PHASES_FILE")
  printf '  %-44s %7s %7s\n' "whole run" "" "$(phase_minutes $((end - first)))"
}
