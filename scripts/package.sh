#!/usr/bin/env bash
# Builds the Debian packages gerarqprev, gerarqprev-server and
# gerarqprev-desktop with debhelper (debian/) into dist/ (as root on Debian 12).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(gerarqprev VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "package.sh: versão não encontrada em CMakeLists.txt" >&2; exit 1; }
work=$root/build-deb
stage=$work/gerarqprev-$version

# A copy of the sources (tracked and new files, as in the worktree), so the
# build and dpkg's output stay out of the tree.
rm -rf "$work" && mkdir -p "$stage"
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    tar -C "$root" --null --ignore-failed-read -T - -cf - | tar -C "$stage" -xf -
else
  tar -C "$root" --exclude='./build*' --exclude=./dist --exclude=./out -cf - . | tar -C "$stage" -xf -
fi

# The package version is the project's.
cat >"$stage/debian/changelog" <<CHANGELOG
gerarqprev ($version) stable; urgency=medium

  * Versão $version.

 -- $(sed -n 's/^Maintainer: //p' "$stage/debian/control")  $(date -R)
CHANGELOG

if ! (cd "$stage" && dpkg-checkbuilddeps >/dev/null 2>&1); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends dpkg-dev debhelper >/dev/null
  apt-get build-dep -y -qq "$stage" >/dev/null
fi

# dh gives the build a HOME of its own; keep ccache's cache where it was.
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
fi
(cd "$stage" && DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -b -us -uc)

mkdir -p "$root/dist"
rm -f "$root"/dist/gerarqprev*.deb
mv "$work"/gerarqprev*_"$version"_*.deb "$root/dist/"
ls -l "$root"/dist/*.deb
