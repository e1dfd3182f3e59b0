#!/usr/bin/env bash
# Checks the packages scripts/package.sh wrote into dist/, as root on a Debian
# 12 machine where they may be installed and purged: lintian, the unit, the
# desktop entry, then install, the demo as an ordinary user, the service's
# command answering over its socket, an upgrade, remove and purge.
# $1: a build tree whose gerarqprev the installed one must match (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
version=$(sed -n 's/^project(gerarqprev VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
debs=("$root"/dist/gerarqprev_"$version"_*.deb "$root"/dist/gerarqprev-server_"$version"_*.deb
      "$root"/dist/gerarqprev-desktop_"$version"_*.deb)
for d in "${debs[@]}"; do [ -f "$d" ] || { echo "falta $d: rode scripts/package.sh" >&2; exit 1; }; done
fail() { echo "FALHOU: $*" >&2; exit 1; }
step() { echo "== $* =="; }
# Installs and purges the packages: meant for a throwaway machine.
if dpkg-query -W gerarqprev-server >/dev/null 2>&1 || [ -e /var/lib/gerarqprev ]; then
  fail "gerarqprev-server já instalado ou /var/lib/gerarqprev presente: use uma máquina descartável"
fi

export DEBIAN_FRONTEND=noninteractive
need=()
for p in lintian desktop-file-utils systemd procps; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if ((${#need[@]})); then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

tmp=$(mktemp -d)
user=gqteste
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  id "$user" >/dev/null 2>&1 && userdel -r "$user" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

step "lintian"
# No error; every warning left must be explained in docs/install.md.
lintian --fail-on error --tag-display-limit 0 "${debs[@]}" | tee "$tmp/lintian" ||
  fail "lintian encontrou erros"
while read -r tag; do
  grep -q "\`$tag\`" "$root/docs/install.md" || fail "aviso do lintian sem explicação em docs/install.md: $tag"
done < <(sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p' "$tmp/lintian" | sort -u)

step "instalação"
apt-get install -y -qq "${debs[@]}" >/dev/null
unit=/lib/systemd/system/gerarqprev-server.service
ini=/etc/gerarqprev/gerarqprev.ini
dpkg -L gerarqprev gerarqprev-server gerarqprev-desktop | sort -u >"$tmp/files"
[ "$(gerarqprev --version)" = "gerarqprev $version" ] || fail "gerarqprev --version"
[ "$(gerarqprev-server --version)" = "gerarqprev-server $version" ] || fail "gerarqprev-server --version"
[ "$(QT_QPA_PLATFORM=offscreen suite-shell --version)" = "suite-shell $version" ] || fail "suite-shell --version"
gerarqprev gerar --help >/dev/null || fail "gerarqprev gerar --help"
[ "$(stat -c '%a %U:%G' "$ini")" = "640 root:gerarqprev" ] || fail "modo de $ini: $(stat -c '%a %U:%G' "$ini")"
[ "$(stat -c '%a %U:%G' /var/lib/gerarqprev)" = "750 gerarqprev:gerarqprev" ] || fail "/var/lib/gerarqprev"
getent passwd gerarqprev | grep -q ':/usr/sbin/nologin$' || fail "usuário gerarqprev"
[ -L /etc/systemd/system/multi-user.target.wants/gerarqprev-server.service ] || fail "serviço não habilitado"
# No systemd here: the package must not have started anything.
! pgrep -u gerarqprev >/dev/null || fail "o pacote iniciou o servidor sem systemd"
# Installed files find their libraries beside them, never in a build tree.
while read -r f; do
  [ -f "$f" ] && [ ! -L "$f" ] && head -c4 "$f" | grep -q ELF || continue
  readelf -d "$f" | grep -E 'RPATH|RUNPATH' | grep -v '\[\$ORIGIN' && fail "RUNPATH fora de \$ORIGIN em $f"
done <"$tmp/files"
systemd-analyze verify "$unit" || fail "systemd-analyze verify"
desktop-file-validate /usr/share/applications/gerarqprev.desktop || fail "desktop-file-validate"
# The shell loads its screen packages from the installed library folder.
for pkg in Pkg_klt40500 Pkg_klt40510; do
  QT_QPA_PLATFORM=offscreen LD_DEBUG=files timeout 5 suite-shell --abrir "$pkg" >"$tmp/shell" 2>&1 || true
  grep -q "file=/usr/lib/[^ ]*/gerarqprev/lib$pkg.so .*dynamically loaded by" "$tmp/shell" ||
    fail "suite-shell não carregou o pacote de tela instalado $pkg"
  grep -q "$root" "$tmp/shell" && fail "suite-shell procurou arquivos na árvore de fontes"
done

step "demo como usuário comum"
useradd -m -s /bin/bash "$user"
runuser -u "$user" -- sh -c 'cd && gerarqprev demo >/dev/null && test -s MANAD_01_2025.txt' ||
  fail "gerarqprev demo como usuário comum"

step "servidor com o comando e a configuração da unidade"
runuser -u gerarqprev -- gerarqprev-server demo --banco /var/lib/gerarqprev/gerarqprev.db >/dev/null
exec_line=$(sed -n 's/^ExecStart=//p' "$unit")
env_line=$(sed -n 's/^Environment=//p' "$unit")
install -d -o gerarqprev -g gerarqprev -m 0750 /run/gerarqprev # RuntimeDirectory=
# shellcheck disable=SC2086 # the unit's command line, split as systemd does
runuser -u gerarqprev -- env $env_line $exec_line 2>"$tmp/server.log" &
server_pid=$!
sock=/run/gerarqprev/gerarqprev.sock
for _ in $(seq 50); do [ -S "$sock" ] && break; sleep 0.2; done
[ -S "$sock" ] || { cat "$tmp/server.log"; fail "o servidor não abriu $sock"; }
grep -q "escutando em [0-9]" "$tmp/server.log" && fail "o servidor escuta em TCP sem host configurado"
usermod -aG gerarqprev "$user"
args=(--empresa 01 --inicio 01/01/2025 --fim 31/12/2025 --apuracao 31/12/2025 --silencioso)
runuser -u "$user" -- env GERARQPREV_SOCKET="$sock" sh -c 'cd && gerarqprev gerar "$@" --saida socket.txt' sh "${args[@]}" ||
  fail "gerarqprev gerar pelo socket"
kill "$server_pid"; wait "$server_pid" || true; server_pid=
if [ -x "$build/bin/gerarqprev" ]; then
  "$build/bin/gerarqprev-server" demo --banco "$tmp/arvore.db" >/dev/null
  "$build/bin/gerarqprev" gerar "${args[@]}" --banco "$tmp/arvore.db" --saida "$tmp/arvore.txt"
  cmp "$tmp/arvore.txt" "/home/$user/socket.txt" || fail "arquivo pelo socket difere do da árvore de build"
else
  echo "sem $build/bin/gerarqprev: comparação com a árvore de build pulada"
fi

step "atualização"
echo "; alterado pelo administrador" >>"$ini"
before=$(md5sum </var/lib/gerarqprev/gerarqprev.db)
next="$version.1"
for d in "${debs[@]}"; do
  rm -rf "$tmp/pkg" && dpkg-deb -R "$d" "$tmp/pkg"
  sed -i "s/^Version: .*/Version: $next/; s/(= $version)/(= $next)/" "$tmp/pkg/DEBIAN/control"
  dpkg-deb -b "$tmp/pkg" "$tmp/$(basename "${d/_"$version"_/_"$next"_}")" >/dev/null
done
apt-get install -y -qq "$tmp"/*_"$next"_*.deb >/dev/null
[ "$(dpkg-query -W -f='${Version}' gerarqprev-server)" = "$next" ] || fail "atualização"
grep -q "alterado pelo administrador" "$ini" || fail "a atualização sobrescreveu $ini"
[ "$(stat -c '%a %U:%G' "$ini")" = "640 root:gerarqprev" ] || fail "modo de $ini após a atualização"
[ "$(md5sum </var/lib/gerarqprev/gerarqprev.db)" = "$before" ] || fail "a atualização mexeu no banco"

step "remoção e expurgo"
apt-get remove -y -qq gerarqprev-server >/dev/null
[ -f "$ini" ] && [ -f /var/lib/gerarqprev/gerarqprev.db ] && getent passwd gerarqprev >/dev/null ||
  fail "remove apagou a configuração, o banco ou o usuário"
apt-get purge -y -qq gerarqprev gerarqprev-server gerarqprev-desktop >/dev/null
userdel -r "$user" 2>/dev/null
getent passwd gerarqprev >/dev/null && fail "o expurgo deixou o usuário gerarqprev"
getent group gerarqprev >/dev/null && fail "o expurgo deixou o grupo gerarqprev"
[ -f /var/lib/gerarqprev/gerarqprev.db ] || fail "o expurgo apagou /var/lib/gerarqprev"
left=()
while read -r f; do
  [ -e "$f" ] || [ -L "$f" ] || continue
  # A folder counts only if it is the product's own (not /usr/bin, /lib...).
  [ -d "$f" ] && [[ "$f" != *gerarqprev* ]] && continue
  left+=("$f")
done <"$tmp/files"
for f in /etc/gerarqprev /etc/systemd/system/multi-user.target.wants/gerarqprev-server.service; do
  [ -e "$f" ] || [ -L "$f" ] && left+=("$f")
done
((${#left[@]} == 0)) || fail "o expurgo deixou: ${left[*]}"
echo "pacotes conferidos (/var/lib/gerarqprev fica, como deve)"
