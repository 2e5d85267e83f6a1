# Shared by bench/search_collection.sh and bench/site_collection.sh: the generated
# collection of magazines. Source it, then:
#
#   make_collection SLDTOOL SLD.DAT COUNT FOLDER
#
# makes COUNT magazines from SLD.DAT in FOLDER/first (the first half) and FOLDER/second,
# as issue-NNNN.dat: each with words of its own on every page (its last right item names
# the issue and an animal; one issue in ten mentions a zebra) and a padding entry of 130 KB
# of random bytes, so that the demo's 500 copies come to over 200 MB.
#
#   issue_magazine SLDTOOL SOURCES I TEXT OUT
#
# packs issue I with TEXT as the last right item of every page into OUT.

issue_magazine() {
  local sldtool=$1 sources=$2 i=$3 text=$4 out=$5
  local mag
  mag=$(mktemp -d)
  cp -r "$sources/." "$mag"
  sed -i "s/^R17 .*/R17 - \"$text\"/" "$mag"/pages/page-*.txt
  "$sldtool" pack "$mag" -o "$out" >/dev/null
  rm -rf "$mag"
}

make_collection() {
  local sldtool=$1 magazine=$2 count=$3 folder=$4
  local animals=(zebra heron otter lynx badger marten stoat vole shrew hare)
  local half=$((count / 2))
  "$sldtool" unpack "$magazine" -o "$folder/src" >/dev/null
  head -c 133120 /dev/urandom >"$folder/pad.bin"
  echo "entry 7 data $folder/pad.bin" >>"$folder/src/manifest.txt"
  mkdir -p "$folder/first" "$folder/second"
  for ((i = 0; i < count; i++)); do
    local part=first
    ((i >= half)) && part=second
    issue_magazine "$sldtool" "$folder/src" "$i" "issue $i, page with a ${animals[$((i % ${#animals[@]}))]}" \
      "$folder/$part/issue-$(printf %04d "$i").dat"
  done
}
