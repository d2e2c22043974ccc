#!/usr/bin/env bash
# The Debian package of this build, made by the package's own rules (CPack), then unpacked with
# dpkg-deb -x into a temporary folder and run from there: nothing is installed. Checks the program
# folder, its links to the system's libraries, a command for every program of the folder, the
# menu entries and icons, stripped binaries, Depends, Debian's documents, the manual pages (English
# and Chinese), the AppStream metadata, a user's practice from the practice window's launcher and
# its report, and lintian (no error).
#   package-test.sh CPACK BUILD_DIR
set -uo pipefail
cpack=$1
build=$2
if ! command -v dpkg-deb >/dev/null; then
  echo "SKIPPED: dpkg-deb is missing, so the package cannot be unpacked (Debian's dpkg)"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  echo "FAIL: cpack could not make the package"
  exit 1
fi
deb=$(ls "$tmp"/out/morvia_*_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no morvia_VERSION_ARCH.deb made"; exit 1; }
echo "package: $(basename "$deb")"

# Control fields.
depends=$(dpkg-deb -f "$deb" Depends)
for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
  qt6-qpa-plugins qt6-translations-l10n libsqlcipher0 liblz4-1 libssl3 fonts-wqy-microhei \
  poppler-utils; do
  grep -Eq "(^|, )${p//+/\\+}( |,|$)" <<<"$depends" || fail "Depends does not name $p: $depends"
done
for field in Maintainer Section Priority Description Version Architecture; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field field"
done

root=$tmp/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
folder=$root/usr/lib/morvia

# The program folder, with the links to the libraries where their packages put them.
for f in morvia morvia-admin morvia-bank morvia-practice gscellpro.ocx data/data.db muban.qtm; do
  [ -f "$folder/$f" ] && [ ! -L "$folder/$f" ] || fail "the folder lacks $f"
done
for link in data.dll:libsqlcipher.so.0 liblz4.dll:liblz4.so.1; do
  name=${link%%:*}
  soname=${link#*:}
  target=$(readlink "$folder/$name")
  case "$target" in
    /*/"$soname") ;;
    *) fail "$name links to '$target', not to the system's $soname by its absolute path" ;;
  esac
  [ -e "$target" ] || fail "$name links to $target, which this system does not have"
done

# Every program of the folder: stripped, and started by a command of the same name in /usr/bin.
programs=0
for f in "$folder"/*; do
  [ -f "$f" ] && [ ! -L "$f" ] || continue
  [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || continue
  if readelf -S "$f" | grep -Eq '\.symtab|\.debug_'; then fail "$(basename "$f") is not stripped"; fi
  name=$(basename "$f")
  case "$name" in *.*) continue ;; esac
  programs=$((programs + 1))
  [ -x "$root/usr/bin/$name" ] || fail "no command /usr/bin/$name for the folder's $name"
  [ -f "$root/usr/share/man/man1/$name.1.gz" ] || fail "no manual page for $name"
done
[ "$programs" -ge 2 ] || fail "only $programs programs in the folder"

# Menu entries: their commands and icons are in the package.
entries=0
for desktop in "$root"/usr/share/applications/*.desktop; do
  [ -f "$desktop" ] || continue
  entries=$((entries + 1))
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop" | head -n 1)
  icon=$(sed -n 's/^Icon=//p' "$desktop" | head -n 1)
  [ -x "$root/usr/bin/$exec" ] || fail "$(basename "$desktop") starts '$exec', not in /usr/bin"
  ls "$root"/usr/share/icons/hicolor/*/apps/"$icon".png >/dev/null 2>&1 ||
    fail "$(basename "$desktop") shows icon '$icon', not in the package"
done
[ "$entries" -ge 1 ] || fail "no menu entry"
for doc in copyright changelog.gz; do
  [ -f "$root/usr/share/doc/morvia/$doc" ] || fail "no /usr/share/doc/morvia/$doc"
done

# What a user and a software centre read: the manual pages in English and Chinese, the menu
# entries' comments, and the AppStream metadata.
version=$(dpkg-deb -f "$deb" Version)
sources=$(cd "$(dirname "$0")/../.." && pwd)
for f in "$folder"/*; do
  [ -f "$f" ] && [ ! -L "$f" ] && [ -x "$f" ] || continue
  case "$(basename "$f")" in *.*) continue ;; esac
  [ -f "$root/usr/share/man/zh_CN/man1/$(basename "$f").1.gz" ] ||
    fail "no Chinese manual page for $(basename "$f")"
done
# Every page renders as man shows it, with every troff warning on (stricter than lintian, which
# forgives lines that Chinese leaves unbreakable), and carries the package's version.
command -v man >/dev/null || echo "note: man is missing (man-db); the manual pages are not rendered"
for page in "$root"/usr/share/man/man1/*.1.gz "$root"/usr/share/man/zh_CN/man1/*.1.gz; do
  [ -f "$page" ] && command -v man >/dev/null || continue
  name=${page#"$root"/usr/share/man/}
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$tmp/page.txt" 2>"$tmp/page.err"
  [ -s "$tmp/page.err" ] && fail "$name renders with warnings: $(head -n 3 "$tmp/page.err")"
  grep -q "Morvia $version" "$tmp/page.txt" || fail "$name does not say Morvia $version"
done
for desktop in "$root"/usr/share/applications/*.desktop; do
  [ -f "$desktop" ] || continue
  grep -q '^Comment=.' "$desktop" && grep -q '^Comment\[zh_CN\]=.' "$desktop" ||
    fail "$(basename "$desktop") lacks Comment or Comment[zh_CN]"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" >"$tmp/desktop.log" 2>&1 ||
      fail "$(basename "$desktop") does not validate: $(cat "$tmp/desktop.log")"
  fi
done
command -v desktop-file-validate >/dev/null ||
  echo "note: desktop-file-validate is missing; not run"
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml 2>/dev/null)
if [ "$(wc -w <<<"$metainfo")" != 1 ]; then
  fail "not one AppStream file in /usr/share/metainfo: ${metainfo:-none}"
else
  id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
  [ "$(basename "$metainfo")" = "$id.metainfo.xml" ] ||
    fail "$(basename "$metainfo") holds id '$id'"
  if command -v appstreamcli >/dev/null; then
    # Infos too (a missing content rating is one): a software centre acts on them.
    if ! appstreamcli validate --no-net "$metainfo" >"$tmp/appstream.log" 2>&1 ||
      grep -Eq '^[EWI]: ' "$tmp/appstream.log"; then
      fail "the AppStream metadata does not validate: $(cat "$tmp/appstream.log")"
    fi
  else
    echo "note: appstreamcli is missing; the AppStream metadata is not validated"
  fi
  newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)
  [ "$newest" = "$version" ] ||
    fail "the newest AppStream release is '$newest', the package $version"
  for element in name summary p caption; do
    grep -q "<$element xml:lang=\"zh-CN\">" "$metainfo" ||
      fail "the AppStream metadata has no Chinese <$element>"
  done
  launchables=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
  for entry in $launchables; do
    [ -f "$root/usr/share/applications/$entry" ] ||
      fail "AppStream launches $entry, not in the package"
  done
  # The screenshots are published from docs/: each named there, at the size it says.
  shots=0
  while read -r width height image; do
    shots=$((shots + 1))
    png=$sources/docs/${image##*/}
    if [ ! -f "$png" ]; then
      fail "screenshot ${image##*/} is not in docs/"
      continue
    fi
    size=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3 * 256 + $4, $7 * 256 + $8}')
    [ "$size" = "$width $height" ] ||
      fail "docs/${image##*/} is $size pixels, AppStream says $width $height"
  done < <(sed -n 's:.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">\(.*\)</image>.*:\1 \2 \3:p' \
    "$metainfo")
  [ "$shots" -ge 1 ] || fail "the AppStream metadata shows no screenshot"
fi

# Run from the unpacked tree: a sheet with its answer key, and the window up to its first paint.
export QT_QPA_PLATFORM=offscreen
if ! (cd "$tmp" && "$root/usr/bin/morvia-admin" export-sheet --count 100 --ops 加减 --answers \
  --pdf "$tmp/sheet.pdf") >"$tmp/export.log" 2>&1; then
  cat "$tmp/export.log"
  fail "morvia-admin export-sheet failed from the unpacked package"
elif command -v pdfinfo >/dev/null; then
  pages=$(pdfinfo "$tmp/sheet.pdf" | sed -n 's/^Pages: *//p')
  [ "$pages" = 2 ] || fail "the exported sheet and its answer key make $pages pages, not 2"
else
  [ -s "$tmp/sheet.pdf" ] || fail "export-sheet wrote no PDF"
fi
# As installed, the folder belongs to root and the bank is read-only to everyone else: a user who
# is not root still makes sheets from it.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  chmod 755 "$tmp"
  mkdir "$tmp/user" && chmod 777 "$tmp/user"
  if ! (cd "$tmp/user" && setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$tmp/user" \
    "$root/usr/bin/morvia-admin" export-sheet --count 100 --pdf "$tmp/user/sheet.pdf") \
    >"$tmp/user.log" 2>&1; then
    cat "$tmp/user.log"
    fail "export-sheet failed for a user who is not root"
  fi
else
  echo "note: not root or no setpriv: the run as another user is left out"
fi

# ---- Every user her own bank --------------------------------------------------------------------
# The folder carries the marker that names it installed, so no program writes it. Unpacked here as
# root, it is one an ordinary user may not write: her rebuild without BANK makes her own bank in
# her data folder, and the package's files stay exactly as the package has them (what
# dpkg --verify checks), with nothing added under the folder (nothing apt remove would leave).
marker=$folder/installed-by-package
[ "$(head -n 1 "$marker" 2>/dev/null)" = /usr/lib/morvia ] ||
  fail "the folder's marker installed-by-package does not name /usr/lib/morvia"
dpkg-deb -e "$deb" "$tmp/control"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's:^\./::; s:/$::' | grep '^usr/lib/morvia' | sort \
  >"$tmp/packaged.txt"
packageUnchanged() {
  (cd "$root" && md5sum --quiet -c "$tmp/control/md5sums") >"$tmp/verify.log" 2>&1 ||
    fail "$1: the package's files changed: $(cat "$tmp/verify.log")"
  (cd "$root" && find usr/lib/morvia | sort) | comm -13 "$tmp/packaged.txt" - >"$tmp/added.txt"
  [ ! -s "$tmp/added.txt" ] || fail "$1: left under /usr/lib/morvia: $(cat "$tmp/added.txt")"
}
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  teacher=$tmp/teacher
  mkdir -p "$teacher" && chown nobody "$teacher"
  if ! setpriv --reuid=nobody --regid=nogroup --clear-groups env -u XDG_DATA_HOME HOME="$teacher" \
    "$root/usr/bin/morvia-admin" build-bank --carry without >"$tmp/own.log" 2>&1; then
    fail "a user's build-bank without BANK failed: $(cat "$tmp/own.log")"
  fi
  own=$teacher/.local/share/morvia/data/data.db
  [ -f "$own" ] || fail "a user's build-bank without BANK made no bank at $own"
  grep -qF "$own" "$tmp/own.log" || fail "build-bank without BANK does not say it wrote $own"
  packageUnchanged "after a user's rebuild"
else
  echo "note: not root or no setpriv: a user's own bank is not tried"
fi
# Installed for real (opt-in: it changes this machine): root's and a user's rebuild without BANK
# go to their own data folders, dpkg --verify stays clean, and apt remove leaves no folder.
installed=$(dpkg-query -W -f='${Status}' morvia 2>/dev/null)
if [ "${MORVIA_PACKAGE_INSTALL:-0}" = 1 ] && [ "$(id -u)" = 0 ] && [ -z "$installed" ]; then
  if ! apt-get install -y "$deb" >"$tmp/install.log" 2>&1; then
    fail "apt-get install of the package failed: $(tail -n 5 "$tmp/install.log")"
  else
    mkdir -p "$tmp/rootdata" "$tmp/user2" && chown nobody "$tmp/user2"
    env XDG_DATA_HOME="$tmp/rootdata" morvia-admin build-bank --carry without >/dev/null 2>&1 ||
      fail "root's build-bank without BANK failed when installed"
    [ -f "$tmp/rootdata/morvia/data/data.db" ] || fail "root's own bank is not in her data folder"
    setpriv --reuid=nobody --regid=nogroup --clear-groups env -u XDG_DATA_HOME HOME="$tmp/user2" \
      morvia-admin build-bank --carry without >/dev/null 2>&1 ||
      fail "a user's build-bank without BANK failed when installed"
    [ -f "$tmp/user2/.local/share/morvia/data/data.db" ] || fail "a user's own bank is missing"
    dpkg --verify morvia >"$tmp/dpkg-verify.log" 2>&1 && [ ! -s "$tmp/dpkg-verify.log" ] ||
      fail "dpkg --verify after ordinary use: $(cat "$tmp/dpkg-verify.log")"
    apt-get remove -y morvia >"$tmp/remove.log" 2>&1 || fail "apt-get remove failed"
    [ ! -e /usr/lib/morvia ] || fail "apt remove left /usr/lib/morvia: $(find /usr/lib/morvia)"
    dpkg --purge morvia >/dev/null 2>&1  # the machine as it was: no record of the package
  fi
else
  echo "note: the package is not installed for real (MORVIA_PACKAGE_INSTALL=1, as root, with no" \
    "morvia package on this machine, to try)"
fi
# ---- The practice window ------------------------------------------------------------------------
# Its command is the launcher, which finds the program through a link to the launcher too (a
# teacher may link it onto her desktop). A bad command line is refused with status 2 before
# anything is written: no data folder appears.
if [ -x "$root/usr/bin/morvia-practice" ]; then
  mkdir -p "$tmp/links" "$tmp/pupil"
  ln -s "$root/usr/bin/morvia-practice" "$tmp/links/morvia-practice"
  for command in "$root/usr/bin/morvia-practice" "$tmp/links/morvia-practice"; do
    if ! "$command" --help >"$tmp/practice.log" 2>&1 || ! grep -q -- '--pupil' "$tmp/practice.log"
    then
      fail "${command#"$tmp"/} --help did not reach the program: $(head -n 3 "$tmp/practice.log")"
    fi
  done
  env -u XDG_DATA_HOME HOME="$tmp/pupil" "$root/usr/bin/morvia-practice" --pupil 小明 --count 7 \
    >"$tmp/practice.log" 2>&1
  status=$?
  [ "$status" = 2 ] && grep -q -- '--count' "$tmp/practice.log" ||
    fail "morvia-practice --count 7 gave status $status: $(head -n 3 "$tmp/practice.log")"
  [ ! -e "$tmp/pupil/.local" ] || fail "a refused command line wrote $(find "$tmp/pupil/.local")"
fi
# A user who is not root, as installed: without records, practice-report says so and makes
# nothing. A practice started from the launcher (offscreen) makes her own practice.db, private,
# with the first question written as it shows; killed there, the report lists it unfinished, and
# the package's files are as they were.
if [ -x "$root/usr/bin/morvia-practice" ] && [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null
then
  family=$tmp/family
  mkdir -p "$family" && chown nobody "$family" && chmod 755 "$tmp"
  records=$family/.local/share/morvia/practice.db
  report() {
    setpriv --reuid=nobody --regid=nogroup --clear-groups env -u XDG_DATA_HOME HOME="$family" \
      "$root/usr/bin/morvia-admin" practice-report "$@" >"$tmp/report.log" 2>&1
  }
  report
  grep -qF "还没有练习记录：$records" "$tmp/report.log" ||
    fail "practice-report without records: $(head -n 3 "$tmp/report.log")"
  [ ! -e "$family/.local" ] || fail "practice-report wrote $(find "$family/.local")"
  setpriv --reuid=nobody --regid=nogroup --clear-groups env -u XDG_DATA_HOME HOME="$family" \
    "$root/usr/bin/morvia-practice" --pupil 小明 --count 10 >"$tmp/window.log" 2>&1 &
  window=$!
  for _ in $(seq 120); do
    report && grep -q '^小明' "$tmp/report.log" && break
    kill -0 "$window" 2>/dev/null || break
    sleep 0.5
  done
  kill -9 "$window" 2>/dev/null
  wait "$window" 2>/dev/null
  report
  line=$(grep '^小明' "$tmp/report.log")
  [ "$(cut -f3,4,7 <<<"$line")" = "$(printf '10\t0\t未完成')" ] ||
    fail "a practice killed at its first question is reported as '$line': $(cat "$tmp/report.log")" \
      "$(head -n 5 "$tmp/window.log")"
  [ "$(stat -c %a "$records" 2>/dev/null)" = 600 ] ||
    fail "$records has mode $(stat -c %a "$records" 2>&1), not 600"
  packageUnchanged "after a practice"
else
  echo "note: not root or no setpriv: a user's practice is not tried"
fi
# What the practice window links and its package does not name, a system without it lacks.
if readelf -d "$folder"/morvia-practice 2>/dev/null | grep -q 'libQt6Charts\.so'; then
  grep -Eq "(^|, )libqt6charts6( |,|$)" <<<"$depends" ||
    fail "morvia-practice links Qt Charts; Depends does not name libqt6charts6: $depends"
fi

if ! MORVIA_STARTUP_PROBE=1 timeout 120 "$root/usr/bin/morvia" >"$tmp/run.log" 2>&1; then
  cat "$tmp/run.log"
  fail "the unpacked program did not start and show its window"
fi

if command -v lintian >/dev/null; then
  if ! lintian --fail-on error "$deb" >"$tmp/lintian.log" 2>&1; then
    cat "$tmp/lintian.log"
    fail "lintian reports errors"
  else
    grep -E '^[EW]:' "$tmp/lintian.log" || echo "lintian: no error, no warning"
  fi
else
  echo "note: lintian is not installed; not run"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "package checks passed"
