# Sourced by the bench scripts that time whole processes. Set timing_dir (a work folder) first.
#   seconds LABEL COMMAND...  runs COMMAND with its output in $timing_dir/out, prints its wall
#                             seconds and keeps its peak memory (kB) under LABEL;
#   peak_mib LABEL            prints the largest peak memory kept under LABEL, in MiB.
seconds() {
  local label=$1 s k
  shift
  /usr/bin/time -f "%e %M" -o "$timing_dir/time" "$@" > "$timing_dir/out" 2>&1
  read -r s k < "$timing_dir/time"
  printf '%s\t%s\n' "$label" "$k" >> "$timing_dir/peaks"
  echo "$s"
}
peak_mib() {
  awk -F'\t' -v k="$1" '$1 == k && $2 > m { m = $2 } END { printf "%.1f", m / 1024 }' \
    "$timing_dir/peaks"
}
