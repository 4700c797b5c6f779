#!/usr/bin/env bash
# Checks every relative link of Markdown pages: the file or folder it names exists, and an anchor
# (#part) names a heading of the page it points at, as GitHub makes heading anchors (lower case,
# punctuation dropped, spaces as hyphens, -1, -2, ... on repeated headings). Links to another
# site (https:, mailto:) are not followed. Code is skipped: fenced blocks, lines indented by four
# spaces or more, and `code spans`.
# Usage: check_links.sh ROOT PAGE...   (PAGE relative to ROOT)
# Prints each broken link as PAGE:LINE: on standard error; status 1 when there is one.
set -uo pipefail
export LC_ALL=C.UTF-8

root=$1
shift
declare -A anchorsOf # page -> " anchor anchor ... "

# The anchor GitHub gives a heading's text, into $slugged.
punctuation='[]!"#$%&'"'"'()*+,./:;<=>?@[\\^`{|}~–—…„“”‘’«»·]'
inlineLink='\[([^]]*)\]\([^)]*\)'
slug() {
    local s=$1
    while [[ $s =~ $inlineLink ]]; do # a link keeps its text
        s=${s/"${BASH_REMATCH[0]}"/"${BASH_REMATCH[1]}"}
    done
    s=${s,,}
    s=${s//$punctuation/}
    slugged=${s// /-}
}

# Calls "$2 LINE TEXT" for each line of page $1 that is not code.
eachTextLine() {
    local page=$1 handler=$2 n=0 inFence=false line
    while IFS= read -r line || [ -n "$line" ]; do
        n=$((n + 1))
        if [[ $line =~ ^[[:space:]]*(\`\`\`|~~~) ]]; then
            if $inFence; then inFence=false; else inFence=true; fi
            continue
        fi
        $inFence && continue
        [[ $line =~ ^(\ {4}|$'\t') ]] && continue
        "$handler" "$n" "$line"
    done <"$page"
}

headingsFound=""
declare -A seen
noteHeading() {
    [[ $2 =~ ^#{1,6}[[:space:]]+(.*[^[:space:]#])[[:space:]#]*$ ]] || return 0
    local base anchor
    slug "${BASH_REMATCH[1]}"
    base=$slugged
    anchor=$base
    if [ -n "${seen[$base]:-}" ]; then
        anchor="$base-${seen[$base]}"
        seen[$base]=$((seen[$base] + 1))
    else
        seen[$base]=1
    fi
    headingsFound+=" $anchor"
}

# The anchors of page $1, into $anchors; each page is read once.
anchorsOfPage() {
    local page
    page=$(realpath -m "$1")
    if [ -z "${anchorsOf[$page]+set}" ]; then
        headingsFound=""
        seen=()
        eachTextLine "$page" noteHeading
        anchorsOf[$page]="$headingsFound "
    fi
    anchors=${anchorsOf[$page]}
}

broken=0
pagesBroken=0
links=0
currentPage=""
currentName=""
pageHadBroken=false

report() {
    echo "$currentName:$1: broken link $2 ($3)" >&2
    broken=$((broken + 1))
    pageHadBroken=true
}

codeSpan='`[^`]*`'
linkTarget='\]\(([^)[:space:]]+)( +"[^"]*")?\)' # ](target) or ](target "title")
checkLinks() {
    local n=$1 line=$2 target path anchor file
    [[ $line == *']('* ]] || return 0
    while [[ $line =~ $codeSpan ]]; do line=${line/"${BASH_REMATCH[0]}"/}; done
    while [[ $line =~ $linkTarget ]]; do
        target=${BASH_REMATCH[1]}
        line=${line#*"${BASH_REMATCH[0]}"}
        links=$((links + 1))
        [[ $target =~ ^[A-Za-z][A-Za-z0-9+.-]*: ]] && continue
        path=${target%%#*}
        anchor=""
        [[ $target == *'#'* ]] && anchor=${target#*#}
        if [ -z "$path" ]; then
            file=$currentPage
        else
            file="$(dirname "$currentPage")/$path"
            if [ ! -e "$file" ]; then
                report "$n" "$target" "no such file or folder"
                continue
            fi
        fi
        [ -n "$anchor" ] || continue
        if [[ $file != *.md ]] || [ -d "$file" ]; then
            report "$n" "$target" "an anchor into a page that is not Markdown"
            continue
        fi
        anchorsOfPage "$file"
        if [[ $anchors != *" $anchor "* ]]; then
            report "$n" "$target" "no heading #$anchor in ${path:-this page}"
        fi
    done
}

for name in "$@"; do
    currentName=$name
    currentPage="$root/$name"
    pageHadBroken=false
    if [ ! -f "$currentPage" ]; then
        echo "check_links: $name: no such page" >&2
        broken=$((broken + 1))
        pagesBroken=$((pagesBroken + 1))
        continue
    fi
    eachTextLine "$currentPage" checkLinks
    $pageHadBroken && pagesBroken=$((pagesBroken + 1))
done

if [ "$broken" -gt 0 ]; then
    echo "check_links: $broken broken links in $pagesBroken of $# pages" >&2
    exit 1
fi
echo "check_links: all $links links of $# pages resolve"
