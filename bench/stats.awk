# bench/stats.awk: what `quorl stats` counts, by regular expressions alone
# (no JSON parser), for bench/compare.sh: each input record's function, and
# each call's duration from its input record's time to its output record's,
# summed by function. Prints "FUNCTION CALLS TOTAL_MS" a line, by name.
# Run it with mawk: mawk -f bench/stats.awk CAPTURE
function field(name,    at) {
  if (!match($0, "\"" name "\": [^,}]*")) return ""
  at = RSTART + length(name) + 4
  return substr($0, at, RSTART + RLENGTH - at)
}
NR == 1 { next }
{
  call = field("call")
  time = field("time")
  if (index($0, "\"phase\": \"in\"")) {
    function_name = field("function")
    gsub(/"/, "", function_name)
    calls[function_name]++
    if (time != "") started[call] = time
    else delete started[call]
    named[call] = function_name
  } else if ((call in started) && time != "") {
    total[named[call]] += time - started[call]
    delete started[call]
    delete named[call]
  } else {
    delete started[call]
    delete named[call]
  }
}
END {
  for (f in calls) printf "%s %d %.3f\n", f, calls[f], total[f] * 1000
}
