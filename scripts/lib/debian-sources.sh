# Functions that fetch Debian's source packages into a private apt state, for the libraries the
# Windows and web builds compile themselves. Sourced by windows-deps.sh and web-deps.sh, which set
# $work (the folder the sources are unpacked into) first.

# The machine's own Debian sources, as deb-src entries in a private apt state, so that the
# system's configuration is left alone and no host is written into the repository.
debian_sources() {
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v codename="$codename" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && uris != "" && suites ~ codename) {
          print "Types: deb-src"; print "URIs: " uris; print "Suites: " suites
          print "Components: " components
          if (signed != "") print "Signed-By: " signed
          print ""
        }
        types = uris = suites = components = signed = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
      /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
      /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
      /^Components:/ { sub(/^Components:[ \t]*/, ""); components = $0 }
      /^Signed-By:/ { sub(/^Signed-By:[ \t]*/, ""); signed = $0 }
      END { flush() }' "$file"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[ \t]*deb[ \t]\+\(\[[^]]*\][ \t]\+\)\?\([^ \t]\+\)[ \t]\+\([^ \t]\+\)[ \t]\+\(.*\)$/Types: deb-src\nURIs: \2\nSuites: \3\nComponents: \4\n/p' \
      /etc/apt/sources.list | grep -B1 -A2 "^Suites: $codename" | grep -v '^--$' || true
  fi
}

# Unpacks a Debian source package into $work/<package> and prints its source folder.
fetch_source() {
  local package=$1 apt_dir=$work/apt
  if [ ! -d "$apt_dir/lists" ]; then
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    debian_sources >"$apt_dir/sources.list.d/debian-src.sources"
    if ! grep -q '^URIs:' "$apt_dir/sources.list.d/debian-src.sources"; then
      echo "No Debian package source is configured on this machine (/etc/apt); cannot fetch $package's sources." >&2
      rm -rf "$apt_dir"
      exit 1
    fi
    : >"$apt_dir/sources.list"
  fi
  apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
               -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
  # apt leaves its lock file in lists/ after any attempt: only real source indexes count, so a
  # failed update is tried again.
  compgen -G "$apt_dir/lists/*_Sources*" >/dev/null || apt-get "${apt_options[@]}" -q update >/dev/null
  rm -rf "${work:?}/$package"
  mkdir -p "$work/$package"
  # The newest version first; if its files cannot be fetched (a mirror without the security
  # archive's sources, say), the release's own version.
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  (cd "$work/$package" && { apt-get "${apt_options[@]}" -q source "$package" >/dev/null 2>&1 ||
    { rm -rf ./*; apt-get "${apt_options[@]}" -q source "$package/$codename" >/dev/null; }; })
  local source_dir
  source_dir=$(find "$work/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  if [ -z "$source_dir" ] || [ -z "$(ls -A "$source_dir")" ]; then
    echo "apt-get source $package unpacked no sources into $work/$package; cannot build $package." >&2
    exit 1
  fi
  echo "$source_dir"
}
