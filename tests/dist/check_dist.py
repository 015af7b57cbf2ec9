#!/usr/bin/env python3
"""make dist, unsigned and signed, and the ways signing must refuse.

  check_dist.py --source DIR --win32 DIR --work DIR [--keep-signed DIR]

Runs scripts/dist.sh into folders under --work.  The certificates are made
here with openssl, for this run only: a certification authority, a
code-signing certificate it issued, one expired, one not yet valid, two
without the code signing purpose, one in a file without its authority, one
in a file with an empty password, one self-signed, and one issued by an
organisation's own authority that SIGN_CA_FILE names.  Each refusal must come from the check
made for it, in its own words: a check taken out lets the certificate through
to a later step, whose message differs.  --keep-signed keeps a copy of the signed Launcher.exe for
the Wine scenario that runs it.
"""

import argparse
import datetime
import hashlib
import os
import shutil
import subprocess
import sys
from pathlib import Path

failures = []


def check(ok, what):
    print("%s %s" % ("ok" if ok else "FAIL", what))
    if not ok:
        failures.append(what)
    return ok


def run(*command, **kwargs):
    return subprocess.run([str(part) for part in command], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, **kwargs)


def openssl(*args):
    result = run("openssl", *args)
    if result.returncode != 0:
        raise RuntimeError("openssl %s: %s" % (" ".join(map(str, args)), result.stderr))


def make_certificates(folder):
    """Returns {name: (pfx, password file)}, and the CA's certificate."""
    folder.mkdir(parents=True)
    ca_key, ca = folder / "ca.key", folder / "ca.pem"
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca,
            "-subj", "/CN=Throwaway Test CA", "-days", "2",
            "-addext", "basicConstraints=critical,CA:true",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    password = folder / "password"
    password.write_text("test password\n")
    wrong = folder / "wrong-password"
    wrong.write_text("not the password\n")
    key, request = folder / "signer.key", folder / "signer.csr"
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request,
            "-subj", "/CN=Throwaway Test Publisher")
    # A certification authority's own files, for the one certificate whose
    # validity begins in the future (openssl x509 cannot set its start).
    (folder / "index.txt").write_text("")
    (folder / "ca.cnf").write_text(
        "[ca]\ndefault_ca=test\n[test]\ndir=%s\ndatabase=$dir/index.txt\n"
        "new_certs_dir=$dir\nserial=$dir/ca.serial\ndefault_md=sha256\npolicy=any\n"
        "unique_subject=no\n[any]\ncommonName=supplied\n" % folder)
    (folder / "ca.serial").write_text("1000\n")
    start = (datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=30))
    # name: extended key usage, days valid (-1: expired since yesterday; None:
    # valid from 30 days on), whether the file holds the authority too
    kinds = {"valid": ("codeSigning", 1, True), "expired": ("codeSigning", -1, True),
             "future": ("codeSigning", None, True), "server": ("serverAuth", 1, True),
             "ocsp": ("OCSPSigning", 1, True), "no-chain": ("codeSigning", 1, False)}
    pfx = {}
    for name, (usage, days, with_ca) in kinds.items():
        extensions = folder / (name + ".ext")
        extensions.write_text("basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\n"
                              "extendedKeyUsage=%s\n" % usage)
        certificate = folder / (name + ".pem")
        if days is None:
            openssl("ca", "-batch", "-notext", "-config", folder / "ca.cnf", "-cert", ca,
                    "-keyfile", ca_key, "-in", request, "-extfile", extensions,
                    "-startdate", start.strftime("%Y%m%d%H%M%SZ"),
                    "-enddate", (start + datetime.timedelta(days=1)).strftime("%Y%m%d%H%M%SZ"),
                    "-out", certificate)
        else:
            openssl("x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key,
                    "-CAcreateserial", "-days", str(days), "-extfile", extensions,
                    "-out", certificate)
        pfx[name] = folder / (name + ".pfx")
        openssl("pkcs12", "-export", "-inkey", key, "-in", certificate,
                *(["-certfile", ca] if with_ca else []),
                "-passout", "file:%s" % password, "-out", pfx[name])
    # Certificates as organisations make them for their internal tools: one
    # self-signed, and one issued by an authority of their own that no PFX
    # file and no system store holds.
    self_key, self_signed = folder / "self-signed.key", folder / "self-signed.pem"
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self_key,
            "-out", self_signed, "-subj", "/CN=Throwaway Self-Signed Publisher", "-days", "2",
            "-addext", "basicConstraints=critical,CA:false",
            "-addext", "keyUsage=critical,digitalSignature",
            "-addext", "extendedKeyUsage=codeSigning")
    pfx["self-signed"] = folder / "self-signed.pfx"
    openssl("pkcs12", "-export", "-inkey", self_key, "-in", self_signed,
            "-passout", "file:%s" % password, "-out", pfx["self-signed"])
    org_key, org_ca = folder / "org-ca.key", folder / "org-ca.pem"
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", org_key, "-out", org_ca,
            "-subj", "/CN=Throwaway Organisation CA", "-days", "2",
            "-addext", "basicConstraints=critical,CA:true",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    org_certificate = folder / "org.pem"
    openssl("x509", "-req", "-in", request, "-CA", org_ca, "-CAkey", org_key,
            "-CAcreateserial", "-days", "1", "-extfile", folder / "valid.ext",
            "-out", org_certificate)
    pfx["org"] = folder / "org.pfx"
    openssl("pkcs12", "-export", "-inkey", key, "-in", org_certificate,
            "-passout", "file:%s" % password, "-out", pfx["org"])
    pfx["empty-password"] = folder / "empty-password.pfx"
    openssl("pkcs12", "-export", "-inkey", key, "-in", folder / "valid.pem", "-certfile", ca,
            "-passout", "pass:", "-out", pfx["empty-password"])
    return pfx, password, wrong, ca


def corrupting_osslsigncode(folder):
    """A folder for the front of PATH whose osslsigncode signs as the real one
    does and then changes one byte of the signed file: only the verify step
    after signing can see it."""
    folder.mkdir(parents=True, exist_ok=True)
    real = shutil.which("osslsigncode")
    wrapper = folder / "osslsigncode"
    wrapper.write_text(
        "#!/bin/sh\n"
        "\"%s\" \"$@\" || exit $?\n"
        "[ \"$1\" = sign ] || exit 0\n"
        "while [ $# -gt 0 ]; do [ \"$1\" = -out ] && out=$2; shift; done\n"
        "exec python3 -c 'import sys; p = sys.argv[1]; b = bytearray(open(p, \"rb\").read()); "
        "b[0x400] ^= 1; open(p, \"wb\").write(b)' \"$out\"\n" % real)
    wrapper.chmod(0o755)
    return folder


TOOLS = None  # the folder of the host launcher-check, from --tools


def dist(source, win32, folder, **signing):
    env = dict(os.environ, DIST_DIR=str(folder), WIN32_BUILD=str(win32), TOOLS_BUILD=str(TOOLS))
    for name in ("SIGN_PFX", "SIGN_PASSWORD_FILE", "SIGN_CA_FILE", "SIGN_TIMESTAMP_URL",
                 "SIGN_URL"):
        env.pop(name, None)
    env.update({name: str(value) for name, value in signing.items()})
    return run(source / "scripts" / "dist.sh", env=env)


def executables(folder):
    return sorted(path for path in folder.rglob("*")
                  if path.is_file() and path.suffix.lower() in (".exe", ".dll"))


def verify(path, ca):
    return run("osslsigncode", "verify", "-CAfile", ca, "-in", path).returncode == 0


SHA256_OID = bytes.fromhex("0609608648016503040201")  # DER of 2.16.840.1.101.3.4.2.1


def signature_block(path, scratch):
    """The file's PKCS#7 signature, as DER bytes."""
    out = scratch / "signature.der"
    if out.exists():
        out.unlink()
    run("osslsigncode", "extract-signature", "-in", path, "-out", out)
    return out.read_bytes() if out.exists() else b""


def text_in(block, text):
    return text.encode("ascii") in block or text.encode("utf-16-be") in block


def folder_state(folder):
    if not folder.exists():
        return None
    return {str(p.relative_to(folder)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(folder.rglob("*")) if p.is_file()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--win32", required=True)
    parser.add_argument("--tools", required=True, help="folder of the host launcher-check")
    parser.add_argument("--work", required=True)
    parser.add_argument("--keep-signed")
    args = parser.parse_args()
    source, win32, work = (Path(p).resolve() for p in (args.source, args.win32, args.work))
    global TOOLS
    TOOLS = Path(args.tools).resolve()
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)

    # Unsigned, twice: the same files and the same SHA256SUMS.
    first, second = work / "unsigned-1", work / "unsigned-2"
    for folder in (first, second):
        result = dist(source, win32, folder)
        if not check(result.returncode == 0, "unsigned dist into %s" % folder.name):
            print(result.stdout + result.stderr)
            return 1
    check((first / "SHA256SUMS").read_bytes() == (second / "SHA256SUMS").read_bytes(),
          "two unsigned dists write the same SHA256SUMS")
    check(folder_state(first) == folder_state(second), "two unsigned dists hold the same files")
    check("not signed" in (first / "SIGNING.txt").read_text(), "SIGNING.txt says: not signed")
    check(run("sha256sum", "-c", "--quiet", "SHA256SUMS", cwd=first).returncode == 0,
          "SHA256SUMS matches the unsigned files")
    listed = [line.split("  ", 1)[1] for line in (first / "SHA256SUMS").read_text().splitlines()]
    check(sorted(listed) == listed and set(listed) == set(folder_state(first)) - {"SHA256SUMS"},
          "SHA256SUMS lists every other file, in order")

    pfx, password, wrong, ca = make_certificates(work / "certificates")

    # Signed.
    signed = work / "signed"
    url = "https://example.invalid/patch-launcher"
    result = dist(source, win32, signed, SIGN_PFX=pfx["valid"], SIGN_PASSWORD_FILE=password,
                  SIGN_URL=url)
    if not check(result.returncode == 0, "signed dist with a valid code-signing certificate"):
        print(result.stdout + result.stderr)
        return 1
    programs = executables(signed)
    check(bool(programs) and (signed / "Launcher.exe") in programs, "the dist has Launcher.exe")
    for path in programs:
        name = path.relative_to(signed)
        check(verify(path, ca), "%s verifies against the test CA" % name)
        check(path.read_bytes() != (first / name).read_bytes(), "%s differs from unsigned" % name)
        stripped = work / "stripped.exe"
        run("osslsigncode", "remove-signature", "-in", path, "-out", stripped)
        check(stripped.exists() and stripped.read_bytes() == (first / name).read_bytes(),
              "%s without its signature is the unsigned file again" % name)
        if stripped.exists():
            stripped.unlink()
        block = signature_block(path, work)
        check(SHA256_OID in block, "%s: the signature uses SHA-256" % name)
        check(text_in(block, "Patch Launcher"), "%s: the signature has the description" % name)
        check(text_in(block, url), "%s: the signature has the URL" % name)
    check(run("sha256sum", "-c", "--quiet", "SHA256SUMS", cwd=signed).returncode == 0,
          "SHA256SUMS matches the signed files")
    check("Throwaway Test Publisher" in (signed / "SIGNING.txt").read_text(),
          "SIGNING.txt names the signer")
    tampered = work / "tampered.exe"
    data = bytearray((signed / "Launcher.exe").read_bytes())
    data[0x400] ^= 0x01  # inside the code, well before the signature
    tampered.write_bytes(data)
    check(not verify(tampered, ca), "one changed byte fails verification")
    check(not verify(first / "Launcher.exe", ca), "an unsigned Launcher.exe fails verification")
    # A file whose password is empty: an empty first line.
    empty = work / "empty-password"
    (work / "certificates" / "empty").write_text("\n")
    result = dist(source, win32, empty, SIGN_PFX=pfx["empty-password"],
                  SIGN_PASSWORD_FILE=work / "certificates" / "empty")
    if check(result.returncode == 0, "signed dist with an empty password"):
        check(verify(empty / "Launcher.exe", ca), "Launcher.exe signed with an empty password verifies")
    else:
        print(result.stdout + result.stderr)
    # A self-signed certificate signs, and says where its signatures count.
    self_signed = work / "self-signed"
    result = dist(source, win32, self_signed, SIGN_PFX=pfx["self-signed"],
                  SIGN_PASSWORD_FILE=password)
    if check(result.returncode == 0, "signed dist with a self-signed certificate"):
        check("is self-signed: its signatures are trusted only on machines where that "
              "certificate is installed as a trusted root and as a trusted publisher"
              in result.stdout, "self-signed: the line that says where it is trusted")
        check("self-signed" in (self_signed / "SIGNING.txt").read_text(),
              "self-signed: SIGNING.txt says so")
        for path in executables(self_signed):
            check(verify(path, work / "certificates" / "self-signed.pem"),
                  "self-signed: %s verifies against the certificate itself"
                  % path.relative_to(self_signed))
            check(not verify(path, ca), "self-signed: %s does not verify against another CA"
                  % path.relative_to(self_signed))
    else:
        print(result.stdout + result.stderr)
    # An organisation's own authority, named by SIGN_CA_FILE.
    org = work / "organisation"
    org_ca = work / "certificates" / "org-ca.pem"
    result = dist(source, win32, org, SIGN_PFX=pfx["org"], SIGN_PASSWORD_FILE=password,
                  SIGN_CA_FILE=org_ca)
    if check(result.returncode == 0, "signed dist with a certificate of SIGN_CA_FILE's authority"):
        check("self-signed" not in result.stdout, "SIGN_CA_FILE: not called self-signed")
        for path in executables(org):
            check(verify(path, org_ca), "SIGN_CA_FILE: %s verifies against the organisation's CA"
                  % path.relative_to(org))
    else:
        print(result.stdout + result.stderr)
    # An unsigned dist over the last one, named with a slash at its end.
    result = dist(source, win32, str(second) + "/")
    check(result.returncode == 0 and folder_state(second) == folder_state(first) and
          not Path(str(second) + ".staging").exists() and not (second / ".staging").exists(),
          "DIST_DIR with a slash at its end: the release folder replaced, no staging left")
    if args.keep_signed:
        keep = Path(args.keep_signed)
        keep.mkdir(parents=True, exist_ok=True)
        shutil.copy(signed / "Launcher.exe", keep / "Launcher.exe")

    # Refusals: a message naming the fault, a non-zero exit, and the folder
    # that was there before left as it was, without any staging folder.
    target = work / "refused"
    shutil.copytree(first, target)
    before = folder_state(target)
    publisher = "dist: the certificate of CN = Throwaway Test Publisher"
    corrupting = corrupting_osslsigncode(work / "corrupting")
    # case, certificate, password file, extra settings, what the message says
    cases = [
        ("wrong password", pfx["valid"], wrong, {}, "wrong password"),
        ("expired certificate", pfx["expired"], password, {}, publisher + " expired on "),
        ("certificate not yet valid", pfx["future"], password, {},
         publisher + " is valid only from "),
        ("a server certificate", pfx["server"], password, {},
         publisher + " is not a code-signing certificate"),
        ("an OCSP-signing certificate", pfx["ocsp"], password, {},
         publisher + " is not a code-signing certificate"),
        ("a certificate without its authority", pfx["no-chain"], password, {},
         publisher + " does not verify up to a trusted certification authority"),
        ("no such certificate file", work / "none.pfx", password, {}, "no file"),
        ("an organisation's certificate without SIGN_CA_FILE", pfx["org"], password, {},
         publisher + " does not verify up to a trusted certification authority"),
        ("SIGN_CA_FILE naming another authority", pfx["org"], password,
         {"SIGN_CA_FILE": ca}, publisher + " does not verify up to a trusted certification authority"),
        ("SIGN_CA_FILE naming no file", pfx["org"], password,
         {"SIGN_CA_FILE": work / "none.pem"}, "dist: SIGN_CA_FILE: no file"),
        ("SIGN_CA_FILE holding no certificate", pfx["org"], password,
         {"SIGN_CA_FILE": password}, "holds no PEM certificate"),
        # A time-stamp server that refuses the connection at once: signing
        # itself fails after the certificate was accepted.
        ("signing fails", pfx["valid"], password, {"SIGN_TIMESTAMP_URL": "http://127.0.0.1:9/"},
         "dist: signing Launcher.exe failed"),
        # Signed, but the file changed after signing.
        ("a signature that does not verify", pfx["valid"], password,
         {"PATH": "%s:%s" % (corrupting, os.environ["PATH"])},
         "dist: the signature of Launcher.exe does not verify"),
        # The staging folder beside the release folder, not inside it.
        ("DIST_DIR with a slash at its end", pfx["expired"], password,
         {"DIST_DIR": str(target) + "/"}, publisher + " expired on "),
    ]
    for case, certificate, password_file, extra, message in cases:
        result = dist(source, win32, target, SIGN_PFX=certificate,
                      SIGN_PASSWORD_FILE=password_file, **extra)
        check(result.returncode != 0, "%s: make dist fails" % case)
        if not check(message in result.stderr, "%s: the message says %r" % (case, message)):
            print(result.stderr)
        check(folder_state(target) == before, "%s: the previous dist is untouched" % case)
        check(not Path(str(target) + ".staging").exists(), "%s: no staging folder left" % case)

    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
