#!/usr/bin/env python3
"""Makes the packages with cpack from a build folder and checks what a user gets from them.

usage: check_package.py BUILD_DIR INSTALL_MD LV2_URI WORK_DIR

- the tarball VELLOMIRE-<version>-linux-x86_64.tar.gz holds every path INSTALL.md's table lists
  under "in this package", and INSTALL.md itself at its top as README.md;
- the .deb puts every path of the table's "system-wide" column in place;
- each bundle in both packages holds every file of the bundle in the build folder;
- the LV2 bundle unpacked from the tarball is found and read by lilv (lv2info).
"""
import os
import re
import shutil
import subprocess
import sys
import tarfile

build_dir, install_md, lv2_uri, work = sys.argv[1:5]
failures = []


def fail(message):
    failures.append(message)
    print("FAILED:", message)


def table_column(markdown, heading):
    """The backticked paths of one column of the first table in the file."""
    rows = [line for line in markdown.splitlines() if line.startswith("|")]
    header = [cell.strip() for cell in rows[0].strip("|").split("|")]
    index = header.index(heading)
    paths = []
    for row in rows[2:]:
        cell = row.strip("|").split("|")[index]
        paths += re.findall(r"`([^`]+)`", cell)
    return paths


def bundle_files(bundle):
    """The files of a built bundle, relative to the folder holding it."""
    base = os.path.dirname(bundle)
    return sorted(os.path.relpath(os.path.join(folder, name), base)
                  for folder, _, names in os.walk(bundle) for name in names)


def version():
    with open(os.path.join(os.path.dirname(install_md), "..", "VERSION")) as f:
        return f.read().split()[0]


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
result = subprocess.run(["cpack", "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", work],
                        capture_output=True, text=True)
print(result.stdout, result.stderr)
if result.returncode != 0:
    sys.exit("FAILED: cpack exit %d" % result.returncode)

markdown = open(install_md).read()
bundles = {"VELLOMIRE.vst3": "lib/vst3", "VELLOMIRE.lv2": "lib/lv2"}

# The tarball.
top = "VELLOMIRE-%s-linux-x86_64" % version()
tarball = os.path.join(work, top + ".tar.gz")
if not os.path.exists(tarball):
    sys.exit("FAILED: no %s" % tarball)
with tarfile.open(tarball) as archive:
    members = set(name.rstrip("/") for name in archive.getnames())
    archive.extractall(work)

expected = [top + "/README.md"] + [top + "/" + path.rstrip("/") for path in table_column(markdown, "in this package")]
for bundle, folder in bundles.items():
    expected += [top + "/" + folder + "/" + path for path in bundle_files(os.path.join(build_dir, bundle))]
for path in expected:
    if path not in members:
        fail("the tarball has no " + path)
if open(os.path.join(work, top, "README.md")).read() != markdown:
    fail("the tarball's README.md is not INSTALL.md")

# The .deb.
debs = [name for name in os.listdir(work) if name.endswith(".deb")]
if len(debs) != 1:
    sys.exit("FAILED: expected one .deb, found %s" % debs)
listing = subprocess.run(["dpkg-deb", "--contents", os.path.join(work, debs[0])],
                         capture_output=True, text=True, check=True).stdout
deb_paths = set(line.split()[-1].lstrip(".").rstrip("/") for line in listing.splitlines())
expected = [path.rstrip("/") for path in table_column(markdown, "system-wide")]
for bundle, folder in bundles.items():
    expected += ["/usr/" + folder + "/" + path for path in bundle_files(os.path.join(build_dir, bundle))]
for path in expected:
    if path not in deb_paths:
        fail("the .deb has no " + path)

# The unpacked LV2 bundle, as a host reads it.
environment = dict(os.environ, LV2_PATH=os.path.join(work, top, "lib/lv2"))
info = subprocess.run(["lv2info", lv2_uri], capture_output=True, text=True, env=environment)
if info.returncode != 0 or "VELLOMIRE" not in info.stdout:
    fail("lv2info cannot read the LV2 bundle from the tarball: " + info.stdout + info.stderr)

if failures:
    sys.exit(1)
print("OK: %s and %s hold every listed file" % (os.path.basename(tarball), debs[0]))
