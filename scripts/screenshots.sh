#!/usr/bin/env bash
# Renders a message box, a panel with the function-button toolbar, a process diagram,
# connector lines, the orders form of the sample process (also while an order is edited:
# the customer's code list, the clauses page; by users without some field rights, one of
# them not seeing the order's code), the column picker, the themed
# edits (editing, read-only, hidden by rights), the radio controls with the HTML viewer,
# the relation view (also of a cycle, with a leftward line), the diagram viewer with its tool windows, the orders form's record
# navigator (browsing, editing, print menu), the print history and favourites windows, the
# panels (the browse page with a quick search typed, the lookup window with its class tree,
# the query-scheme editor and its browse page listing three schemes, the browse page at
# 800 and 1024 pixels wide, the search page), and the report designer, the report settings,
# preview and PDF options windows with a PDF page written by the framework's filter to PNG
# files (default folder: build/screenshots). Runs under Xvfb when xvfb-run is installed,
# else on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/screenshots}"
JOBS="${JOBS:-3}" ./scripts/build.sh >/dev/null
for program in ui_screenshots report_screenshots report_designer_screenshots; do
  if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1024x768x24" "./build/tests/$program" "$out"
  else
    QT_QPA_PLATFORM=offscreen "./build/tests/$program" "$out"
  fi
done
if command -v pdftoppm >/dev/null 2>&1 && [ -f "$out/order.pdf" ]; then
  pdftoppm -png -r 90 -f 1 -l 2 "$out/order.pdf" "$out/order-page"
fi
ls -1 "$out"/*.png
