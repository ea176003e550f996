#!/usr/bin/env python3
"""The Debian packages as a Debian user gets them.

  DebianPackagesTest.py build SOURCE_DIR OUT_DIR
      builds the four packages from a copy of the source tree with
      dpkg-buildpackage into OUT_DIR, checks what each holds and runs lintian
      on them: no error, no warning, and each remaining tag one of the few
      listed below with its reason.
  DebianPackagesTest.py install SOURCE_DIR OUT_DIR
      (root only) installs the packages built into OUT_DIR, uses them as a
      user and a host's developer would, purges them and checks that the
      system's files and package list are as they were. Holds /tmp/apt.lock,
      the machine's package lock, the whole time.
Exit status 77 means skipped.
"""
import contextlib
import fcntl
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

PACKAGES = ["libvoxbank1", "libsamplescope1", "libvoxbank-dev", "voxbank-tools"]
VERSION = "1.0.0"
MULTIARCH = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True,
                           text=True).stdout.strip()
LIB = f"usr/lib/{MULTIARCH}"
DOCS = "usr/share/doc/voxbank-tools"
# What each package must hold (paths without the leading "./").
CONTENTS = {
    "libvoxbank1": [f"{LIB}/libvoxbank.so.1.0.0", f"{LIB}/libvoxbank.so.1", "usr/share/doc/libvoxbank1/copyright",
                    "usr/share/doc/libvoxbank1/changelog.gz"],
    "libsamplescope1": [f"{LIB}/libsamplescope.so.1.0.0", f"{LIB}/libsamplescope.so.1",
                        "usr/share/doc/libsamplescope1/copyright", "usr/share/doc/libsamplescope1/changelog.gz"],
    "libvoxbank-dev": ["usr/include/voxbank.h", "usr/include/samplescope.h", f"{LIB}/libvoxbank.so",
                       f"{LIB}/libsamplescope.so", f"{LIB}/pkgconfig/voxbank.pc", f"{LIB}/pkgconfig/samplescope.pc",
                       f"{LIB}/cmake/voxbank/voxbankConfig.cmake", f"{LIB}/cmake/voxbank/voxbankConfigVersion.cmake",
                       f"{LIB}/cmake/voxbank/voxbankTargets.cmake", "usr/share/doc/libvoxbank-dev/host-guide.md",
                       "usr/share/doc/libvoxbank-dev/copyright", "usr/share/doc/libvoxbank-dev/changelog.gz"],
    "voxbank-tools": ["usr/bin/voxbank", "usr/bin/samplescope", "usr/share/man/man1/voxbank.1.gz",
                      "usr/share/man/man1/samplescope.1.gz", "usr/share/voxbank/Flash/database.dat",
                      "usr/share/voxbank/Flash/Chip256.ini", f"{DOCS}/README.md", f"{DOCS}/voice-list.md",
                      f"{DOCS}/format.md", f"{DOCS}/json.md", f"{DOCS}/json-schema.json", f"{DOCS}/copyright",
                      f"{DOCS}/changelog.gz"],
}
# Lintian tags (at every level, pedantic included) that may remain, each with
# the reason it stays. Overridden tags (the package's own overrides file
# gives their reason) are not listed here.
ACCEPTED_TAGS = {
}
SOURCE_EXCLUDES = ["--exclude-vcs", "--exclude=./build*", "--exclude=./obj-*", "--exclude=./.cache"]


class Faults:
    def __init__(self):
        self.items = []

    def __call__(self, text):
        self.items.append(text)
        print("FAULT " + text, flush=True)

    def finish(self, what):
        print(f"{len(self.items)} fault(s) in {what}" if self.items else f"{what}: all checks passed")
        return 1 if self.items else 0


def run(command, check=True, **options):
    result = subprocess.run(command, shell=isinstance(command, str), capture_output=True, text=True,
                            stdin=subprocess.DEVNULL, **options)
    if check and result.returncode != 0:
        raise RuntimeError(f"{command} exited {result.returncode}:\n{result.stdout}{result.stderr}")
    return result


def deb_path(out, package):
    return os.path.join(out, f"{package}_{VERSION}_{run(['dpkg', '--print-architecture']).stdout.strip()}.deb")


def build(source, out):
    faults = Faults()
    out = os.path.abspath(out)
    shutil.rmtree(out, ignore_errors=True)
    tree = os.path.join(out, "voxbank")
    os.makedirs(tree)
    run(f"tar -C '{source}' -c {' '.join(SOURCE_EXCLUDES)} . | tar -C '{tree}' -x")
    environment = dict(os.environ, DEB_BUILD_OPTIONS="parallel=6")
    result = run(["dpkg-buildpackage", "-b", "-us", "-uc"], check=False, cwd=tree, env=environment)
    with open(os.path.join(out, "build.log"), "w") as log:
        log.write(result.stdout + result.stderr)
    if result.returncode != 0:
        faults(f"dpkg-buildpackage exited {result.returncode}:\n{result.stdout[-3000:]}{result.stderr[-3000:]}")
        return faults.finish("the Debian packages")
    for line in (result.stdout + result.stderr).splitlines():
        if re.match(r"^dpkg-\w+: (warning|error):", line):
            faults(f"the package build says: {line}")

    unpacked = os.path.join(out, "unpacked")
    for package in PACKAGES:
        deb = deb_path(out, package)
        if not os.path.exists(deb):
            faults(f"no package {os.path.basename(deb)}")
            continue
        root = os.path.join(unpacked, package)
        os.makedirs(root)
        run(["dpkg-deb", "-x", deb, root])
        for path in CONTENTS[package]:
            if not os.path.lexists(os.path.join(root, path)):
                faults(f"{package} lacks /{path}")
        listing = run(["dpkg-deb", "-c", deb]).stdout
        for line in listing.splitlines():
            mode, owner = line.split()[:2]
            if owner != "root/root":
                faults(f"{package}: owned by {owner}: {line}")
            if "/lib" in line and ".so." in line and mode.startswith("-") and "x" in mode:
                faults(f"{package}: a library with an executable bit: {line}")
        if re.search(r"Test|/bench|\.a$", listing, re.M):
            faults(f"{package} holds test or benchmark files:\n{listing}")
        if package.startswith("lib") and package.endswith("1"):
            library = package[:-1]
            shlibs = run(["dpkg-deb", "-I", deb, "shlibs"], check=False).stdout.strip()
            if shlibs != f"{library} 1 {package} (>= {VERSION})":
                faults(f"{package}: shlibs is '{shlibs}'")
            triggers = run(["dpkg-deb", "-I", deb, "triggers"], check=False).stdout.strip()
            if triggers != "activate-noawait ldconfig":
                faults(f"{package}: triggers is '{triggers}', not the ldconfig trigger")
            if run(["dpkg-deb", "-f", deb, "Multi-Arch"]).stdout.strip() != "same":
                faults(f"{package} is not Multi-Arch: same")
            for script in ("postinst", "postrm"):
                if run(["dpkg-deb", "-I", deb, script], check=False).returncode == 0:
                    faults(f"{package} has a {script} (the trigger does ldconfig's work)")
    for package in PACKAGES:
        for binary in glob.glob(os.path.join(unpacked, package, "usr/bin/*")) + \
                glob.glob(os.path.join(unpacked, package, LIB, "*.so.*.*")):
            dynamic = run(["readelf", "-d", "-S", binary]).stdout
            if "RUNPATH" in dynamic or "RPATH" in dynamic:
                faults(f"{package}: {binary} has a library search path of its own")
            if ".debug_info" in dynamic:
                faults(f"{package}: {binary} is not stripped")
    if all(os.path.exists(deb_path(out, p)) for p in PACKAGES):
        depends = run(["dpkg-deb", "-f", deb_path(out, "voxbank-tools"), "Depends"]).stdout
        for library in ("libvoxbank1", "libsamplescope1", "libc6"):
            if library not in depends:
                faults(f"voxbank-tools does not depend on {library}: {depends}")
        depends = run(["dpkg-deb", "-f", deb_path(out, "libvoxbank-dev"), "Depends"]).stdout
        for library in ("libvoxbank1 (= 1.0.0)", "libsamplescope1 (= 1.0.0)"):
            if library not in depends:
                faults(f"libvoxbank-dev does not depend on {library}: {depends}")
        check_pkg_config(unpacked, faults)
        check_man_pages(unpacked, faults)
        check_lintian(out, faults)
    return faults.finish("the Debian packages")


def check_pkg_config(unpacked, faults):
    """The .pc files name /usr itself, so that pkg-config leaves the system folders out."""
    folder = os.path.join(unpacked, "libvoxbank-dev", LIB, "pkgconfig")
    for library in ("voxbank", "samplescope"):
        text = open(os.path.join(folder, library + ".pc")).read()
        for line in ("prefix=/usr", "libdir=${prefix}/lib/" + MULTIARCH, "includedir=${prefix}/include"):
            if line not in text.splitlines():
                faults(f"{library}.pc lacks the line {line}:\n{text}")
        flags = run(["pkg-config", "--cflags", "--libs", library],
                    env=dict(os.environ, PKG_CONFIG_PATH=folder, PKG_CONFIG_LIBDIR=folder)).stdout.split()
        # The player's C++ class keeps its own headers in a folder of their own.
        wanted = ["-I/usr/include/samplescope"] if library == "samplescope" else []
        if flags != wanted + ["-l" + library]:
            faults(f"pkg-config --cflags --libs {library} prints {' '.join(flags)}, not -l{library}")


def check_man_pages(unpacked, faults):
    """Every file of this project that a man page names under /usr is in one of the packages, and
    each page reads without a warning, as lintian reads it."""
    roots = [os.path.join(unpacked, p) for p in PACKAGES]
    tools = os.path.join(unpacked, "voxbank-tools")
    for page in glob.glob(os.path.join(tools, "usr/share/man/man1/*.1.gz")):
        text = gzip.open(page, "rt").read()
        plain = re.sub(r"\\f[BIRP]", "", text).replace("\\-", "-")
        # Paths of this project's own (the examples may name other packages' files).
        for path in sorted(set(re.findall(r"(/usr/[A-Za-z0-9_./-]*[A-Za-z0-9_])", plain))):
            if ("voxbank" in path or "samplescope" in path) and not any(os.path.lexists(root + path) for root in roots):
                faults(f"{os.path.basename(page)} names {path}, which no package installs")
        for name in sorted(set(re.findall(r"\b([a-z-]+\.(?:md|json))\b", plain))):
            if not os.path.exists(os.path.join(tools, DOCS, name)):
                faults(f"{os.path.basename(page)} names {name}, which is not in /{DOCS}")
        result = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page], check=False,
                     env=dict(os.environ, MANROFFSEQ="", MANWIDTH="80"))
        if result.stderr.strip():
            faults(f"man warns on {os.path.basename(page)}:\n{result.stderr}")


def check_lintian(out, faults):
    changes = glob.glob(os.path.join(out, "*.changes"))
    result = run(["lintian", "--display-info", "--pedantic", "--display-experimental", "--show-overrides",
                  "--tag-display-limit", "0"] + changes, check=False)
    # The package's own overrides always show: without them lintian looked at nothing.
    if not re.search(r"^O: libvoxbank1: spelling-error-in-binary memeory", result.stdout, re.M):
        faults(f"lintian reported nothing, not even the overridden tags of libvoxbank1:\n{result.stdout}{result.stderr}")
    for line in result.stdout.splitlines():
        match = re.match(r"^([EWIPXO]): (\S+?)(?: \w+)?: (\S+)", line)
        if not match:
            continue
        level, package, tag = match.groups()
        if level == "O":
            continue
        if level in "EW" or tag not in ACCEPTED_TAGS:
            faults(f"lintian: {line}")
    if result.returncode not in (0, 1) or "error" in result.stderr.lower():
        faults(f"lintian exited {result.returncode}: {result.stderr}")


# ---------------------------------------------------------------- install

WATCHED = ["/usr", "/etc", "/var/lib/dpkg/info", "/var/lib/dpkg/alternatives", "/opt"]


def system_state():
    """Every path under the folders a package may touch, and the package list.
    Python's byte-code caches, which any process may write, are left out."""
    paths = run(["find"] + WATCHED + ["-xdev", "-not", "-path", "*/__pycache__*"], check=False).stdout
    packages = run(["dpkg-query", "-W", "-f", "${Package}:${Architecture} ${Version} ${db:Status-Abbrev}\n"]).stdout
    return set(paths.splitlines()), set(packages.splitlines())


@contextlib.contextmanager
def package_lock():
    with open("/tmp/apt.lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)


HOST = r"""#include <samplescope.h>
#include <stdio.h>
#include <voxbank.h>

int main(void)
{
    printf("voices %d\n", makeUserVoiceGetTotalVoiceNo());
    return 0;
}
"""
FIND_PACKAGE = """cmake_minimum_required(VERSION 3.20)
project(host LANGUAGES C)
find_package(voxbank 1 REQUIRED)
add_executable(host host.c)
target_link_libraries(host PRIVATE voxbank::voxbank voxbank::samplescope)
"""


def use(source, faults):
    """What a user and a host's developer do with the installed packages."""
    scratch = tempfile.mkdtemp(prefix="voxbank-deb-use-")
    try:
        environment = dict(os.environ, XDG_DATA_HOME=scratch + "/data", HOME=scratch, SAMPLESCOPE_OUTPUT="null:0")
        environment.pop("VOXBANK_APP_FOLDER", None)
        environment.pop("LD_LIBRARY_PATH", None)
        os.makedirs(scratch + "/kit")
        run([source + "/examples/make-kit.sh", scratch + "/kit"])
        steps = [
            ["/usr/bin/voxbank", "--version"],
            ["/usr/bin/voxbank", "build", scratch + "/kit.dat", scratch + "/kit/kit.lst"],
            ["/usr/bin/voxbank", "check", scratch + "/kit.dat"],
            ["/usr/bin/voxbank", "open", scratch + "/kit.dat"],
            ["/usr/bin/samplescope", "play", scratch + "/kit/kick.wav"],
            ["man", "-w", "voxbank"],
        ]
        for step in steps:
            result = run(step, check=False, env=environment, cwd=scratch)
            if result.returncode != 0:
                faults(f"{' '.join(step)} exited {result.returncode}:\n{result.stdout}{result.stderr}")
        if not os.path.isfile(scratch + "/data/voxbank/Samples/kick.wav"):
            faults("voxbank open did not fill $XDG_DATA_HOME/voxbank/Samples")
        if "libvoxbank.so.1 " not in run(["ldconfig", "-p"]).stdout:
            faults("ldconfig does not know libvoxbank.so.1 after the install")
        flags = run(["pkg-config", "--cflags", "--libs", "voxbank", "samplescope"], check=False).stdout.split()
        if flags != ["-I/usr/include/samplescope", "-lvoxbank", "-lsamplescope"]:
            faults(f"pkg-config --cflags --libs voxbank samplescope prints {' '.join(flags)}")
        with open(scratch + "/host.c", "w") as host:
            host.write(HOST)
        with open(scratch + "/CMakeLists.txt", "w") as project:
            project.write(FIND_PACKAGE)
        for build in (f"cc -std=c99 -Werror host.c -o host-pc $(pkg-config --cflags --libs voxbank samplescope)"
                      " && ./host-pc",
                      "cmake -S . -B build >/dev/null && cmake --build build >/dev/null && build/host"):
            result = run(build, check=False, env=environment, cwd=scratch)
            if result.returncode != 0 or "voices 0" not in result.stdout:
                faults(f"a host built against the install: {build}\n{result.stdout}{result.stderr}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def install(source, out):
    out = os.path.abspath(out)
    if os.geteuid() != 0:
        print("skipped: installing packages needs root")
        return 77
    debs = [deb_path(out, p) for p in PACKAGES]
    missing = [d for d in debs if not os.path.exists(d)]
    if missing:
        print("FAULT the packages are not built: " + " ".join(missing))
        return 1
    faults = Faults()
    with package_lock():
        installed = run(["dpkg-query", "-W", "-f", "${Package} ${db:Status-Abbrev}\n"] + PACKAGES, check=False).stdout
        if re.search(r" [a-z]i", installed) or re.search(r" rc", installed):
            print("skipped: some of the packages are on this system already, which this test would change:\n"
                  + installed)
            return 77
        before = system_state()
        try:
            result = run(["dpkg", "-i"] + debs, check=False)
            if result.returncode != 0:
                faults(f"dpkg -i exited {result.returncode}:\n{result.stdout}{result.stderr}")
            else:
                use(source, faults)
        finally:
            result = run(["dpkg", "--purge"] + PACKAGES[::-1], check=False)
            if result.returncode != 0:
                faults(f"dpkg --purge exited {result.returncode}:\n{result.stdout}{result.stderr}")
        after = system_state()
        for kind, old, new in (("path", before[0], after[0]), ("package", before[1], after[1])):
            for item in sorted(new - old):
                faults(f"the {kind} {item} is there after the purge and was not before")
            for item in sorted(old - new):
                faults(f"the {kind} {item} is gone after the purge")
    return faults.finish("installing, using and purging the packages")


if __name__ == "__main__":
    command, source_dir, out_dir = sys.argv[1:4]
    sys.exit({"build": build, "install": install}[command](source_dir, out_dir))
