#!/usr/bin/env bash
# Lays out the release folder build/dist/: Launcher.exe, an example
# Launcher.ini, the bundle guide (docs/bundle-guide.md,
# checking.md, preview.md and deploying.md), SIGNING.txt
# and SHA256SUMS over all of them.
#
# Signing, when SIGN_PFX is given:
#   SIGN_PFX=FILE            PKCS#12 file with the code-signing certificate, its
#                            private key and the certificates of its chain, as
#                            far as the system's authorities do not hold them
#   SIGN_PASSWORD_FILE=FILE  the file's password, on the file's first line (an
#                            empty line: the empty password)
#   SIGN_TIMESTAMP_URL=URL   an RFC 3161 time-stamp server (optional)
#   SIGN_URL=URL             the product's web page, shown with the signature
#                            (optional)
#   SIGN_DESCRIPTION=TEXT    the description shown with the signature (default:
#                            the product name of the version resources)
# every executable of the folder, in subfolders too, gets an Authenticode
# signature (SHA-256, description and URL), each is verified
# afterwards, and SHA256SUMS is written over the signed files.  The folder is
# laid out and signed in a staging folder beside it and takes the place of the
# old one only when every step succeeded: a failure leaves no half-signed
# folder behind, and the previous build/dist as it was.
#
# DIST_DIR, WIN32_BUILD and TOOLS_BUILD (where the host launcher-check lies)
# choose other folders (the tests use them).
set -euo pipefail
cd "$(dirname "$0")/.."

dist=${DIST_DIR:-build/dist}
# "build/dist/" is build/dist: the staging folder lies beside it, never in it.
while [ "$dist" != "/" ] && [ "${dist%/}" != "$dist" ]; do dist=${dist%/}; done
win32=${WIN32_BUILD:-build/win32}
tools=${TOOLS_BUILD:-build/tools}
description=${SIGN_DESCRIPTION:-Patch Launcher}
staging="$dist.staging"
scratch=""

fail() {
  echo "dist: $*" >&2
  exit 1
}

case "$dist" in
  "" | / | . | ..) echo "dist: DIST_DIR=${DIST_DIR:-} cannot be the release folder" >&2; exit 1 ;;
esac

cleanup() {
  rm -rf "$staging"
  [ -z "$scratch" ] || rm -rf "$scratch"
}
trap cleanup EXIT

# The certificate is checked before anything is signed, so that the usual
# mistakes end with a message that names them.
check_certificate() {
  [ -f "$SIGN_PFX" ] || fail "SIGN_PFX: no file $SIGN_PFX"
  [ -n "${SIGN_PASSWORD_FILE:-}" ] || fail "SIGN_PFX is given but SIGN_PASSWORD_FILE is not"
  [ -f "$SIGN_PASSWORD_FILE" ] || fail "SIGN_PASSWORD_FILE: no file $SIGN_PASSWORD_FILE"
  scratch=$(mktemp -d)
  # The first line of the file, without its line end, is the password, for
  # openssl and osslsigncode alike.  Neither reads an empty one from a file:
  # an empty line is given as the empty password itself.
  password="$scratch/password"
  (umask 077 && head -n 1 "$SIGN_PASSWORD_FILE" | tr -d '\r\n' > "$password")
  if [ -s "$password" ]; then
    passin=(-passin "file:$password")
    signpass=(-readpass "$password")
  else
    passin=(-passin pass:)
    signpass=(-pass "")
  fi
  if ! openssl pkcs12 -in "$SIGN_PFX" "${passin[@]}" -nokeys -clcerts \
       -out "$scratch/signer.pem" 2>"$scratch/openssl.log"; then
    fail "cannot open $SIGN_PFX: wrong password, or not a PKCS#12 file" \
         "($(head -n 1 "$scratch/openssl.log"))"
  fi
  if ! openssl pkcs12 -in "$SIGN_PFX" "${passin[@]}" -nocerts -nodes \
       2>/dev/null | grep -q "PRIVATE KEY"; then
    fail "$SIGN_PFX holds no private key"
  fi
  # The certification authorities the file brings, without the signer's own.
  openssl pkcs12 -in "$SIGN_PFX" "${passin[@]}" -nokeys -cacerts \
    -out "$scratch/chain.pem" 2>/dev/null
  subject=$(openssl x509 -in "$scratch/signer.pem" -noout -subject -nameopt oneline |
            sed 's/^subject= *//')
  until=$(openssl x509 -in "$scratch/signer.pem" -noout -enddate | sed 's/^notAfter=//')
  if ! openssl x509 -in "$scratch/signer.pem" -noout -checkend 0 >/dev/null; then
    fail "the certificate of $subject expired on $until"
  fi
  local not_before
  not_before=$(openssl x509 -in "$scratch/signer.pem" -noout -startdate | sed 's/^notBefore=//')
  if [ "$(date -d "$not_before" +%s)" -gt "$(date +%s)" ]; then
    fail "the certificate of $subject is valid only from $not_before"
  fi
  if ! openssl x509 -in "$scratch/signer.pem" -noout -ext extendedKeyUsage 2>/dev/null |
       grep -q "Code Signing"; then
    fail "the certificate of $subject is not a code-signing certificate (no Code Signing" \
         "in its extended key usage)"
  fi
  # What the signatures are verified against: the certification authorities
  # of the file and the system's.
  [ -f "$scratch/chain.pem" ] || : > "$scratch/chain.pem"
  cat "$scratch/chain.pem" /etc/ssl/certs/ca-certificates.crt > "$scratch/verify-ca.pem" \
    2>/dev/null || cp "$scratch/chain.pem" "$scratch/verify-ca.pem"
  # A certificate that does not lead up to one of them gives signatures that
  # no machine trusts: refused before anything is signed.
  if ! openssl verify -CAfile "$scratch/verify-ca.pem" "$scratch/signer.pem" \
       >"$scratch/chain.log" 2>&1; then
    fail "the certificate of $subject does not verify up to a trusted certification authority" \
         "($(grep -m 1 -o 'error [0-9]*.*' "$scratch/chain.log" || head -n 1 "$scratch/chain.log"))"
  fi
}

sign_executables() {
  local file signed
  local extra=()
  [ -z "${SIGN_URL:-}" ] || extra+=(-i "$SIGN_URL")
  [ -z "${SIGN_TIMESTAMP_URL:-}" ] || extra+=(-ts "$SIGN_TIMESTAMP_URL")
  while IFS= read -r -d '' file; do
    signed="$scratch/signed.exe"
    rm -f "$signed"
    if ! osslsigncode sign -pkcs12 "$SIGN_PFX" "${signpass[@]}" -h sha256 \
         -n "$description" "${extra[@]}" -in "$file" -out "$signed" \
         >"$scratch/sign.log" 2>&1; then
      cat "$scratch/sign.log" >&2
      fail "signing ${file#"$staging"/} failed"
    fi
    if ! osslsigncode verify -CAfile "$scratch/verify-ca.pem" -in "$signed" \
         >"$scratch/verify.log" 2>&1; then
      cat "$scratch/verify.log" >&2
      fail "the signature of ${file#"$staging"/} does not verify"
    fi
    mv "$signed" "$file"
    echo "dist: signed ${file#"$staging"/}"
  done < <(find "$staging" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | LC_ALL=C sort -z)
}

if [ -n "${SIGN_PFX:-}" ]; then
  check_certificate
fi

rm -rf "$staging"
mkdir -p "$staging"
cp "$win32/Launcher.exe" "$staging/"
# Windows editors and the INI reader are happiest with CR LF line ends.
sed 's/\r*$/\r/' examples/Launcher.ini > "$staging/Launcher.ini"
# The guide's files in order, one blank line after each, their links to one
# another made links within the one text.
guide_files="docs/bundle-guide.md docs/checking.md docs/preview.md docs/deploying.md"
for file in $guide_files; do
  [ -s "$file" ] || fail "no $file"
done
for file in $guide_files; do
  cat "$file"
  echo
done | sed 's/](\(bundle-guide\|checking\|preview\|deploying\)\.md#/](#/g; s/^#//; s/\r*$/\r/' \
  > "$staging/BUNDLE-GUIDE.txt"
# The bundle checker, apart from what goes into a bundle.
mkdir -p "$staging/tools"
cp "$win32/LauncherCheck.exe" "$tools/launcher-check" "$staging/tools/"

if [ -n "${SIGN_PFX:-}" ]; then
  sign_executables
  printf 'The executables in this folder carry an Authenticode signature (SHA-256) of\r\n%s,\r\nwhose certificate is valid until %s.\r\n' \
    "$subject" "$until" > "$staging/SIGNING.txt"
else
  printf 'The executables in this folder are not signed.\r\n' > "$staging/SIGNING.txt"
fi

# Every file but the list itself, in a fixed order, with relative names.
(cd "$staging" && find . -type f ! -name SHA256SUMS -printf '%P\0' | LC_ALL=C sort -z |
   xargs -0 sha256sum > SHA256SUMS)

rm -rf "$dist"
mv "$staging" "$dist"
if [ -n "${SIGN_PFX:-}" ]; then
  echo "release folder: $dist (signed by $subject)"
else
  echo "release folder: $dist (unsigned: no SIGN_PFX given)"
fi
ls -l "$dist"
