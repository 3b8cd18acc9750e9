#!/usr/bin/env bash
# Installs the build into an empty temporary DESTDIR under the prefix /usr and checks what lands there:
# exactly the files of the install manifest (nothing missing, nothing more), each .desktop file valid and
# naming an installed program and icon, each command running from bin/ with --help, each man page readable.
# usage: install_test.sh BUILD_DIR MANIFEST DESKTOP_FILE_VALIDATE
set -uo pipefail

build=$1
manifest=$2
validate=$3
failures=0
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
}

if [ -z "$validate" ] || [ ! -x "$validate" ]; then
    echo "FAIL: desktop-file-validate was not found (Debian package desktop-file-utils; ./kit installs it)" >&2
    exit 1
fi

dest=$(mktemp -d "${TMPDIR:-/tmp}/kit-install-test.XXXXXX")
trap 'rm -rf "$dest"' EXIT
if ! DESTDIR=$dest cmake --install "$build" --prefix /usr >"$dest.log" 2>&1; then
    cat "$dest.log" >&2
    rm -f "$dest.log"
    echo "FAIL: cmake --install failed" >&2
    exit 1
fi
rm -f "$dest.log"
root=$dest/usr

# Exactly the manifest's files, and nothing anywhere else under DESTDIR.
expected=$(cut -d' ' -f2- "$manifest" | sort)
installed=$(cd "$dest" && find . \( -type f -o -type l \) | sed 's|^\./usr/||' | sort)
if [ "$expected" != "$installed" ]; then
    fail "the installed files differ from the manifest (< missing, > not expected):"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$installed") | grep '^[<>]' >&2
fi

while read -r kind path; do
    file=$root/$path
    [ -e "$file" ] || continue # already reported above
    name=$(basename "$path")
    case "$kind" in
        program)
            [ -x "$file" ] || fail "$path is not executable"
            ;;
        cli)
            [ -x "$file" ] || fail "$path is not executable"
            if ! help=$(cd "$dest" && "$file" --help 2>&1); then
                fail "$path --help failed: $help"
            elif ! grep -qi "usage" <<<"$help"; then
                fail "$path --help prints no usage line: $help"
            fi
            page=$root/share/man/man1/$name.1.gz
            if [ -f "$page" ]; then
                text=$(gzip -dc "$page") || fail "$page is not gzip"
                grep -qi '^\.TH "\?'"$name" <<<"$text" || fail "man page of $name has no .TH $name header"
                grep -q "^\.SH DESCRIPTION\|^\.SH SYNOPSIS" <<<"$text" || fail "man page of $name has no body"
            fi
            ;;
        desktop)
            if out=$("$validate" "$file" 2>&1); then
                [ -z "$out" ] || printf '%s\n' "$out" >&2 # hints do not fail the test, but are shown
            else
                fail "desktop-file-validate $path: $out"
            fi
            exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$file")
            icon=$(sed -n 's/^Icon=//p' "$file")
            [ -n "$exec" ] && [ -x "$root/bin/$exec" ] || fail "$path starts '$exec', which is not in bin/"
            for size in scalable 48x48; do
                ls "$root/share/icons/hicolor/$size/apps/$icon".* >/dev/null 2>&1 ||
                    fail "$path names the icon '$icon', which has no $size size"
            done
            ;;
    esac
done <"$manifest"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installed $(wc -l <"$manifest") files into an empty prefix; all checks hold"
