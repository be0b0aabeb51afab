#!/usr/bin/env python3
"""Makes the packages with cpack from a build folder and checks what a user gets from them.

usage: check_package.py BUILD_DIR INSTALL_MD LV2_URI WORK_DIR [MACHINE]

MACHINE: what the build is for, x86_64 (the default) or aarch64 (the ARM64 cross build, whose
programs run under qemu-aarch64).

- the tarball VELLOMIRE-<version>-linux-<machine>.tar.gz holds every path INSTALL.md's table lists
  under "in this package", and INSTALL.md itself at its top as README.md;
- the .deb puts every path of the table's "system-wide" column in place;
- each bundle in both packages holds every file of the bundle in the build folder;
- the LV2 bundle unpacked from the tarball is found and read by lilv (lv2info);
- both hold every factory preset the built plug-in wrote, one per preset the renderer lists, the
  licence, the notices and man pages made for this version; the .deb's copyright file carries
  LICENSE whole and its changelog.gz starts with this version;
- both hold the desktop entry, the icons and the AppStream metainfo, valid (check_desktop_files.py);
- the .deb is for the machine's Debian architecture (amd64, arm64), and every bundle's binary,
  the VST3's in its folder <machine>-linux, is built for that CPU;
- the .deb provides lv2-plugin, vst3-plugin and clap-plugin, depends on the C library (as
  dpkg-shlibdeps finds it) and runs no maintainer script;
- both programs from the tarball print VERSION for --version, without a display;
- lintian, Debian's own check, run pedantic, finds no error and no warning in the .deb, and no
  binary without the hardening (not even a note).
"""
import os
import glob
import gzip
import re
import shutil
import subprocess
import sys
import tarfile

from check_desktop_files import check_tree

build_dir, install_md, lv2_uri, work = sys.argv[1:5]
machine = sys.argv[5] if len(sys.argv) > 5 else "x86_64"
debian_architecture = {"x86_64": "amd64", "aarch64": "arm64"}[machine]
elf_machine = {"x86_64": 62, "aarch64": 183}[machine]  # the ELF header's e_machine
# The packaged programs run as they are on the machine they are for, emulated on another.
run_prefix = [] if machine == os.uname().machine else ["qemu-" + machine]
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
top = "VELLOMIRE-%s-linux-%s" % (version(), machine)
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

# What both packages hold beside the bundles, in the tarball's layout (the .deb's is the same
# below /usr).
deb_root = os.path.join(work, "deb")
subprocess.run(["dpkg-deb", "-x", os.path.join(work, debs[0]), deb_root], check=True)
package_roots = {"the tarball": os.path.join(work, top), "the .deb": os.path.join(deb_root, "usr")}

preset_dir = "share/vst3/presets/Kubro/VELLOMIRE"
built_presets = sorted(os.path.basename(path) for path in glob.glob(os.path.join(build_dir, "presets/vst3/*.vstpreset")))
listed = subprocess.run(run_prefix + [os.path.join(work, top, "bin/vellomire-render"), "--list-presets"], capture_output=True,
                        text=True, check=True).stdout.splitlines()
if len(built_presets) != len(listed):
    fail("the build has %d .vstpreset files for %d factory presets" % (len(built_presets), len(listed)))
license_text = open(os.path.join(os.path.dirname(install_md), "..", "LICENSE")).read()

for package, root in package_roots.items():
    found = sorted(os.listdir(os.path.join(root, preset_dir))) if os.path.isdir(os.path.join(root, preset_dir)) else []
    if found != built_presets:
        fail("%s has the presets %s in %s, the build %s" % (package, found, preset_dir, built_presets))
    doc = os.path.join(root, "share/doc/vellomire")
    for name in ["LICENSE", "THIRD_PARTY.md", "CHANGELOG.md"]:
        if not os.path.isfile(os.path.join(doc, name)):
            fail("%s has no %s in share/doc/vellomire" % (package, name))
    if os.path.isfile(os.path.join(doc, "LICENSE")) and open(os.path.join(doc, "LICENSE")).read() != license_text:
        fail("%s's LICENSE is not the repository's" % package)
    for program in ["vellomire-render", "VELLOMIRE"]:
        page = os.path.join(root, "share/man/man1", program + ".1.gz")
        if not os.path.isfile(page):
            fail("%s has no man page for %s" % (package, program))
            continue
        text = gzip.open(page, "rt").read()
        if not text.startswith(".\\\" DO NOT MODIFY THIS FILE!  It was generated by help2man") or version() not in text:
            fail("%s's man page of %s is not help2man's for version %s" % (package, program, version()))

for package, root in package_roots.items():
    for problem in check_tree(root, version()):
        fail("%s: %s" % (package, problem))

# The .deb's fields, and nothing run at installation: a plug-in needs no ldconfig, and the
# desktop's menus and icon caches follow the files by dpkg's own triggers.
fields = {name: subprocess.run(["dpkg-deb", "--field", os.path.join(work, debs[0]), name], capture_output=True,
                               text=True, check=True).stdout.strip() for name in ["Provides", "Depends"]}
if fields["Provides"] != "lv2-plugin, vst3-plugin, clap-plugin":
    fail("the .deb provides %r" % fields["Provides"])
if not re.match(r"(.*, )?libc6 \(>= [0-9.]+\)", fields["Depends"]):
    fail("the .deb's Depends %r does not name the C library" % fields["Depends"])
control = os.path.join(work, "deb-control")
subprocess.run(["dpkg-deb", "--control", os.path.join(work, debs[0]), control], check=True)
scripts = sorted(set(os.listdir(control)) & {"preinst", "postinst", "prerm", "postrm", "triggers"})
if scripts:
    fail("the .deb runs %s at installation" % ", ".join(scripts))

# Debian's copyright file holds the AGPL whole (Debian has no copy of it to point to), as the
# format indents it.
copyright_file = os.path.join(deb_root, "usr/share/doc/vellomire/copyright")
copyright_text = open(copyright_file).read() if os.path.isfile(copyright_file) else ""
indented = "".join(" .\n" if line == "" else " " + line + "\n" for line in license_text.splitlines())
if not copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"):
    fail("the .deb's copyright file is not in Debian's machine-readable format")
if indented not in copyright_text:
    fail("the .deb's copyright file does not hold LICENSE whole")
changelog = os.path.join(deb_root, "usr/share/doc/vellomire/changelog.gz")
first_line = gzip.open(changelog, "rt").readline() if os.path.isfile(changelog) else ""
if not first_line.startswith("vellomire (%s) " % version()):
    fail("the .deb's changelog.gz starts with %r, not version %s" % (first_line, version()))

# The machine the binaries are for.
architecture = subprocess.run(["dpkg-deb", "--field", os.path.join(work, debs[0]), "Architecture"], capture_output=True,
                              text=True).stdout.strip()
if architecture != debian_architecture:
    fail("the .deb is for %r, not %s" % (architecture, debian_architecture))
binaries = ["lib/vst3/VELLOMIRE.vst3/Contents/%s-linux/VELLOMIRE.so" % machine, "lib/lv2/VELLOMIRE.lv2/VELLOMIRE.so",
            "lib/clap/VELLOMIRE.clap", "bin/vellomire-render", "bin/VELLOMIRE"]
for package, root in package_roots.items():
    for binary in binaries:
        path = os.path.join(root, binary)
        if not os.path.isfile(path):
            fail("%s has no %s" % (package, binary))
            continue
        with open(path, "rb") as f:
            header = f.read(20)
        if header[:4] != b"\x7fELF" or int.from_bytes(header[18:20], "little") != elf_machine:
            fail("%s's %s is not built for %s" % (package, binary, machine))

# --version answers before anything is opened: no display, and a time limit in case it waits.
no_display = {name: value for name, value in os.environ.items() if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
for program in ["vellomire-render", "VELLOMIRE"]:
    try:
        answer = subprocess.run(run_prefix + [os.path.join(work, top, "bin", program), "--version"], capture_output=True, text=True,
                                env=no_display, timeout=30)
        first = answer.stdout.splitlines()[0] if answer.stdout else ""
        if answer.returncode != 0 or not first.endswith(" " + version()):
            fail("%s --version printed %r (exit %d), not version %s" % (program, first, answer.returncode, version()))
    except subprocess.TimeoutExpired:
        fail("%s --version did not return within 30 s" % program)

# Debian's checker, pedantic: no error, no warning, and every binary hardened as Debian builds
# its own (those tags are only notes). The remaining notes are printed for the log.
if shutil.which("lintian") is None:
    print("SKIPPED lintian: not installed (scripts/setup.sh installs it)")
else:
    checked = subprocess.run(["lintian", "--pedantic", "--display-info", os.path.join(work, debs[0])],
                             capture_output=True, text=True)
    print("lintian:\n" + checked.stdout + checked.stderr)
    findings = [line for line in checked.stdout.splitlines()
                if line.startswith(("E: ", "W: ")) or re.match(r"[A-Z]: [^ ]+: hardening-", line)]
    if checked.returncode not in (0, 1):  # 1: it found errors; anything else: it could not check
        fail("lintian could not check the .deb (exit %d)" % checked.returncode)
    elif findings:
        fail("lintian reports:\n" + "\n".join(findings))

# The unpacked LV2 bundle, as a host reads it.
environment = dict(os.environ, LV2_PATH=os.path.join(work, top, "lib/lv2"))
info = subprocess.run(["lv2info", lv2_uri], capture_output=True, text=True, env=environment)
if info.returncode != 0 or "VELLOMIRE" not in info.stdout:
    fail("lv2info cannot read the LV2 bundle from the tarball: " + info.stdout + info.stderr)

if failures:
    sys.exit(1)
print("OK: %s and %s hold every listed file, the presets, the licence, the notices and the man pages"
      % (os.path.basename(tarball), debs[0]))
