#!/usr/bin/env python3
"""Runs the dist packing script on a scratch dist/ and checks its archive.

    check_dist.py --pack PACK_SCRIPT --folder HELP_FOLDER --version X.Y.Z

The scratch dist/ holds, as `make dist` leaves them, stand-in MEX files of
both platforms in dist/matlab/ (the cores of armik and armframes in its
private/), a stand-in
host folder and an Octave package folder. The archive, in dist/matlab/,
must hold exactly the MATLAB user's folder, armkin/, with every file's
SHA-256 in SHA256SUMS, and the help files and the M-code (the front ends
armik and armframes, armplot) as configured; the stand-in host and the Octave package stay out, and no file
that Octave would take for an installed function is left beside the Octave
package. Without a Windows MEX file the script must refuse to pack.
"""

import argparse
import hashlib
import os
import subprocess
import sys
import tempfile
import zipfile

MEX = ["armpose.mexa64", "armpose.mexw64", "armvelmap.mexa64", "armvelmap.mexw64",
       "private/armik_core.mexa64", "private/armik_core.mexw64",
       "private/armframes_core.mexa64", "private/armframes_core.mexw64",
       "private/armikpath_core.mexa64", "private/armikpath_core.mexw64"]
TEXT = ["armpose.m", "armvelmap.m", "armik.m", "private/armik_core.m", "armframes.m", "private/armframes_core.m",
        "armplot.m", "armikpath.m", "private/armikpath_core.m", "armkin_selftest.m", "Contents.m", "README.md"]

failures = []


def fail(message):
    failures.append(message)


def scratch_dist(root, mex_files):
    dist = os.path.join(root, "dist")
    os.makedirs(os.path.join(dist, "host"))
    os.makedirs(os.path.join(dist, "octave"))
    os.makedirs(os.path.join(dist, "matlab", "private"))
    with open(os.path.join(dist, "host", "mexrun"), "wb") as f:
        f.write(b"host program\n")
    with open(os.path.join(dist, "octave", "armkin-1.0.0.tar.gz"), "wb") as f:
        f.write(b"package\n")
    for name in mex_files:
        with open(os.path.join(dist, "matlab", name), "wb") as f:
            f.write(f"stand-in {name}\n".encode())
    return dist


def sums(text):
    """SHA256SUMS text -> {name: digest}, in sha256sum's '<hex>  <name>' form."""
    out = {}
    for line in text.splitlines():
        digest, sep, name = line.partition("  ")
        if not sep or len(digest) != 64:
            fail(f"SHA256SUMS line {line!r} is not '<sha256>  <name>'")
            continue
        out[name] = digest
    return out


def check_archive(args, dist):
    matlab = os.path.join(dist, "matlab")
    archive = os.path.join(matlab, f"armkin-{args.version}.zip")
    if not os.path.isfile(archive):
        fail(f"no {os.path.basename(archive)} in dist/matlab/: {sorted(os.listdir(matlab))}")
        return
    expected = sorted(MEX + TEXT + ["arm.png", "SHA256SUMS"])
    with zipfile.ZipFile(archive) as z:
        if z.testzip() is not None:
            fail("the archive has a damaged entry")
        names = z.namelist()
        files = sorted(n[len("armkin/"):] for n in names
                       if n.startswith("armkin/") and not n.endswith("/"))
        expected = sorted(expected)
        if files != expected or any(not n.startswith("armkin/") for n in names):
            fail(f"archive holds {names}, expected armkin/ with {expected}")
            return
        listed = z.read("armkin/SHA256SUMS").decode()
        listing = sums(listed)
        if sorted(listing) != sorted(set(expected) - {"SHA256SUMS"}):
            fail(f"SHA256SUMS lists {sorted(listing)}")
        for name, digest in listing.items():
            if hashlib.sha256(z.read(f"armkin/{name}")).hexdigest() != digest:
                fail(f"SHA256SUMS is wrong for {name}")
        for name in TEXT:
            with open(os.path.join(args.folder, name), "rb") as f:
                if z.read(f"armkin/{name}") != f.read():
                    fail(f"armkin/{name} differs from the configured {name}")
        for name in MEX:
            if z.read(f"armkin/{name}") != f"stand-in {name}\n".encode():
                fail(f"armkin/{name} is not the MEX file from dist/")
    with open(os.path.join(matlab, "SHA256SUMS"), encoding="utf-8") as f:
        if f.read() != listed:
            fail("dist/matlab/SHA256SUMS differs from the archive's")
    for name in TEXT + ["arm.png"]:
        if not os.path.isfile(os.path.join(matlab, name)):
            fail(f"dist/matlab/{name} is missing")
    # Beside the Octave package, nothing Octave would call in place of an
    # installed function.
    beside = sorted(os.listdir(os.path.join(dist, "octave")))
    if any(n.endswith((".m", ".mex", ".oct")) for n in beside):
        fail(f"dist/octave/ holds {beside}")
    if sorted(os.listdir(dist)) != ["host", "matlab", "octave"]:
        fail(f"dist/ holds {sorted(os.listdir(dist))}, not one folder per edition and the host")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pack", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as root:
        dist = scratch_dist(root, MEX)
        # An archive of an older version is replaced, not kept beside.
        with open(os.path.join(dist, "matlab", "armkin-0.0.1.zip"), "wb") as f:
            f.write(b"old")
        done = subprocess.run(["sh", args.pack, dist], capture_output=True, text=True, check=False)
        if done.returncode != 0:
            fail(f"packing failed ({done.returncode}): {done.stderr.strip()}")
        else:
            check_archive(args, dist)
            if os.path.exists(os.path.join(dist, "matlab", "armkin-0.0.1.zip")):
                fail("an older archive was left in dist/matlab/")

    with tempfile.TemporaryDirectory() as root:
        dist = scratch_dist(root, [m for m in MEX if m != "armvelmap.mexw64"])
        done = subprocess.run(["sh", args.pack, dist], capture_output=True, text=True, check=False)
        if done.returncode == 0 or "armvelmap.mexw64 is missing" not in done.stderr:
            fail(f"packing without armvelmap.mexw64 gave exit {done.returncode}, {done.stderr!r}")
        if any(n.endswith(".zip") for n in os.listdir(os.path.join(dist, "matlab"))):
            fail("an archive was written without armvelmap.mexw64")

    for line in failures:
        print(line, file=sys.stderr)
    print(f"{len(failures)} failure(s)" if failures else "dist/ packs into the MATLAB user's folder")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
