# Reads the tests' scriptable library's call log (FAKE_CALL_LOG): every card opened (`cards` of
# them, 3 unless given), then stopped, then closed, once each, and no frame after the first stop.
# Prints what is wrong and exits 1.
# Usage: awk [-v cards=N] -f fake_cards_closed.awk LOG
BEGIN { if (cards == "") cards = 3 }
{ sub(/\r$/, "") } # written in text mode on Windows
$3 == "return" && $4 == "Pelox_OpenDevice" && $6 != 0 { state[$6] = "open"; opened++ }
$3 == "call" && $4 == "Pelox_SendFrame" { if (stops) { print "frame after a stop: " $0; bad = 1 } }
$3 == "call" && $4 == "Pelox_StopFrame" { stops++; if (state[$5] == "open") state[$5] = "stopped" }
$3 == "call" && $4 == "Pelox_CloseDevice" {
    if (state[$5] != "stopped") { print "closed without a stop, or twice: " $0; bad = 1 }
    state[$5] = "closed" }
END {
    if (opened != cards) { print "opened " opened " cards, not " cards; bad = 1 }
    for (h in state) if (state[h] != "closed") { print "handle " h " left " state[h]; bad = 1 }
    exit bad
}
