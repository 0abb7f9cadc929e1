#!/usr/bin/env bash
# Builds the Debian packages mivora-team (the command line, libraries, unit, references; no window
# toolkit) and mivora-team-gui (the property sheet) from packaging/debian with dpkg-buildpackage,
# into build-package/. Installs what building them needs first. Prints the packages' paths.
# ZV_JOBS sets the build's parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --package

out="$root/build-package"
version=$(dpkg-parsechangelog -l "$root/packaging/debian/changelog" -S Version)
src="$out/mivora-team-$version"
mkdir -p "$src"
# The source tree as checked out (tracked and new files, not the build folders), staged with
# packaging/debian as its debian/. The build folder inside it (obj-*) is kept between runs, and
# the files keep their times, so a second run builds only what changed.
find "$src" -mindepth 1 -maxdepth 1 ! -name 'obj-*' -exec rm -rf {} +
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" ls-files -z --cached --others --exclude-standard |
        (cd "$root" && xargs -0 stat --printf '%n\0' 2>/dev/null) |
        tar -C "$root" --null -T - -cf - | tar -C "$src" -xf -
else
    tar -C "$root" --exclude='./build*' --exclude='./out' -cf - . | tar -C "$src" -xf -
fi
rm -rf "$src/debian"
cp -a "$root/packaging/debian" "$src/debian"
# The Cockpit page's PatternFly, as the committed lock file names it (install-deps.sh ran npm ci):
# the package build itself fetches nothing.
mkdir -p "$src/integrations/cockpit/node_modules"
cp -a "$root/integrations/cockpit/node_modules/@patternfly" "$src/integrations/cockpit/node_modules/"

rm -f "$out"/mivora-team*.deb "$out"/mivora-team_*.changes "$out"/mivora-team_*.buildinfo
(cd "$src" && DEB_BUILD_OPTIONS="parallel=${ZV_JOBS:-$(nproc)} ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage -b -us -uc --no-pre-clean >"$out/build.log" 2>&1) || {
    tail -40 "$out/build.log" >&2
    echo "package.sh: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
    exit 1
}
ls "$out"/mivora-team_"$version"_*.deb "$out"/mivora-team-gui_"$version"_*.deb \
    "$out"/mivora-team-cockpit_"$version"_all.deb
