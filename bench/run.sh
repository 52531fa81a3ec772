#!/usr/bin/env bash
# Compares quivern's LabelSearch, called through the host program under Wine in both
# widths, with native ctags, readtags and GNU GLOBAL on the same tree, and prints one
# table, also written to bench/results.md. It asserts nothing about time: it fails only
# when a run of ours answers differently from the first one or from the peers.
#
# Runs of ours and of the peers alternate: one run of each, then the next round, so
# that a slower stretch of the machine falls on both sides alike.
#
# Usage: bench/run.sh [--quick | --four] [--full-cold] [--runs N]
#   --quick      a small tree (a copy of the kernel's lib/) instead of the whole kernel
#   --four       four copies of the kernel side by side (hard links): the cold index,
#                the lookup and the peak memory of a large tree (about an hour)
#   --full-cold  on the whole kernel, also measure our cold index (about a minute a run)
#   --runs N     runs per case (default 3 for the cold cases, 5 for the others)
# Environment: BUILD_DIR (default build/), QUIVERN_BENCH_CACHE (default /var/cache/quivern-bench),
# QUIVERN_CTAGS_WIN (default ../shared/tools/ctags-win: the Windows ctags, x86/ and x64/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$root/build}")
cache=$(realpath -m "${QUIVERN_BENCH_CACHE:-/var/cache/quivern-bench}")

mode=full full_cold=0 runs_cold=3 runs_warm=5 runs_given=0
while [ $# -gt 0 ]; do
  case $1 in
    --quick) mode=quick ;;
    --four) mode=four ;;
    --full-cold) full_cold=1 ;;
    --runs) runs_cold=$2 runs_warm=$2 runs_given=1; shift ;;
    *) sed -n '/^# Usage:/,/^# Environment:/p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
  shift
done

label=bitmap_bitremap      # one definition in the .c and .h files of both trees
current=lib/bitmap.c       # the document being edited, relative to the tree's root
refs_label=bitmap_zero     # hundreds of uses in the kernel, a few dozen in lib/
callers_label=kmalloc      # used by thousands of functions in the kernel, a few in lib/
asm_label=__memset         # SYM_FUNC_START(__memset) in arch/x86/lib/memset_64.S
runs_first=3               # first references searches (each reads every file)
outline_file=kernel/fork.c # its outline; lib/bitmap.c on the quick tree
touched_count=10
our_timeout=900   # seconds for one run of ours; the cold index gets more below
arches=(x64 x86)
# Our ctags for every case: the Windows Universal Ctags where this machine has it, and
# only where it has not, Debian's through the tests' bridge.
ctags_win=$(realpath -m "${QUIVERN_CTAGS_WIN:-$root/../shared/tools/ctags-win}")
ctags_kinds=(bridge)
[ -f "$ctags_win/x64/ctags.exe" ] && [ -f "$ctags_win/x86/ctags.exe" ] && ctags_kinds=(win)
warm_kind=${ctags_kinds[0]}

say() { echo "bench: $*" >&2; }
die() { say "$*"; exit 1; }

# --- what the benchmark needs ------------------------------------------------------

install_missing() {
  bash "$root/scripts/install-missing.sh" global universal-ctags time python3 xz-utils linux-source-6.1
}

# The kernel is unpacked once; the quick tree is a copy of its lib/, so that touching
# files there leaves the kernel's own database alone.
prepare_trees() {
  local kernel=$cache/linux-source-6.1
  mkdir -p "$cache"
  if [ ! -f "$kernel/.unpacked" ]; then
    local archives=(/usr/src/linux-source-6.1.tar.*) archive
    archive=${archives[0]}
    [ -e "$archive" ] || die "no /usr/src/linux-source-6.1.tar.* (package linux-source-6.1)"
    say "unpacking $archive into $cache"
    rm -rf "$kernel"
    tar -xf "$archive" -C "$cache"
    touch "$kernel/.unpacked"
  fi
  if [ ! -f "$cache/quick/.copied" ]; then
    rm -rf "$cache/quick"
    mkdir -p "$cache/quick"
    cp -a "$kernel/lib" "$cache/quick/lib"
    touch "$cache/quick/.copied"
  fi
  [ "$mode" = four ] || return 0
  local copy
  if [ ! -f "$cache/four/.linked" ]; then
    rm -rf "$cache/four"
    mkdir -p "$cache/four"
    for copy in 1 2 3 4; do cp -al "$kernel" "$cache/four/linux-$copy"; done
    touch "$cache/four/.linked"
  fi
}

build_ours() {
  mkdir -p "$cache"
  BUILD_DIR=$build bash "$root/scripts/build.sh" --no-run >"$cache/build.log" 2>&1 ||
    die "the build failed; see $cache/build.log"
  local arch dll
  for arch in "${arches[@]}"; do
    dll=$build/$arch/quivern.dll
    x86_64-w64-mingw32-objdump -p "$dll" | grep -w LabelSearch >/dev/null ||
      die "$dll exports no LabelSearch yet"
  done
}

# --- measuring ---------------------------------------------------------------------

measure_wine=("/usr/bin/python3" "$root/bench/measure.py")

now_ns() { date +%s%N; }

# measure_native OUT_PREFIX COMMAND...: wall time in ms and peak RSS in kB of a native
# command (the largest of the command and the children it waited for).
measure_native() {
  local out=$1; shift
  local start end
  start=$(now_ns)
  /usr/bin/time -f '%M' -o "$out.rss" "$@" >"$out.stdout" 2>"$out.stderr" || die "failed: $* (see $out.stderr)"
  end=$(now_ns)
  echo $(((end - start) / 1000000)) >"$out.ms"
}

# measure_ours OUT_PREFIX ARCH HOST_ARGUMENTS...: the same for the host program under
# Wine, whose peak is that of the Windows process itself; the result text goes to
# OUT_PREFIX.result, and the DLL's times of the call's phases to OUT_PREFIX.phases. A run that outlasts $our_timeout seconds (a message box waits
# for ever) is killed and leaves no time.
# With address space randomisation, about one Wine process start in ten thousand fails
# ("failed to map the shared user data"), and a cold index starts one per file: the
# host and every process it starts run with randomisation off.
measure_ours() {
  local out=$1 arch=$2; shift 2
  local ctags_dir=$build/$arch/tests/bridge
  [ "$our_ctags" = win ] && ctags_dir=$ctags_win/$arch
  rm -f "$out.phases"
  QUIVERN_PHASE_TIMES=$(windows_path "$out.phases") WINEPATH=$(windows_path "$ctags_dir") setarch "$(uname -m)" -R \
    "${measure_wine[@]}" --timeout "$our_timeout" "$out" quivern-host \
    wine "$build/$arch/tools/quivern-host.exe" --dll "$(windows_path "$build/$arch/quivern.dll")" "$@" >"$out.stdout" 2>"$out.stderr" || true
  tr -d '\r' <"$out.stdout" >"$out.result"
}

median() { sort -n | awk '{v[NR] = $1} END {if (NR == 0) exit; m = int((NR + 1) / 2); print (NR % 2 ? v[m] : int((v[m] + v[m + 1]) / 2))}'; }
largest() { sort -n | tail -n1; }

# record CASE SIDE: the median time and largest peak of the runs in $runs_dir/CASE.SIDE.*
record() {
  local key=$1.$2
  local runs=("$runs_dir/$key".*.ms)
  [ -e "${runs[0]}" ] || return 0
  time_ms[$key]=$(cat "${runs[@]}" | median)
  peak_kb[$key]=$(cat "${runs[@]/%.ms/.rss}" | largest)
  run_count[$key]=${#runs[@]}
}

declare -A time_ms peak_kb run_count note row_count key_ms key_count index_size phase_ms
failures=() remarks=()

# record_phases CASE ARCH: the median of each phase over the runs' OUT.phases files
# ("name value" pairs), as phase_ms[CASE.ARCH.NAME].
record_phases() {
  local files=("$runs_dir/$1.$2".*.phases) name
  [ -e "${files[0]}" ] || return 0
  for name in $(cat "${files[@]}" | awk '{for (i = 1; i < NF; i += 2) print $i}' | sort -u); do
    phase_ms[$1.$2.$name]=$(cat "${files[@]}" | awk -v n="$name" '{for (i = 1; i < NF; i += 2) if ($i == n) printf "%d\n", $(i + 1) + 0.5}' | median)
  done
}

# Every run of ours must give the text of the first one; the first must name the
# peers' file and line.
check_ours() {
  local f text
  for f in "$runs_dir/$1".*.result; do
    [ -e "$f" ] || continue
    text=$(cat "$f")
    if [ -z "$text" ]; then
      failures+=("$(basename "${f%.result}") gave no answer: $(head -c 300 "${f%.result}.stderr")")
      continue
    fi
    [ -n "$ours_first" ] || ours_first=$text
    [ "$text" = "$ours_first" ] || failures+=("$(basename "${f%.result}") gave \"$text\", the first gave \"$ours_first\"")
  done
}

# --- the peers ---------------------------------------------------------------------

peer_env() {
  export GTAGSCONF=$work/peers/gtags.conf GTAGSROOT=$tree GTAGSDBPATH=$work/peers/gtags
}

write_gtags_conf() {
  # The built-in parser on exactly the files our configuration names: *.c and *.h.
  printf 'default:\\\n\t:tc=common@/etc/gtags/gtags.conf:\\\n\t:langmap=c\\:.c.h:\n' >"$work/peers/gtags.conf"
}

ctags_cold() { rm -f "$work/peers/tags"; ctags -R --languages=C --langmap=c:.c.h --excmd=number --totals=yes -f "$work/peers/tags" . && readtags -t "$work/peers/tags" -e "$label"; }
gtags_cold() { rm -rf "$work/peers/gtags"; mkdir -p "$work/peers/gtags"; gtags "$work/peers/gtags" && global -x "$label"; }
global_check() { global -u && global -x "$label"; }
global_refs() { global -u && global -rx "$refs_label"; }
export -f ctags_cold gtags_cold global_check global_refs

# The peers' answer: the label's definitions, one on each copy of the kernel, the same
# for readtags and global, as file:line relative to the tree.
peer_hits() {
  local tags_hits global_hits
  tags_hits=$(readtags -t "$work/peers/tags" "$label" | awk -F'\t' '{sub(/;".*/, "", $3); print $2 ":" $3}' | sort)
  global_hits=$(global -x "$label" | awk '{print $3 ":" $2}' | sort)
  [ "$(printf '%s\n' "$tags_hits" | grep -c .)" = "$definitions" ] ||
    die "$label must have $definitions definition(s); readtags finds: ${tags_hits:-none}"
  [ "$tags_hits" = "$global_hits" ] || die "readtags finds $tags_hits, global finds $global_hits"
  echo "$tags_hits"
}

# The peers' definitions as row_positions spells our rows.
expected_definitions() { echo "$expected_hits" | tr '[:upper:]' '[:lower:]' | sort -u; }

# --- our side ----------------------------------------------------------------------

# One settings directory, configuration directory and data directory per width.
prepare_ours() {
  local arch=$1
  local dir=$work/$arch
  quivern_project_setup "$dir" "$tree" "$project" "$build/$arch/varnosel.exe" .c.h >/dev/null
}

# On four copies of the kernel the label has four definitions: the host writes the rows
# of the list to OUT_PREFIX.rows and closes it without a choice (result 2).
label_search() {
  local answer=()
  [ "$mode" = four ] && answer=(--answer-dialog "$(windows_path "$1.rows")")
  measure_ours "$1" "$2" "${answer[@]}" label "$(windows_path "$work/$2/macros")" "$(windows_path "$tree/$current")" "$label"
}

# check_lookups CASE ARCH: every run of ours gave the answer of the first, and that
# names the peers' definitions.
check_lookups() {
  if [ "$mode" = four ]; then check_rows "$1" "$2" expected_definitions; else check_ours "$1.$2"; fi
}

# The two lists: the host writes the rows to OUT_PREFIX.rows and closes the list
# without a choice (result 2).
reference_search() {
  measure_ours "$1" "$2" --answer-dialog "$(windows_path "$1.rows")" refs "$(windows_path "$work/$2/macros")" \
    "$(windows_path "$tree/$current")" "${3:-$refs_label}"
}
# The first references search: the word filters are deleted before it.
first_reference_search() {
  rm -f "$work/$2/data/$project.ref"
  reference_search "$1" "$2"
}
# list_on_screen COMMAND OUT_PREFIX ARCH LABEL: the host's clock from the call to the
# list on the screen (refs or callers of LABEL) is the case's time.
list_on_screen() {
  measure_ours "$2" "$3" --answer-dialog "$(windows_path "$2.rows")" "$1" "$(windows_path "$work/$3/macros")" \
    "$(windows_path "$tree/$current")" "$4"
  sed -n 's/^dialog after \([0-9]*\).*/\1/p' "$2.stderr" >"$2.ms"
  [ -s "$2.ms" ] || rm -f "$2.ms"
}
# The outline's time is the host's own: from the call to the list on the screen.
file_outline() {
  measure_ours "$1" "$2" --answer-dialog "$(windows_path "$1.rows")" outline "$(windows_path "$work/$2/macros")" \
    "$(windows_path "$tree/$outline_file")"
  sed -n 's/^dialog after \([0-9]*\).*/\1/p' "$1.stderr" >"$1.ms"
  [ -s "$1.ms" ] || rm -f "$1.ms"
}

# What runs before the cases: the first window of a Wine session starts Wine's desktop
# process, which is not part of a case; then starts of the host alone.
start_ours() {
  local arch=$1 i
  mkdir -p "$work/empty"
  measure_ours "$runs_dir/desktop.$arch" "$arch" label "$(windows_path "$work/$arch/macros")" \
    "$(windows_path "$work/empty/none.c")" "$label"
  for i in $(seq 1 "$runs_warm"); do
    measure_ours "$runs_dir/start.$arch.$i" "$arch"
  done
  record start "$arch"
}

# Whether our cold index runs, and when not, what the table says instead.
ours_cold_runs() {
  [ "$mode" != full ] || [ "$full_cold" = 1 ] && return 0
  local arch kind
  for arch in "${arches[@]}"; do
    for kind in "${ctags_kinds[@]}"; do note[cold_$kind.$arch]="not run"; done
    if [ -f "$work/$arch/data/$project.tag" ]; then
      remarks+=("$arch: the cold index ran only with --full-cold; the warm cases use the database of an earlier run.")
    else
      note[warm.$arch]="not run" note[touched.$arch]="not run"
      remarks+=("$arch: the cold index runs only with --full-cold, and the warm cases need its database.")
    fi
  done
  return 1
}

# Rounds of: the peers' cold index, then ours with each ctags in each width. The last
# of ours leaves the database that the warm cases use.
run_cold() {
  local i arch kind ours=0
  ours_cold_runs && ours=1
  say "cold index: $runs_cold round(s)"
  for i in $(seq 1 "$runs_cold"); do
    measure_native "$runs_dir/cold.ctags.$i" bash -c ctags_cold
    measure_native "$runs_dir/cold.gtags.$i" bash -c gtags_cold
    [ "$ours" = 1 ] || continue
    for arch in "${arches[@]}"; do
      for kind in "${ctags_kinds[@]}"; do
        rm -rf "$work/$arch/data" && mkdir -p "$work/$arch/data"
        our_ctags=$kind our_timeout=$cold_timeout label_search "$runs_dir/cold_$kind.$arch.$i" "$arch"
      done
    done
  done
  record cold ctags
  record cold gtags
  for arch in "${arches[@]}"; do
    for kind in "${ctags_kinds[@]}"; do
      record "cold_$kind" "$arch"
      record_phases "cold_$kind" "$arch"
    done
  done
  [ "$warm_kind" = win ] ||
    remarks+=("No Windows ctags on this machine ($ctags_win): ours ran with Debian's ctags through the bridge.")
}

# Rounds of: a warm lookup of the peers and of ours, then the same files touched, and
# a lookup of each after that.
run_warm() {
  local i arch
  local warm_ours=()
  for arch in "${arches[@]}"; do [ -n "${note[warm.$arch]:-}" ] || warm_ours+=("$arch"); done
  say "warm lookup and after touching $touched_count files: $runs_warm round(s)"
  measure_native "$runs_dir/warmup.global" bash -c global_check
  for arch in "${warm_ours[@]}"; do our_ctags=$warm_kind label_search "$runs_dir/warmup.$arch" "$arch"; done
  for i in $(seq 1 "$runs_warm"); do
    measure_native "$runs_dir/warm.global.$i" bash -c global_check
    measure_native "$runs_dir/warm.readtags.$i" readtags -t "$work/peers/tags" -e "$label"
    for arch in "${warm_ours[@]}"; do our_ctags=$warm_kind label_search "$runs_dir/warm.$arch.$i" "$arch"; done
    touch_files
    measure_native "$runs_dir/touched.global.$i" bash -c global_check
    for arch in "${warm_ours[@]}"; do our_ctags=$warm_kind label_search "$runs_dir/touched.$arch.$i" "$arch"; done
  done
  record warm global
  record warm readtags
  record touched global
  for arch in "${warm_ours[@]}"; do
    record warm "$arch"
    check_lookups warm "$arch"
    record touched "$arch"
    check_lookups touched "$arch"
    db_size[$arch]=$(stat -c %s "$work/$arch/data/$project.tag" 2>/dev/null || echo "")
  done
}

# Rounds of: the references of a label and the outline of a file, the peers' and ours,
# on the database the warm cases left.
run_lists() {
  local i arch
  local ours=()
  for arch in "${arches[@]}"; do
    if [ -n "${note[warm.$arch]:-}" ]; then note[refs.$arch]="not run" note[outline.$arch]="not run"; else ours+=("$arch"); fi
  done
  say "references of $refs_label and outline of $outline_file: $runs_warm round(s)"
  # The first search of a project leaves the word filters the later ones use.
  for i in $(seq 1 "$runs_first"); do
    measure_native "$runs_dir/refs_first.global.$i" bash -c global_refs
    for arch in "${ours[@]}"; do our_ctags=$warm_kind first_reference_search "$runs_dir/refs_first.$arch.$i" "$arch"; done
  done
  for i in $(seq 1 "$runs_warm"); do
    measure_native "$runs_dir/refs.global.$i" bash -c global_refs
    for arch in "${ours[@]}"; do our_ctags=$warm_kind reference_search "$runs_dir/refs.$arch.$i" "$arch"; done
    measure_native "$runs_dir/outline.global.$i" global -f "$outline_file"
    for arch in "${ours[@]}"; do our_ctags=$warm_kind file_outline "$runs_dir/outline.$arch.$i" "$arch"; done
  done
  record refs global
  record refs_first global
  record outline global
  for arch in "${ours[@]}"; do
    record refs_first "$arch"
    record refs "$arch"
    record outline "$arch"
    check_rows refs "$arch" expected_uses
    check_rows outline "$arch" ""
  done
}

# The (file, line) pairs of a rows file, as grep -n names them: relative, with '/'.
row_positions() {
  local prefix
  prefix="$(windows_path "$tree")\\"
  awk '{print $1 ":" $2}' "$1" | tr '\\' '/' | awk -v p="${prefix//\\//}" '{print tolower(substr($0, length(p) + 1))}' | sort -u
}

# What native grep -nw finds for the label in the files our configuration names.
expected_uses() {
  (cd "$tree" && LC_ALL=C xargs -d '\n' grep -nwH -- "$refs_label" <"$work/files.list") |
    cut -d: -f1,2 | tr '[:upper:]' '[:lower:]' | sort -u
}

# check_rows CASE ARCH [EXPECTED_FUNCTION]: every run of ours closed its list (result
# 2) with the rows of the first run, and those are the positions the function prints.
check_rows() {
  local case=$1 arch=$2 expected=$3 f first=""
  for f in "$runs_dir/$case.$arch".*.rows; do
    [ -e "$f" ] || { failures+=("$case.$arch: no list came up"); return; }
    [ "$(cat "${f%.rows}.result")" = 2 ] || failures+=("$(basename "${f%.rows}") answered \"$(cat "${f%.rows}.result")\"")
    [ -n "$first" ] || first=$f
    cmp -s "$f" "$first" || failures+=("$(basename "${f%.rows}") listed other rows than $(basename "${first%.rows}")")
  done
  row_count[$case.$arch]=$(grep -c . "$first")
  [ -n "$expected" ] || return 0
  local missing extra
  missing=$(comm -13 <(row_positions "$first") <($expected) | wc -l)
  extra=$(comm -23 <(row_positions "$first") <($expected) | wc -l)
  [ "$missing$extra" = 00 ] ||
    failures+=("$case.$arch: $missing positions of grep -nw missing, $extra not found by grep (see $first)")
}

# --- the name index: the symbol search, the index's own cost -------------------------

symbol_words=(kernel_clone kcl)   # a typed word and a fuzzy one

# symbol_search OUT_PREFIX ARCH WORD: the symbol search with an empty box, then WORD
# typed; the host's clock for the list on the screen (OUT.ms) and for each key's new
# list (OUT.keys, one a line).
symbol_search() {
  measure_ours "$1" "$2" --answer-dialog "$(windows_path "$1.rows")" --type "$3" symbols \
    "$(windows_path "$work/$2/macros")" "$(windows_path "$tree/$current")" ""
  sed -n 's/^typed [0-9]* list after \([0-9.]*\) ms.*/\1/p' "$1.stderr" >"$1.keys"
  sed -n 's/^dialog after \([0-9]*\).*/\1/p' "$1.stderr" >"$1.ms"
  [ -s "$1.ms" ] || rm -f "$1.ms"
}

# record_keys ARCH: the median time from a key to its list, over all words and runs.
record_keys() {
  local runs=("$runs_dir/symbols.$1".*.keys)
  [ -e "${runs[0]}" ] || return 0
  key_ms[$1]=$(cat "${runs[@]}" | awk '{printf "%d\n", $1 + 0.5}' | median)
  key_count[$1]=$(cat "${runs[@]}" | grep -c .)
}

# Rounds of: a warm lookup and a symbol search of each word, ours in each width; then
# the cost of making the index anew (the index deleted before a warm lookup).
# Rounds of: the references of $callers_label and its callers, each from the call to
# its list on the screen (host's clock), so that the two lists compare as the user sees
# them.
run_callers() {
  local i arch
  say "references and callers of $callers_label: $runs_warm round(s)"
  for i in $(seq 1 "$runs_warm"); do
    for arch in "${arches[@]}"; do
      our_ctags=$warm_kind list_on_screen refs "$runs_dir/refs_callee.$arch.$i" "$arch" "$callers_label"
      our_ctags=$warm_kind list_on_screen callers "$runs_dir/callers.$arch.$i" "$arch" "$callers_label"
    done
  done
  for arch in "${arches[@]}"; do
    record refs_callee "$arch"
    record callers "$arch"
    row_count[callers.$arch]=$(cat "$runs_dir/callers.$arch.1.rows" 2>/dev/null | wc -l)
    row_count[refs_callee.$arch]=$(cat "$runs_dir/refs_callee.$arch.1.rows" 2>/dev/null | wc -l)
  done
}

# The tags of every file of ours (and the assembler files), by the Windows ctags, with
# and without the kernel option file; and one cold index of ours with it (x64), which
# must find $asm_label.
run_options() {
  local dir=$work/x64opt options ctags_exe=$ctags_win/x64/ctags.exe
  [ "$warm_kind" = win ] || { note[options]="not run: no Windows ctags"; return 0; }
  options="--options=$(windows_path "$root/samples/ctags/kernel.ctags")"
  rm -rf "$dir"
  quivern_project_setup "$dir" "$tree" "$project" "$build/x64/varnosel.exe" .c.h >/dev/null
  # Backslashes of the Windows path stand for themselves in the replacement.
  sed -i "s|^CTAGS_OPTION = .*|ASM_SOURCE_FILE = *.S;\r\nCTAGS_OPTION = --langmap=c:.c.h ${options//\\/\\\\}\r|" \
    "$dir/cfg/$project.cfg"
  (cd "$tree" && find . -name '*.S' -type f | sed 's|^\./||' | sort) >"$work/asm.list"
  cat "$work/files.list" "$work/asm.list" >"$work/withasm.list"
  say "tags with and without kernel.ctags"
  local list plain with
  list=$(windows_path "$work/withasm.list")
  plain=$(cd "$tree" && wine "$ctags_exe" --langmap=c:.c.h --excmd=number -L "$list" -f - 2>/dev/null | wc -l)
  with=$(cd "$tree" && wine "$ctags_exe" --langmap=c:.c.h "$options" --excmd=number -L "$list" -f - 2>/dev/null | wc -l)
  options_tags="$(thousands "$plain") tags without it, $(thousands "$with") with it (+$(thousands $((with - plain))))"
  say "cold index with kernel.ctags"
  # Several architectures define $asm_label: the list to choose from must name the x86 one.
  local out=$runs_dir/cold_options.x64.1
  our_ctags=win measure_ours "$out" x64 --answer-dialog "$(windows_path "$out.rows")" label \
    "$(windows_path "$dir/macros")" "$(windows_path "$tree/$current")" "$asm_label"
  record cold_options x64
  options_answer=$(cat "$out.result")
  grep -q 'memset_64\.S' "$out.rows" "$out.result" 2>/dev/null ||
    [ "$mode" = quick ] || failures+=("with kernel.ctags, label $asm_label answers \"$options_answer\" and lists no memset_64.S")
}

run_names() {
  local i arch word f ours=()
  for arch in "${arches[@]}"; do [ -n "${note[warm.$arch]:-}" ] || ours+=("$arch"); done
  [ ${#ours[@]} -gt 0 ] || return 0
  say "symbol search (${symbol_words[*]}) and the name index: $runs_warm round(s)"
  for i in $(seq 1 "$runs_warm"); do
    for arch in "${ours[@]}"; do
      our_ctags=$warm_kind label_search "$runs_dir/names_warm.$arch.$i" "$arch"
      for word in "${symbol_words[@]}"; do
        our_ctags=$warm_kind symbol_search "$runs_dir/symbols.$arch.$word.$i" "$arch" "$word"
      done
    done
  done
  for arch in "${ours[@]}"; do
    rm -f "$work/$arch/data/$project.idx"
    our_ctags=$warm_kind label_search "$runs_dir/names_rebuild.$arch.1" "$arch"
    record names_warm "$arch"
    record names_rebuild "$arch"
    # The list on the screen: the runs of both words alike.
    for f in "$runs_dir/symbols.$arch".*.ms; do
      [ -e "$f" ] || continue
      cp "$f" "$runs_dir/symbols_shown.$arch.${f#"$runs_dir/symbols.$arch."}"
      cp "${f%.ms}.rss" "$runs_dir/symbols_shown.$arch.$(basename "${f%.ms}" | cut -d. -f3-).rss"
    done
    record symbols_shown "$arch"
    record_keys "$arch"
    index_size[$arch]=$(stat -c %s "$work/$arch/data/$project.idx" 2>/dev/null || echo "")
  done
}

write_names_table() {
  cat <<EOF
Name index and symbol search (${tree_short}, $(ctags_title "$warm_kind"); medians, ours only; the lookup's rounds alternate with the symbol searches'):

| Case | quivern x64 | quivern x86 |
|---|---|---|
| Warm lookup, the same rounds | $(seconds "${time_ms[names_warm.x64]:-}") | $(seconds "${time_ms[names_warm.x86]:-}") |
| Symbol search: call to list on screen, host's clock | $(seconds "${time_ms[symbols_shown.x64]:-}") | $(seconds "${time_ms[symbols_shown.x86]:-}") |
| Symbol search: key to its list on screen, ${symbol_words[*]} typed (keys) | $(seconds "${key_ms[x64]:-}") (${key_count[x64]:-0}) | $(seconds "${key_ms[x86]:-}") (${key_count[x86]:-0}) |
| Warm lookup with the index deleted first (made anew) | $(seconds "${time_ms[names_rebuild.x64]:-}") | $(seconds "${time_ms[names_rebuild.x86]:-}") |
| Index size (share of the database) | $(bytes_mb "${index_size[x64]:-}") ($(ratio "${index_size[x64]:-}" "${db_size[x64]:-}")) | $(bytes_mb "${index_size[x86]:-}") ($(ratio "${index_size[x86]:-}" "${db_size[x86]:-}")) |
| Peak memory of a symbol search | $(megabytes "${peak_kb[symbols_shown.x64]:-}") | $(megabytes "${peak_kb[symbols_shown.x86]:-}") |
EOF
}

# --- the second call in one process: the state kept between calls ------------------

# The kinds of call measured twice in one process (touched: the label search, with the
# touched files touched between the calls); the four kernels only look labels up.
second_kinds=(label touched outline symbols refs)

# A settings directory per width that keeps the state between calls (KEEP_STATE = 1),
# on the configuration and data of the other cases.
prepare_kept() {
  local dir=$work/$1
  mkdir -p "$dir/kept"
  { tr -d '\r' <"$dir/macros/quivern.ini"; echo "KEEP_STATE = 1"; } | sed 's/$/\r/' >"$dir/kept/quivern.ini"
}

# call_kind OUT_PREFIX ARCH SETTINGS KIND [HOST_OPTION...]: one host process with the
# call of KIND, its list's rows (if any) answered into OUT_PREFIX.rows.
call_kind() {
  local out=$1 arch=$2 settings=$3 kind=$4; shift 4
  local rows=(--answer-dialog "$(windows_path "$out.rows")")
  case $kind in
    label|touched) [ "$mode" = four ] || rows=()
           measure_ours "$out" "$arch" "$@" "${rows[@]}" label "$settings" "$(windows_path "$tree/$current")" "$label" ;;
    refs) measure_ours "$out" "$arch" "$@" "${rows[@]}" refs "$settings" "$(windows_path "$tree/$current")" "$refs_label" ;;
    outline) measure_ours "$out" "$arch" "$@" "${rows[@]}" outline "$settings" "$(windows_path "$tree/$outline_file")" ;;
    symbols) measure_ours "$out" "$arch" "$@" "${rows[@]}" symbols "$settings" "$(windows_path "$tree/$current")" "" ;;
  esac
}

# second_call OUT_PREFIX ARCH KIND: the call twice in one process that keeps its state.
# The first call's time goes to first_KIND, the second's to OUT_PREFIX.ms: for a list,
# the host's clock from the call to the list on the screen, otherwise the call's own.
second_call() {
  local out=$1 arch=$2 kind=$3 first touch=()
  [ "$kind" = touched ] && touch=(--touch "$(windows_path "$work/touched.win.list")")
  call_kind "$out" "$arch" "$(windows_path "$work/$arch/kept")" "$kind" --repeat 2 "${touch[@]}"
  first=$runs_dir/first_$kind.$arch.${out##*.}
  cp "$out.rss" "$first.rss"
  if [ "$kind" = label ] || [ "$kind" = touched ] && [ "$mode" != four ]; then
    sed -n 's/^call \([12]\): \([0-9]*\).*/\1 \2/p' "$out.stderr"
  else
    sed -n 's/^dialog after \([0-9]*\).*/\1/p' "$out.stderr" | awk '{print NR " " $1}'
  fi >"$out.calls"
  awk '$1 == 1 {print $2}' "$out.calls" >"$first.ms"
  awk '$1 == 2 {print $2}' "$out.calls" >"$out.ms"
  [ -s "$first.ms" ] || rm -f "$first.ms"
  [ -s "$out.ms" ] || rm -f "$out.ms"
}

# check_second KIND ARCH: the second call of every run answered as a fresh process does.
check_second() {
  local kind=$1 arch=$2 f fresh=$runs_dir/second_fresh_$1.$2
  for f in "$runs_dir/second_$kind.$arch".*.result; do
    [ -e "$f" ] || { failures+=("second_$kind.$arch: no run"); return; }
    [ -e "${f%.result}.ms" ] || failures+=("$(basename "${f%.result}"): no second call was timed")
    cmp -s "$f" "$fresh.result" ||
      failures+=("$(basename "${f%.result}") answered \"$(cat "$f")\", a fresh process \"$(cat "$fresh.result")\"")
    [ ! -e "$fresh.rows" ] || cmp -s "${f%.result}.rows" "$fresh.rows" ||
      failures+=("$(basename "${f%.result}") listed other rows than a fresh process")
  done
}

# Rounds of every kind twice in one process, each width, after one fresh process of
# each kind whose answer the second calls must give.
run_second() {
  local i arch kind ours=() kinds=("${second_kinds[@]}")
  [ "$mode" = four ] && kinds=(label touched)
  for arch in "${arches[@]}"; do [ -n "${note[warm.$arch]:-}" ] || ours+=("$arch"); done
  [ ${#ours[@]} -gt 0 ] || return 0
  say "the second call in one process (${kinds[*]}): $runs_warm round(s)"
  for arch in "${ours[@]}"; do
    prepare_kept "$arch"
    for kind in "${kinds[@]}"; do
      our_ctags=$warm_kind call_kind "$runs_dir/second_fresh_$kind.$arch" "$arch" "$(windows_path "$work/$arch/macros")" "$kind"
    done
  done
  for i in $(seq 1 "$runs_warm"); do
    for arch in "${ours[@]}"; do
      for kind in "${kinds[@]}"; do our_ctags=$warm_kind second_call "$runs_dir/second_$kind.$arch.$i" "$arch" "$kind"; done
    done
  done
  for arch in "${ours[@]}"; do
    for kind in "${kinds[@]}"; do
      record "first_$kind" "$arch"
      record "second_$kind" "$arch"
      check_second "$kind" "$arch"
    done
  done
}

write_second_table() {
  local kind title
  echo "The second call in one process: \`quivern-host --repeat 2\` with \`KEEP_STATE = 1\`, as an editor window that keeps quivern.dll loaded calls it (${tree_short}, $(ctags_title "$warm_kind"); medians of the runs, ours only, nothing changed between the calls but where the row says so; every second call answered as a fresh process does). For a list, the host's clock from the call to the list on the screen, otherwise the call's own; peak memory of the process over both calls:"
  echo
  echo "| Case | Runs x64/x86 | First call x64 | Second call x64 | First call x86 | Second call x86 | Peak x64 | Peak x86 |"
  echo "|---|---|---|---|---|---|---|---|"
  for kind in "${second_kinds[@]}"; do
    [ "$mode" != four ] || [ "$kind" = label ] || [ "$kind" = touched ] || continue
    case $kind in
      label) title="LabelSearch of \`${label}\`" ;;
      touched) title="LabelSearch after touching ${touched_count} files (\`--touch\`)" ;;
      outline) title="FileOutline of ${outline_file}" ;;
      symbols) title="SymbolSearch, empty box: list on screen" ;;
      refs) title="ReferenceSearch of \`${refs_label}\`" ;;
    esac
    printf '| %s | %s/%s | %s | %s | %s | %s | %s | %s |\n' "$title" \
      "${run_count[second_$kind.x64]:-–}" "${run_count[second_$kind.x86]:-–}" \
      "$(seconds "${time_ms[first_$kind.x64]:-}")" "$(seconds "${time_ms[second_$kind.x64]:-}")" \
      "$(seconds "${time_ms[first_$kind.x86]:-}")" "$(seconds "${time_ms[second_$kind.x86]:-}")" \
      "$(megabytes "${peak_kb[second_$kind.x64]:-}")" "$(megabytes "${peak_kb[second_$kind.x86]:-}")"
  done
}

# --- the tree ----------------------------------------------------------------------

# The files our configuration names: *.c and *.h (any case, as Windows matches them)
# directly in each listed directory.
list_project_files() {
  local cfg=$1
  (cd "$tree" && tr -d '\r' <"$cfg" | sed -n '/^\[Directory\]$/,$p' | tail -n +2 | tr '\\' '/' |
    while IFS= read -r dir; do
      find -L "$dir" -mindepth 1 -maxdepth 1 -type f \( -iname '*.c' -o -iname '*.h' \)
    done) | sed 's|^\./||' | sort
}

# The same files every time, spread over the tree; a second's pause first, because
# GLOBAL compares modification times in whole seconds.
touch_files() {
  sleep 1.1
  (cd "$tree" && xargs -d '\n' touch <"$work/touched.list")
}

choose_touched_files() {
  grep '\.c$' "$work/files.list" | awk -v n="$touched_count" '{f[NR] = $0} END {for (i = 0; i < n; i++) print f[int(i * NR / n) + 1]}' \
    >"$work/touched.list"
  local file
  while IFS= read -r file; do windows_path "$tree/$file"; done <"$work/touched.list" >"$work/touched.win.list"
}

# --- the table ---------------------------------------------------------------------

seconds() {
  local ms=${1:-}
  if [ -z "$ms" ]; then echo "–"
  elif [ "$ms" -lt 1000 ]; then echo "$ms ms"
  else awk -v ms="$ms" 'BEGIN {printf "%.2f s", ms / 1000}'
  fi
}
ratio() {
  local ours=${1:-} peer=${2:-}
  if [ -z "$ours" ] || [ -z "$peer" ]; then echo "–"
  else awk -v a="$ours" -v b="$peer" 'BEGIN {if (b < 1) b = 1; r = a / b; printf (r >= 10 ? "%.0f" : r >= 1 ? "%.1f" : "%.2f"), r}'
  fi
}
megabytes() { local kb=${1:-}; [ -n "$kb" ] && awk -v k="$kb" 'BEGIN {printf "%.1f MB", k / 1024}' || echo "–"; }
thousands() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
bytes_mb() { local b=${1:-}; [ -n "$b" ] && awk -v b="$b" 'BEGIN {printf "%.1f MB", b / 1048576}' || echo "–"; }

ours_cell() {
  local key=$1
  if [ -n "${note[$key]:-}" ]; then echo "${note[$key]}"
  else seconds "${time_ms[$key]:-}"
  fi
}

# row CASE TITLE PEER PEER_TITLE [PEER_CASE]: ours of CASE against the peer's runs of
# PEER_CASE (CASE by default).
row() {
  local case=$1 title=$2 peer=$3 peer_title=$4 peer_case=${5:-$1} runs
  local peer_key=$peer_case.$peer
  runs="${run_count[$peer_key]:-–}/${run_count[$case.x64]:-–}/${run_count[$case.x86]:-–}"
  printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$title" "$peer_title" "$runs" \
    "$(seconds "${time_ms[$peer_key]:-}")" \
    "$(ours_cell "$case.x64")" "$(ratio "${time_ms[$case.x64]:-}" "${time_ms[$peer_key]:-}")" \
    "$(ours_cell "$case.x86")" "$(ratio "${time_ms[$case.x86]:-}" "${time_ms[$peer_key]:-}")"
}

# The ctags of our cold rows, and of the warm cases.
ctags_title() { [ "$1" = win ] && echo "the Windows ctags" || echo "Debian's ctags through the bridge"; }

# The callers' list against the references' list of the same label, both on the host's
# clock; and the kernel option file: what it adds, and a cold index with it.
callers_rows() {
  local arch cells=()
  for arch in x64 x86; do
    cells+=("$(seconds "${time_ms[callers.$arch]:-}")" "$(ratio "${time_ms[callers.$arch]:-}" "${time_ms[refs_callee.$arch]:-}")")
  done
  printf '| CallerSearch of `%s` (%s functions): call to list on screen, host'"'"'s clock | ReferenceSearch of `%s` (%s rows), the same clock: x64 %s, x86 %s | %s/%s/%s | – | %s | %s | %s | %s |\n' \
    "$callers_label" "${row_count[callers.x64]:-?}" "$callers_label" "${row_count[refs_callee.x64]:-?}" \
    "$(seconds "${time_ms[refs_callee.x64]:-}")" "$(seconds "${time_ms[refs_callee.x86]:-}")" \
    "${run_count[refs_callee.x64]:-–}" "${run_count[callers.x64]:-–}" "${run_count[callers.x86]:-–}" "${cells[@]}"
  printf '| Cold index and lookup of `%s` with samples/ctags/kernel.ctags and the .S files (%s) | ctags -R + readtags -e (without it) | –/%s/– | %s | %s | %s | not run | – |\n' \
    "$asm_label" "${options_tags:-${note[options]:-not run}}" "${run_count[cold_options.x64]:-–}" \
    "$(seconds "${time_ms[cold.ctags]:-}")" "$(seconds "${time_ms[cold_options.x64]:-}")" \
    "$(ratio "${time_ms[cold_options.x64]:-}" "${time_ms[cold.ctags]:-}")"
}

peak_row() {
  local title=$1 case=$2; shift 2
  local peers="" p
  for p in "$@"; do peers+="${p%%=*}: $(megabytes "${peak_kb[${case%%_*}.${p#*=}]:-}"); "; done
  printf '| %s | %s | %s | %s |\n' "$title" "$(megabytes "${peak_kb[$case.x64]:-}")" \
    "$(megabytes "${peak_kb[$case.x86]:-}")" "${peers%; }"
}

# What our cold rows' name index took, and how much of it the ctags runs hid.
index_remark() {
  local kind=${ctags_kinds[-1]} arch text="" key beside after
  for arch in "${arches[@]}"; do
    key=cold_$kind.$arch
    [ -n "${phase_ms[$key.index]:-}" ] || continue
    beside=${phase_ms[$key.index_beside]:-0} after=${phase_ms[$key.index]}
    text+="$arch $(seconds $((beside + after))), of it $(seconds "$beside") beside the ctags runs and $(seconds "$after") after the last store; "
  done
  [ -z "$text" ] || echo "Our cold index, the name index: ${text%; }."
}

# phase_cell CASE.ARCH NAME: a phase's median, or – where it was not timed.
phase_cell() { seconds "${phase_ms[$1.$2]:-}"; }
phase_count() { echo "${phase_ms[$1.$2]:-–}"; }

# Our cold index phase by phase, as the DLL times it (QUIVERN_PHASE_TIMES).
write_phases_table() {
  local kind=${ctags_kinds[-1]} x64 x86
  x64=cold_$kind.x64 x86=cold_$kind.x86
  [ -n "${phase_ms[$x64.total]:-}${phase_ms[$x86.total]:-}" ] || return 0
  cat <<TABLE
Our cold index phase by phase ($(ctags_title "$kind"); medians of the runs above, as the DLL times them; the host's start and the dialogs are the rest of each run):

| Phase | quivern x64 | quivern x86 |
|---|---|---|
| Configuration (a new project: every directory resolved) | $(phase_cell $x64 configuration) | $(phase_cell $x86 configuration) |
| Listing the directories | $(phase_cell $x64 listing) | $(phase_cell $x86 listing) |
| Opening the database, the check | $(phase_cell $x64 open) + $(phase_cell $x64 check) | $(phase_cell $x86 open) + $(phase_cell $x86 check) |
| Planning the runs (how many) | $(phase_cell $x64 planning) ($(phase_count $x64 run_count)) | $(phase_cell $x86 planning) ($(phase_count $x86 run_count)) |
| ctags runs, the first let go to the last stored | $(phase_cell $x64 runs) | $(phase_cell $x86 runs) |
| of it: storing the blocks | $(phase_cell $x64 storing) | $(phase_cell $x86 storing) |
| of it: the store waiting for the next run | $(phase_cell $x64 store_wait) | $(phase_cell $x86 store_wait) |
| the runs' workers busy, added up (the longest run) | $(phase_cell $x64 run_busy) ($(phase_cell $x64 longest_run)) | $(phase_cell $x86 run_busy) ($(phase_cell $x86 longest_run)) |
| Name index gathered beside the runs, on its thread | $(phase_cell $x64 index_beside) | $(phase_cell $x86 index_beside) |
| Name index after the last store | $(phase_cell $x64 index) | $(phase_cell $x86 index) |
| Search, closing | $(phase_cell $x64 search) + $(phase_cell $x64 closing) | $(phase_cell $x86 search) + $(phase_cell $x86 closing) |
| In the DLL, from the listing to the answer | $(phase_cell $x64 total) | $(phase_cell $x86 total) |
TABLE
}

write_table() {
  local gtags_total
  gtags_total=$(du -cb "$work/peers/gtags/GTAGS" "$work/peers/gtags/GRTAGS" "$work/peers/gtags/GPATH" | tail -n1 | cut -f1)
  cat <<EOF
# Benchmark on ${tree_short}: LabelSearch against ctags, readtags and GNU GLOBAL

$(date -u '+%Y-%m-%d %H:%M UTC'), \`bench/run.sh${mode_args}\`. Machine: $(nproc) cores ($(sed -n 's/^model name[^:]*: *//p;T;q' /proc/cpuinfo)), $(. /etc/os-release && echo "$PRETTY_NAME"), $(wine --version); the peers: native $(ctags --version | head -n1 | cut -d, -f1), GNU GLOBAL $(global --version | head -n1 | awk '{print $NF}').

Tree: ${tree_title}: $(thousands "$file_count") .c and .h files in $(thousands "$dir_count") directories as our configuration (varnosel.exe with .c.h) lists them${links_note}; gtags indexes $(thousands "$gtags_files") files, ctags -R reads $(thousands "${ctags_files:-?}"). Label \`${label}\` from ${current}, ${definitions_title}: $(echo $expected_hits | sed 's/ /, /g').

Ours: \`quivern-host label\` calls LabelSearch of quivern.dll with an owner window under Wine and Xvfb, as the editor does; each time includes one start of the host under Wine (the last row)${dialog_note}. Every case of ours uses $(ctags_title "$warm_kind")$([ "$warm_kind" = win ] && echo " of \`../shared/tools/ctags-win\` (the program our users install), never the bridge"). The DLL's defaults decide how ctags runs: up to 128 files and 4 MiB of source a run, as many runs at a time as there are processors (at most 16). Our processes run with address space randomisation off (\`setarch -R\`), without which Wine fails about one process start in ten thousand. Peers are native Linux programs. Runs of ours and of the peers alternate; times are medians of wall-clock time; runs are counted peer/x64/x86; ratio = ours / peer.

| Case | Peer | Runs | Peer | quivern x64 | x64 / peer | quivern x86 | x86 / peer |
|---|---|---|---|---|---|---|---|
$(for kind in "${ctags_kinds[@]}"; do row "cold_$kind" "Cold index and lookup (empty database), $(ctags_title "$kind")" ctags "ctags -R + readtags -e" cold; done)
$(row "cold_${ctags_kinds[-1]}" "" gtags "gtags + global -x" cold)
$(row warm "Warm lookup, nothing changed" global "global -u + global -x (checks every file)")
$(row warm "" readtags "readtags -e on the sorted tags file (checks nothing)")
$(row touched "After touching ${touched_count} files" global "global -u + global -x"
  # Four kernels have no list rows; an empty line would end the table.
  [ "$mode" = four ] || {
    row refs "References of \`${refs_label}\` (${row_count[refs.x64]:-?} rows, as grep -nw finds them), warm" global "global -u + global -rx"
    row refs_first "First references search of the project: every file read, word filters made" global "global -u + global -rx"
    row outline "Outline of ${outline_file} (${row_count[outline.x64]:-?} tags): call to list on screen, host's clock" global "global -f"
  })
$([ "$mode" = four ] || callers_rows)
$(row start "Start of the host under Wine, no search" none "–")
$([ ${#remarks[@]} -eq 0 ] || printf '\n%s' "${remarks[@]}")
$(index_remark)

$(write_phases_table)

Peak memory (largest peak RSS over the runs; ours: the Windows host process itself, which under Wine is a Linux process of its own):

| Case | quivern-host x64 | quivern-host x86 | Peers |
|---|---|---|---|
$(for kind in "${ctags_kinds[@]}"; do peak_row "Cold index and lookup, $(ctags_title "$kind")" "cold_$kind" "ctags -R=ctags" "gtags=gtags"; done)
$(peak_row "Warm lookup" warm "global -u + -x=global" "readtags=readtags")
$(peak_row "After touching ${touched_count} files" touched "global -u + -x=global"
  [ "$mode" = four ] || peak_row "References of ${refs_label}" refs "global -u + -rx=global")

Database size: ours $(bytes_mb "${db_size[x64]:-}") (x64), $(bytes_mb "${db_size[x86]:-}") (x86); ctags tags file $(bytes_mb "$(stat -c %s "$work/peers/tags")"); GTAGS $(bytes_mb "$(stat -c %s "$work/peers/gtags/GTAGS")") (GTAGS + GRTAGS + GPATH $(bytes_mb "$gtags_total")).
EOF
  if [ ${#failures[@]} -gt 0 ]; then
    echo
    echo "Results differ:"
    printf -- '- %s\n' "${failures[@]}"
  fi
}

# --- the run -----------------------------------------------------------------------

install_missing
prepare_trees
build_ours

definitions=1 definitions_title="one definition" dialog_note=""
if [ "$mode" = quick ]; then
  tree=$cache/quick project=quick tree_title="a copy of the Linux 6.1 kernel's lib/" mode_args=" --quick"
  outline_file=lib/bitmap.c
  tree_short="the kernel's lib/"
elif [ "$mode" = four ]; then
  tree=$cache/four project=four mode_args=" --four" current=linux-1/$current
  tree_title="four copies of the Linux 6.1 kernel side by side (linux-1 to linux-4, hard links of one tree)"
  tree_short="four copies of the Linux kernel"
  definitions=4 definitions_title="four definitions"
  dialog_note="; with four definitions the list to choose from comes up, and the host closes it at once without a choice (\`--answer-dialog\`)"
else
  tree=$cache/linux-source-6.1 project=kernel tree_title="the Linux 6.1 kernel (Debian's linux-source-6.1)"
  tree_short="the Linux kernel"
  mode_args=$([ "$full_cold" = 1 ] && echo " --full-cold" || true)
fi
work=$cache/work/$project
runs_dir=$work/runs
rm -rf "$runs_dir"
mkdir -p "$runs_dir" "$work/peers"
declare -A db_size

. "$root/scripts/wine-env.sh"
# A server left running in this prefix keeps its desktop on the display it had, which
# may be gone: then no window can be made and LabelSearch answers 3.
wine_session_begin "$cache/wineprefix" --stop-left-server

for arch in "${arches[@]}"; do prepare_ours "$arch"; done
list_project_files "$work/x64/cfg/$project.cfg" >"$work/files.list"
file_count=$(wc -l <"$work/files.list")
dir_count=$(tr -d '\r' <"$work/x64/cfg/$project.cfg" | sed -n '/^\[Directory\]$/,$p' | tail -n +2 | grep -c .)
dir_links=$(find "$tree" -type l -xtype d | wc -l)
links_note=""
[ "$dir_links" = 0 ] || links_note=" (Wine shows the tree's $dir_links directory links as directories, and it walks them)"
choose_touched_files
cold_timeout=$((our_timeout + file_count / 5))   # 200 ms a file, several times the usual
say "tree $tree: $file_count files; warming the file cache"
(cd "$tree" && xargs -d '\n' cat <"$work/files.list" >/dev/null)

cd "$tree"
write_gtags_conf
peer_env
export label work
ours_first=""
our_ctags=$warm_kind
for arch in "${arches[@]}"; do start_ours "$arch"; done
run_cold
expected_hits=$(peer_hits)
for arch in "${arches[@]}"; do
  for kind in "${ctags_kinds[@]}"; do
    [ -n "${note[cold_$kind.$arch]:-}" ] || check_lookups "cold_$kind" "$arch"
  done
done
gtags_files=$(global -P | wc -l)
ctags_files=$(sed -n 's/^\([0-9]*\) files.*/\1/;T;p;q' "$runs_dir/cold.ctags.1.stderr")
run_warm
if [ "$mode" != four ]; then
  run_lists
  run_callers
  run_options
  run_names
fi
run_second

# The first answer of ours names the peers' file and line, in our configured spelling.
expected_hit=$expected_hits
if [ "$definitions" = 1 ] && [ -n "$ours_first" ]; then
  IFS=$'\t' read -r code file line column <<<"$ours_first"
  want_file=$(windows_path "$tree/${expected_hit%:*}")
  if [ "$code" != 0 ] || [ "${file,,}" != "${want_file,,}" ] || [ "$line" != "${expected_hit##*:}" ] || [ "$column" != 1 ]; then
    failures+=("ours answers \"$ours_first\", the peers $expected_hit")
  fi
fi

# bench/results.md keeps the latest table of each tree, the whole kernel first, and
# then what bench/findings.md says of them.
{ write_table; if [ "$mode" != four ]; then echo; write_names_table; fi; echo; write_second_table; } | tee "$work/table.md"
for table in "$cache/work/kernel/table.md" "$cache/work/four/table.md" "$cache/work/quick/table.md" "$root/bench/findings.md"; do
  if [ -f "$table" ]; then cat "$table"; echo; fi
done | sed '$d' >"$root/bench/results.md"
[ ${#failures[@]} -eq 0 ]
