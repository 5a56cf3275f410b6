# Sourced by the benchmarks of pages of distinct words (bench/batch/distinct_page_bench.sh,
# bench/app/distinct_click_bench.sh): every word of such a page is a word of its own, so
# whatever holds words holds as many as the page allows.
#
#   distinct_pages_setup NAME DEFAULT_EXECUTABLE "$@"
# sets exe (the first argument, else DEFAULT_EXECUTABLE, which must be executable),
# sizes (the other arguments, in MiB; 56 and 224 by default) and work (WORK=DIR, made
# once and kept so that later runs reuse its pages, else a temporary folder removed at
# exit).
distinct_pages_setup() {
  local name=$1 default=$2
  shift 2
  exe=${1:-$default}
  shift || true
  sizes=("$@")
  if [ ${#sizes[@]} -eq 0 ]; then sizes=(56 224); fi
  if [ ! -x "$exe" ]; then
    echo "$name: no executable at $exe; build it or name it" >&2
    exit 2
  fi
  if [ -n "${WORK:-}" ]; then
    work=$WORK
    mkdir -p "$work"
  else
    work=$(mktemp -d -t "keyw-$name.XXXXXX")
    trap 'rm -rf -- "$work"' EXIT
  fi
}

# Writes a page of distinct nine-letter words, about MEGABYTES MiB: the i-th word is i
# times an odd number modulo 26^9 written in letters, so no two are the same and their
# order is far from sorted.
make_page() {
  perl -e '
    my ($bytes) = @ARGV;
    binmode STDOUT;
    my $out = "<p>";
    my $n = 3;
    for (my $i = 0; $n + 14 <= $bytes; ++$i) {
      my $x = ($i * 2654435761) % 5429503678976;
      my $w = "";
      for (1 .. 9) { $w .= chr(97 + $x % 26); $x = int($x / 26); }
      $out .= "$w ";
      $n += 10;
      if (length($out) >= 1 << 20) { print $out; $out = ""; }
    }
    print $out, "</p>";' "$(($1 << 20))"
}
