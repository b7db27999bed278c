#!/usr/bin/env bash
# Checks the filter library's export table against exported_names.txt: the
# same names, no more, no fewer, aliases at the address of the name they
# stand for. For the DLL also checks its imports against imported_names.txt.
#
#   check_exports.sh pe  OBJDUMP razori.dll
#   check_exports.sh elf NM      librazori.so
set -euo pipefail

kind=$1 tool=$2 library=$3
here=$(cd "$(dirname "$0")" && pwd)
failed=0
fail() { echo "FAIL: $*"; failed=1; }

[[ -f $library ]] || { echo "FAIL: no library $library"; exit 1; }

# "name address" for every export.
case $kind in
  pe)
    dump=$("$tool" -p "$library")
    exports=$(awk '
      /^Export Address Table -- /       { section = "addresses"; next }
      /^\[Ordinal\/Name Pointer\] Table/ { section = "names"; next }
      /^[^\t]/                           { section = "" }
      section == "addresses" && /Export RVA|Forwarder RVA/ {
        line = $0; gsub(/[][+]/, " ", line); split(line, f, " ")
        # f: index "base" ordinal address kind "RVA"
        address[f[1]] = (f[5] == "Export") ? f[4] : "forwarded"
        count++
      }
      section == "names" && /^\t\[/ {
        line = $0; gsub(/[][]/, " ", line); split(line, f, " ")
        named[f[2]] = f[1]; names++
      }
      END {
        # An entry without a name is an export by ordinal only.
        if (count != names) print "UNNAMED " count - names
        for (n in named) print n, address[named[n]]
      }' <<<"$dump")
    ;;
  elf)
    exports=$("$tool" -D --defined-only "$library" | awk 'NF == 3 { print $3, $1 }')
    ;;
  *) echo "usage: $0 pe|elf TOOL LIBRARY"; exit 2 ;;
esac

if grep -q '^UNNAMED' <<<"$exports"; then
  fail "exports by ordinal only: $(grep '^UNNAMED' <<<"$exports")"
  exports=$(grep -v '^UNNAMED' <<<"$exports")
fi
if grep -q ' forwarded$' <<<"$exports"; then
  fail "forwarded exports: $(grep ' forwarded$' <<<"$exports" | cut -d' ' -f1 | tr '\n' ' ')"
fi

expected=$(grep -v '^#' "$here/exported_names.txt" | awk 'NF { print $1 }' | sort)
actual=$(cut -d' ' -f1 <<<"$exports" | sort)
missing=$(comm -23 <(echo "$expected") <(echo "$actual"))
extra=$(comm -13 <(echo "$expected") <(echo "$actual"))
[[ -z $missing ]] || fail "missing exports: $(echo $missing)"
[[ -z $extra ]] || fail "unexpected exports: $(echo $extra)"

address_of() { awk -v n="$1" '$1 == n { print $2 }' <<<"$exports"; }
while read -r alias _ target; do
  a=$(address_of "$alias") t=$(address_of "$target")
  if [[ -n $a && -n $t && $a != "$t" ]]; then
    fail "$alias is at $a, $target at $t"
  fi
done < <(grep -v '^#' "$here/exported_names.txt" | awk '$2 == "=" { print $1, $2, $3 }')

if [[ $kind == pe ]]; then
  # "library member" for every import, library names in lower case.
  imports=$(awk '
    /^\tDLL Name: / { dll = tolower($3); print dll, "-"; next }
    /^$/            { dll = "" }
    dll != "" && /^\t[0-9a-f]+\t/ { print dll, $3 }' <<<"$dump")
  allowed=$(grep -v '^#' "$here/imported_names.txt" | awk 'NF { print tolower($1), $2 }')
  while read -r dll member; do
    rule=$(awk -v d="$dll" '$1 == d { print $2 }' <<<"$allowed")
    if [[ -z $rule ]]; then
      fail "imports from $dll"
      allowed+=$'\n'"$dll *"   # said once is enough
    elif [[ $member != - && $rule != '*' && $member != "$rule" ]]; then
      fail "imports $member from $dll"
    fi
  done <<<"$imports"
  while read -r dll rule; do
    [[ $rule == '*' ]] && continue
    grep -qx "$dll $rule" <<<"$imports" || fail "does not import $rule from $dll"
  done <<<"$allowed"
fi

if ((failed)); then
  echo "export check of $library failed"
  exit 1
fi
echo "export check of $library: $(wc -l <<<"$actual") exports as expected"
