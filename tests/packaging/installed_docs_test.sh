#!/usr/bin/env bash
# The installed help agrees with the programs: every orvet-cli command has its section in the
# manual page, which names the command's options and no other, and the bash completion offers
# the commands and each command's options; every uspd-sim option is in its manual page. A command or option added to a program and not to
# these files fails here.
#   installed_docs_test.sh ORVET_CLI USPD_SIM SOURCE_DIR
set -uo pipefail
cli=$1 sim=$2 root=$3
completion=$root/packaging/bash-completion/orvet-cli
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A manual page's text with roff's escaped hyphens plain.
page() { sed 's/\\-/-/g' "$root/docs/man/$1"; }
# The long options a Qt help text lists, but --help and --version.
options_in_help() {
  sed -nE 's/^ +(-[a-zA-Z], )?--([a-z-]+).*/--\2/p' | grep -vxE -- '--help|--version' | sort -u
}

commands=$("$cli" --help | sed -nE 's/^  ([a-z][a-z-]+) .*/\1/p' | sort -u)
[ -n "$commands" ] || fail "orvet-cli --help lists no command"

source /usr/share/bash-completion/bash_completion
source "$completion"
# What the completion offers for the words "$@", the last one being completed.
offered() {
  COMP_WORDS=(orvet-cli "$@")
  COMP_CWORD=$#
  COMP_LINE="orvet-cli $*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _orvet_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort -u
}

expected=$(printf '%s\n' $commands --help --version | sort -u)
[ "$(offered "")" = "$expected" ] || fail "completion of the command: $(offered "" | tr '\n' ' ')"

cli_page=$(page orvet-cli.1)
for command in $commands; do
  options=$("$cli" "$command" --help | options_in_help)
  want=$(printf '%s\n' $options --help | sort -u)
  got=$(offered "$command" --)
  [ "$got" = "$want" ] ||
    fail "completion of $command offers '$(tr '\n' ' ' <<<"$got")'," \
      "the program takes '$(tr '\n' ' ' <<<"$want")'"
  # The command's section: from its .SS line to the next section.
  section=$(awk -v c="$command" '
    /^\.S[SH] / { inside = index($0, ".SS \"" c " ") == 1 || $0 == ".SS \"" c "\"" }
    inside' <<<"$cli_page")
  if [ -z "$section" ]; then
    fail "orvet-cli.1 has no section for $command"
    continue
  fi
  for option in $options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$section" ||
      fail "orvet-cli.1 does not name $option in the section of $command"
  done
  for named in $(grep -oE -- '--[a-z][a-z-]*' <<<"$section" | sort -u); do
    grep -qx -- "$named" <<<"$options" ||
      fail "orvet-cli.1 names $named in the section of $command, which does not take it"
  done
done
grep -q -- '--version' <<<"$cli_page" || fail "orvet-cli.1 does not name --version"

sim_page=$(page uspd-sim.1)
for option in $("$sim" --help | options_in_help) --version; do
  grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$sim_page" ||
    fail "uspd-sim.1 does not name $option"
done

[ "$failures" -eq 0 ] && echo "manual pages and completion agree with the programs"
exit $((failures > 0))
