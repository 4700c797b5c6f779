# Reads the simulator's call log: every handle opened, then stopped, then closed; at least `min`
# cards opened (1 unless given); and, unless frames_after_stop=1, no frame anywhere after the
# first stop. Prints what is wrong and exits 1.
# Usage: awk -v min=N [-v frames_after_stop=1] -f cards_closed.awk LOG
BEGIN { if (min == "") min = 1 }
$1 == "open"  { state[$5] = "open"; opened++ }
$1 == "send"  { if (stopped && !frames_after_stop) { print "frame after the first stop: " $0; bad = 1 } }
$1 == "stop"  { stopped = 1; if (state[$5] == "open") state[$5] = "stopped" }
$1 == "close" { if (state[$5] != "stopped") { print "closed without a stop: " $0; bad = 1 }
                state[$5] = "closed" }
END {
    for (h in state) if (state[h] != "closed") { print "handle " h " left " state[h]; bad = 1 }
    if (opened < min) { print "fewer cards opened than " min; bad = 1 }
    exit bad
}
