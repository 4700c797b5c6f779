# The fields of a preview's screenshot (ImageMagick's txt: listing on standard input) and the
# tuning figure's light in each, for the projector view's screen checks: one line per field,
# "INDEX HALF_SIDE MEDIAN_BLUE GREEN_HALF_WIDTH BLUE_PIXELS", in reading order (rows of fields,
# each left to right). A field is found by its grey frame (70, 70, 70); HALF_SIDE is the tuning
# figure's half side in its pixels (15000 of 65536), MEDIAN_BLUE the median distance of the blue
# light (the circle) from its centre, GREEN_HALF_WIDTH half the width of its green light.
NR > 1 {
    split($1, at, /[,:]/)
    colour = $2
    gsub(/[()]/, "", colour)
    split(colour, c, ",")
    x = at[1] + 0; y = at[2] + 0
    if (c[1] == 70 && c[2] == 70 && c[3] == 70) frame[x "," y] = 1
    # Light of one colour, faint too: a large field spreads a fast beam's light thin.
    else if (c[3] >= 24 && c[1] < 16 && 2 * c[2] < c[3]) { bx[++blue] = x; by[blue] = y }
    else if (c[2] >= 24 && c[1] < 16 && 2 * c[3] < c[2]) { gx[++green] = x; gy[green] = y }
}
END {
    # A field: a frame pixel with the frame going right and down from it, none left or up.
    for (p in frame) {
        split(p, q, ",")
        x = q[1] + 0; y = q[2] + 0
        if (((x + 1) "," y) in frame && (x "," (y + 1)) in frame \
            && !(((x - 1) "," y) in frame) && !((x "," (y - 1)) in frame)) {
            w = 0
            while (((x + w + 1) "," y) in frame) w++
            if (w < 40) continue
            fields++; fx[fields] = x; fy[fields] = y; fw[fields] = w + 1
        }
    }
    # In reading order: by rows of fields, then left to right.
    for (i = 1; i <= fields; i++) order[i] = i
    for (i = 1; i <= fields; i++)
        for (j = i + 1; j <= fields; j++) {
            a = order[i]; b = order[j]
            if (fy[b] < fy[a] - 5 || (fy[b] <= fy[a] + 5 && fx[b] < fx[a])) {
                order[i] = b; order[j] = a
            }
        }
    for (k = 1; k <= fields; k++) {
        f = order[k]
        cx = fx[f] + fw[f] / 2; cy = fy[f] + fw[f] / 2
        # The median distance, by whole pixels.
        n = 0; split("", hist)
        for (i = 1; i <= blue; i++)
            if (bx[i] > fx[f] && bx[i] < fx[f] + fw[f] && by[i] > fy[f] && by[i] < fy[f] + fw[f]) {
                hist[int(sqrt((bx[i] - cx) ^ 2 + (by[i] - cy) ^ 2))]++
                n++
            }
        median = 0
        for (r = 0; n && seen < (n + 1) / 2; r++) { seen += hist[r]; median = r + 0.5 }
        seen = 0
        gl = 1e9; gr = -1
        for (i = 1; i <= green; i++)
            if (gx[i] > fx[f] && gx[i] < fx[f] + fw[f] && gy[i] > fy[f] && gy[i] < fy[f] + fw[f]) {
                if (gx[i] < gl) gl = gx[i]
                if (gx[i] > gr) gr = gx[i]
            }
        printf "%d %.1f %.1f %.1f %d\n", k, fw[f] * 15000 / 65536, median, (gr - gl + 1) / 2, n
    }
}
