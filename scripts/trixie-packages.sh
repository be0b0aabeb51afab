# shellcheck shell=bash
# Downloads single packages from Debian 13 ("trixie") without touching the system. Sourced by the
# set-up scripts, which set $root to the repository's folder.
#
# A private apt configuration: its own sources list naming the trixie suite of the Debian archive
# this machine's apt already uses, signed by the Debian archive keyring, with its own lists and
# cache below .cache/apt-trixie. apt checks every package against trixie's signed index; nothing is
# installed: the callers unpack the .deb with `dpkg-deb -x` into .cache/.

trixie_apt_dir="${root:?the sourcing script sets root}/.cache/apt-trixie"
trixie_apt_opts=(-o "Dir::Etc::sourcelist=$trixie_apt_dir/etc/sources.list" -o "Dir::Etc::sourceparts=/nonexistent"
    -o "Dir::State::Lists=$trixie_apt_dir/lists" -o "Dir::Cache=$trixie_apt_dir"
    -o "Dir::Cache::archives=$trixie_apt_dir/archives" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")

# Reads trixie's index once per shell.
trixie_update() {
    [ -n "${trixie_updated:-}" ] && return 0
    mkdir -p "$trixie_apt_dir/lists/partial" "$trixie_apt_dir/archives/partial" "$trixie_apt_dir/etc"
    local mirror
    mirror="$(grep -h -o -E 'https?://[^ ]*/debian/?( |$)' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null \
        | head -n 1 | tr -d ' ' || true)"
    mirror="${mirror:-http://deb.debian.org/debian}"
    cat > "$trixie_apt_dir/etc/sources.list" <<SRC
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${mirror%/} trixie main
SRC
    apt-get "${trixie_apt_opts[@]}" -qq update >&2
    trixie_updated=1
}

# Downloads trixie's PACKAGE and prints the path of its .deb.
trixie_download() {
    local package="$1" version debs
    trixie_update
    version="$(apt-cache "${trixie_apt_opts[@]}" show "$package/trixie" | sed -n 's/^Version: //p' | head -n 1)"
    (cd "$trixie_apt_dir/archives" && apt-get "${trixie_apt_opts[@]}" -qq download "$package/trixie" >&2)
    debs=("$trixie_apt_dir/archives/${package}_${version/:/%3a}_"*.deb)
    if [ ! -f "${debs[0]}" ]; then
        echo "trixie: $package $version was not downloaded" >&2
        return 1
    fi
    echo "${debs[0]}"
}
