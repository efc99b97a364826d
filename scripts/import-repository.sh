#!/usr/bin/env bash
# Builds a local repository file from SQL scripts: <folder>/<SYSTEM>REPOSITORY.sqlite
# (WAL journal, readable by the owner's group only). The scripts hold the CREATE TABLE
# and INSERT statements of the P_ tables and K_TBL, in a form SQLite accepts (for
# example exported from an existing installation as plain SQL or built by hand).
#
#   scripts/import-repository.sh <repository folder> <script.sql>...
#   KX_SYSTEM=OTHER scripts/import-repository.sh ...     (system name, default TOVIN)
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 <repository folder> <script.sql>..." >&2
  exit 2
fi
folder=$1
shift
system=${KX_SYSTEM:-TOVIN}
file="$folder/${system}REPOSITORY.sqlite"
if [ -e "$file" ]; then
  echo "$file exists; move it away first" >&2
  exit 1
fi
mkdir -p "$folder"
tmp="$file.part"
rm -f "$tmp"
trap 'rm -f "$tmp"' EXIT
for script in "$@"; do
  sqlite3 -bail "$tmp" < "$script"
done
sqlite3 "$tmp" "PRAGMA journal_mode=WAL;" > /dev/null
chmod 0640 "$tmp"
mv "$tmp" "$file"
trap - EXIT
echo "$file"
