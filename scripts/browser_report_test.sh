#!/usr/bin/env bash
# The day report in a browser: runs the demo day with `twap-run run --html`, opens the page in
# headless Chromium (Debian package chromium), takes a screenshot and checks in the laid-out page
# that every strategy's two charts are drawn: each chart has a size on the page, the schedule chart
# its planned and traded lines, the fills chart its market line, VWAP, TWAP and fill dots, each
# with a drawn extent. Also makes the page afterwards with `twap-run html` from the run's files and
# checks that it is the same page.
#
#   scripts/browser_report_test.sh BUILD_DIR [SCREENSHOT.png]
#
# Exit 0 when everything holds, 1 on a failure, 77 (skipped, with a line saying why) when Chromium
# is not installed and cannot be installed.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: scripts/browser_report_test.sh BUILD_DIR [SCREENSHOT.png]}" && pwd)"
shot="${2:-}"
fail() { echo "browser test: FAILED: $*" >&2; exit 1; }

if ! command -v chromium >/dev/null && [ "$(id -u)" -eq 0 ]; then
  (source "$repo/scripts/common.sh" && twap_install_missing chromium) >/dev/null 2>&1 || true
fi
command -v chromium >/dev/null || { echo "browser test: SKIPPED: chromium is not installed (Debian package chromium)"; exit 77; }

t0=$(date +%s)
tmp="$(mktemp -d /tmp/twap_browser_test.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
cp -r "$repo/demo" "$tmp/demo"
sed -i "/^\[clock\]/,/^\[/ s/^speed[[:space:]]*=.*/speed = max/" "$tmp/demo/scenario.ini"
mkdir -p "$tmp/runtime" && chmod 700 "$tmp/runtime"
XDG_RUNTIME_DIR="$tmp/runtime" TWAP_PASSWORD=123456 "$build/src/cli/twap-run" run --workdir "$tmp/demo" --quiet \
  --report "$tmp/demo/report.json" --fills "$tmp/demo/fills.csv" --html "$tmp/day.html" >"$tmp/run.out" 2>&1 \
  || { cat "$tmp/run.out" >&2; fail "twap-run run --html on the demo"; }
grep -q "^html: $tmp/day.html" "$tmp/run.out" || fail "the run did not say where the page is: $(cat "$tmp/run.out")"
"$build/src/cli/twap-run" html --workdir "$tmp/demo" --report "$tmp/demo/report.json" --fills "$tmp/demo/fills.csv" \
  "$tmp/again.html" >/dev/null || fail "twap-run html"
cmp -s "$tmp/day.html" "$tmp/again.html" || fail "the page made afterwards differs from the run's"
# Self-contained: nothing is fetched.
if grep -Eqi '(src|href)="(https?:)?//|<script|@import|url\(' "$tmp/day.html"; then fail "the page refers to outside resources or scripts"; fi

# The check runs in a copy of the page with a script of its own: the page itself has none.
check='<script>
addEventListener("load", () => {
  const out = [];
  const sections = document.querySelectorAll("section.strategy");
  out.push("sections " + sections.length);
  for (const s of sections) {
    for (const cls of ["schedule", "fills"]) {
      const svg = s.querySelector("svg.chart." + cls);
      const r = svg ? svg.getBoundingClientRect() : {width: 0, height: 0};
      const parts = cls === "schedule" ? ["path.planned", "path.traded"] : ["path.market", "path.vwap", "path.twap", "g.fills circle"];
      const drawn = parts.map(p => { const e = svg && svg.querySelector(p); if (!e) return p + "=none";
        const b = e.getBBox(); return p + "=" + ((b.width > 0 || b.height > 0) ? "drawn" : "empty"); });
      out.push(s.id + " " + cls + " " + Math.round(r.width) + "x" + Math.round(r.height) + " " + drawn.join(" "));
    }
  }
  const pre = document.createElement("pre"); pre.id = "layout-check"; pre.textContent = out.join("\n");
  document.body.appendChild(pre);
});
</script>'
{ sed 's#</body>##; s#</html>##' "$tmp/day.html"; echo "$check"; echo "</body></html>"; } >"$tmp/check.html"
chrome=(chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run --user-data-dir="$tmp/profile")
timeout 120 "${chrome[@]}" --virtual-time-budget=5000 --dump-dom "file://$tmp/check.html" >"$tmp/dom.html" 2>"$tmp/chromium.err" \
  || { tail -5 "$tmp/chromium.err" >&2; fail "chromium --dump-dom"; }
layout="$(sed -n '/<pre id="layout-check">/,/<\/pre>/p' "$tmp/dom.html" | sed 's/<[^>]*>//g')"
[ -n "$layout" ] || fail "no layout check in the dumped page"
echo "$layout" | sed 's/^/browser test: /'; echo
echo "$layout" | grep -q "^sections 5$" || fail "expected the demo's five strategies"
[ "$(echo "$layout" | grep -c ' schedule [1-9][0-9]*x[1-9][0-9]* path.planned=drawn path.traded=drawn$')" -eq 5 ] \
  || fail "a schedule chart is not drawn"
[ "$(echo "$layout" | grep -c ' fills [1-9][0-9]*x[1-9][0-9]* path.market=drawn path.vwap=drawn path.twap=drawn g.fills circle=drawn$')" -eq 5 ] \
  || fail "a fills chart is not drawn"

timeout 120 "${chrome[@]}" --window-size=1100,2400 --screenshot="$tmp/day.png" "file://$tmp/day.html" >/dev/null 2>>"$tmp/chromium.err" \
  || { tail -5 "$tmp/chromium.err" >&2; fail "chromium --screenshot"; }
[ "$(stat -c %s "$tmp/day.png")" -gt 20000 ] || fail "the screenshot is nearly empty"
timeout 120 "${chrome[@]}" --no-pdf-header-footer --print-to-pdf="$tmp/day.pdf" "file://$tmp/day.html" >/dev/null 2>>"$tmp/chromium.err" \
  || { tail -5 "$tmp/chromium.err" >&2; fail "chromium --print-to-pdf"; }
pages="$(grep -ao '/Count [0-9]*' "$tmp/day.pdf" | awk '{ if ($2 > n) n = $2 } END { print n + 0 }')"
# The summary on the first page, each strategy on a page of its own.
[ "$pages" -eq 6 ] || fail "the printed report has $pages A4 pages, expected the summary and one page per strategy"
if [ -n "$shot" ]; then cp "$tmp/day.png" "$shot"; fi
echo "browser test: five strategies with both charts drawn, $pages A4 pages printed ($(( $(date +%s) - t0 )) s)"
