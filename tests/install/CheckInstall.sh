#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a Linux desktop takes from it:
# the desktop entry and the metainfo pass their validators, the project type is known to
# shared-mime-info, the icons are there at each size, and the manual page and the bash
# completion of vorn-batch each name every step the program's --help lists.
# Usage: CheckInstall.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1 build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share

desktop-file-validate "$share/applications/vorn-quantizer.desktop" || fail "desktop-file-validate"
grep -qx 'Exec=vorn-quantizer %f' "$share/applications/vorn-quantizer.desktop" || fail "Exec takes no file"
for type in image/jpeg image/png image/bmp image/gif application/x-vorn-project; do
  grep -q "^MimeType=.*$type;" "$share/applications/vorn-quantizer.desktop" || fail "MimeType lacks $type"
done
appstreamcli validate --no-net "$share/metainfo/org.vorn.quantizer.metainfo.xml" || fail "appstreamcli validate"
grep -q '<project_license>MIT</project_license>' "$share/metainfo/org.vorn.quantizer.metainfo.xml" ||
  fail "the metainfo names no MIT licence"

# The MIME database built from the installed package file knows the type by its extension.
XDG_DATA_DIRS=$share update-mime-database "$share/mime" || fail "update-mime-database"
grep -q ':application/x-vorn-project:\*\.vorn$' "$share/mime/globs2" || fail "no *.vorn glob in the MIME database"
[ -f "$share/mime/application/x-vorn-project.xml" ] || fail "the MIME database has no application/x-vorn-project"

# A PNG holds its width and height as big-endian 32-bit numbers at bytes 16 and 20.
for size in 16 22 24 32 48 64 128 256; do
  icon=$share/icons/hicolor/${size}x${size}/apps/vorn-quantizer.png
  if [ ! -f "$icon" ]; then fail "no ${size}x${size} icon"; continue; fi
  read -r width height < <(od -An -tu1 -j16 -N8 "$icon" |
                           awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width $height" = "$size $size" ] || fail "the ${size}x${size} icon is $width x $height"
done

# The steps as the installed program lists them.
mapfile -t steps < <("$prefix/bin/vorn-batch" --help | sed -nE 's/^  (-h, )?(--[a-z0-9-]+).*/\2/p')
[ "${#steps[@]}" -ge 30 ] || fail "vorn-batch --help lists only ${#steps[@]} steps"
for known in --open --process --save-project --export --verbose --help; do
  printf '%s\n' "${steps[@]}" | grep -qx -- "$known" || fail "vorn-batch --help lacks $known"
done

for program in vorn-batch vorn-quantizer; do
  [ -f "$share/man/man1/$program.1" ] || fail "no manual page for $program"
done
manual=$(groff -man -Tascii -P-cbou -rLL=200n "$share/man/man1/vorn-batch.1" 2>/dev/null)
for step in "${steps[@]}"; do
  grep -qE -- "^ +(-h, )?$step( |\$)" <<<"$manual" || fail "the manual page lacks $step"
done
grep -qE -- "^ +PICTURE( |$)" <(groff -man -Tascii -P-cbou -rLL=200n "$share/man/man1/vorn-quantizer.1" 2>/dev/null) ||
  fail "the manual page of vorn-quantizer names no PICTURE"

# The completion as bash runs it: "--" completes to every step, "--frame " to its choices.
completion=$share/bash-completion/completions/vorn-batch
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vorn_batch; printf "%s\n" "${COMPREPLY[@]}"' \
    completing "$completion" "$prefix/bin/vorn-batch" "$@"
}
offered=$(complete_words --)
for step in "${steps[@]}"; do
  grep -qx -- "$step" <<<"$offered" || fail "the completion does not offer $step"
done
[ "$(complete_words --open x.png --frame '' | tr '\n' ' ')" = "actual fit fill " ] ||
  fail "the completion of --frame is not actual fit fill"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "installed and checked: ${#steps[@]} steps"
