# Sourced by the benchmark scripts: sets up, builds the release build with
# the benchmarks into build/bench, and makes a temporary folder for the
# inputs that goes when the script ends. Sets build, quorl and work.
"$root/scripts/setup.sh"
build="$root/build/bench"
BUILD_TYPE=Release "$root/scripts/build.sh" "$build" -DQUORL_TESTS=OFF -DQUORL_BENCH=ON >&2
quorl="$build/bin/quorl"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "writing the inputs into $work" >&2
