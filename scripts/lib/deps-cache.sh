# shellcheck shell=bash
# Sourced by windows-deps.sh and web-deps.sh: the libraries they build from Debian's sources are
# kept outside the clone, in one folder per platform and key, so that every clone on the machine
# (a second fresh one too) finds them built and builds only its own code. The key is made of the
# versions of the packages the libraries come from (and of the compilers) and of the text of the
# script that builds them (its flags): a change in either builds a new prefix beside the old.
# TARVOS_DEPS_CACHE names another cache folder.

deps_cache_root=${TARVOS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvos/deps}

# deps_package_versions PACKAGE...: "package=version" for each, "package=none" when it is not
# installed; part of a key.
deps_package_versions() {
  local package version
  for package in "$@"; do
    version=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || true)
    echo "$package=${version:-none}"
  done
}

# deps_cache_prefix NAME LINK KEY_TEXT: prints the prefix the libraries go into. When LINK (the
# prefix the build is given, e.g. build/windows-deps) does not exist, or is a link into the
# cache, it becomes a link to NAME-<key> in the cache; a folder or a link elsewhere that is
# already there is the user's own prefix and is used as it is.
deps_cache_prefix() {
  local name=$1 link=$2 key_text=$3 key target
  if [ -e "$link" ] || [ -L "$link" ]; then
    target=$(readlink -m "$link")
    if [ ! -L "$link" ] || [[ "$target" != "$(readlink -m "$deps_cache_root")"/* ]]; then
      mkdir -p "$link"
      (cd "$link" && pwd)
      return
    fi
  fi
  key=$(printf '%s\n' "$key_text" | sha256sum | cut -c1-16)
  target=$deps_cache_root/$name-$key
  mkdir -p "$target" "$(dirname "$link")"
  ln -sfn "$target" "$link"
  (cd "$target" && pwd)
}

# deps_cache_lock PREFIX: holds a lock on PREFIX until the calling script ends, so that two
# clones building the same prefix at once wait for each other instead of mixing their files.
deps_cache_lock() {
  exec {deps_cache_lock_fd}>"$1/.building.lock"
  flock "$deps_cache_lock_fd"
}
