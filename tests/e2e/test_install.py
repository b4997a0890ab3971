"""Installing: the install tree with its manifest and uninstall, the static
program, and the Debian package."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness

BUILD = harness.BUILD_DIR
QD = harness.QUAYDECK
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
INSTALL_TREE = os.path.join(SOURCE, "packaging", "install-tree")
MAKE_DEB = os.path.join(SOURCE, "packaging", "make-deb")
QUIET_LINK = os.path.join(SOURCE, "cmake", "quiet_static_link.sh")

# Where each installed file goes below the prefix, and what it holds.
INSTALLED = {
    "bin/quaydeck": None,
    "share/bash-completion/completions/quaydeck": ["completion", "bash"],
    "share/zsh/site-functions/_quaydeck": ["completion", "zsh"],
    "share/fish/vendor_completions.d/quaydeck.fish": ["completion", "fish"],
    "share/man/man1/quaydeck.1": ["manual"],
    "share/man/man5/quaydeck.5": ["manual", "state-file"],
    "share/doc/quaydeck/README.md": None,
    "share/quaydeck/install-manifest": None,
}


def cache_value(name):
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        m = re.search(rf"^{name}:\w+=(.*)$", f.read(), re.M)
    return m.group(1) if m else ""


STATIC = cache_value("QD_STATIC") == "ON" and not cache_value("QD_SANITIZE")


def run(*argv, **kw):
    return subprocess.run(list(argv), capture_output=True, text=True, timeout=300, **kw)


def tree(root):
    """Every path below root, relative, directories ending in "/"."""
    out = []
    for d, dirs, files in os.walk(root):
        rel = os.path.relpath(d, root)
        out += [os.path.normpath(os.path.join(rel, x)) + "/" for x in dirs]
        out += [os.path.normpath(os.path.join(rel, x)) for x in files]
    return sorted(out)


class InstallTree(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qd-install-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)

    def output_of(self, args):
        return run(QD, *args).stdout

    def test_install_then_uninstall_leaves_what_was_there(self):
        dest = os.path.join(self.root, "dest")
        # A directory and a file that were there before stay.
        os.makedirs(os.path.join(dest, "opt/qd/bin"))
        with open(os.path.join(dest, "opt/qd/bin/other-tool"), "w") as f:
            f.write("x")
        before = tree(dest)
        for _ in range(2):  # installing again over an installation
            p = run(INSTALL_TREE, "install", BUILD, "/opt/qd", dest)
            self.assertEqual((p.returncode, p.stderr), (0, ""))
        prefix = os.path.join(dest, "opt/qd")
        for rel, args in INSTALLED.items():
            with self.subTest(file=rel):
                path = os.path.join(prefix, rel)
                self.assertTrue(os.path.isfile(path))
                if args:
                    with open(path) as f:
                        self.assertEqual(f.read(), self.output_of(args))
        self.assertTrue(os.access(os.path.join(prefix, "bin/quaydeck"), os.X_OK))
        p = run(os.path.join(prefix, "bin/quaydeck"), "--version")
        self.assertEqual(p.stdout, "quaydeck version v0.45.3\n")
        installed = {x for x in tree(prefix) if not x.endswith("/")}
        self.assertEqual(installed, set(INSTALLED) | {"bin/other-tool"})

        # Something of another program in a directory the installation made stays too.
        with open(os.path.join(prefix, "share/man/man1/other.1"), "w") as f:
            f.write("x")
        p = run(INSTALL_TREE, "uninstall", "/opt/qd", dest)
        self.assertEqual((p.returncode, p.stderr), (0, ""))
        self.assertEqual(tree(dest), sorted(before + ["opt/qd/share/", "opt/qd/share/man/",
                                                      "opt/qd/share/man/man1/",
                                                      "opt/qd/share/man/man1/other.1"]))
        os.remove(os.path.join(prefix, "share/man/man1/other.1"))

        p = run(INSTALL_TREE, "uninstall", "/opt/qd", dest)
        self.assertEqual(p.returncode, 1)
        self.assertIn("no installation under", p.stderr)

    def test_uninstall_removes_every_directory_it_made(self):
        dest = os.path.join(self.root, "fresh")
        self.assertEqual(run(INSTALL_TREE, "install", BUILD, "/usr/local", dest).returncode, 0)
        self.assertEqual(run(INSTALL_TREE, "uninstall", "/usr/local", dest).returncode, 0)
        self.assertEqual(os.listdir(dest), [])


@unittest.skipUnless(STATIC, "the build is not static (sanitizers or QD_STATIC=OFF)")
class StaticProgram(unittest.TestCase):
    def test_runs_without_the_build_libraries(self):
        p = run("ldd", QD)
        self.assertNotEqual(p.returncode, 0)
        self.assertIn("not a dynamic executable", p.stdout + p.stderr)
        with tempfile.TemporaryDirectory() as empty:
            p = run(QD, "--version", cwd=empty,
                    env={"LD_LIBRARY_PATH": empty, "PATH": empty})
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, "quaydeck version v0.45.3\n", ""))


class StaticLinkNotes(unittest.TestCase):
    def test_only_the_named_glibc_notes_are_dropped(self):
        def note(where, name):
            return (f"{where}: warning: Using '{name}' in statically linked applications requires "
                    "at runtime the shared libraries from the glibc version used for linking")
        lines = [
            "/usr/bin/ld: libcrypto.a(dso_dlfcn.o): in function `dlfcn_load':",
            note("(.text+0x11)", "dlopen"),
            "/usr/bin/ld: libqd_funcs.a(network.cpp.o): in function `resolve()':",
            note("/src/lib/funcs/network.cpp:37", "getaddrinfo"),
            "/usr/bin/ld: other.a(pw.o): in function `user':",
            note("(.text+0x5)", "getpwnam"),
            note("(.text+0x9)", "dlopenx"),
            "/usr/bin/ld: main.o: in function `main':",
            "main.c:(.text+0x5): undefined reference to `nope'",
        ]
        linker = "printf '%s\\n' \"$@\" >&2; echo linked; exit 7"
        p = run(QUIET_LINK, "dlopen,getaddrinfo", "sh", "-c", linker, "ld", *lines)
        self.assertEqual((p.returncode, p.stdout), (7, "linked\n"))
        self.assertEqual(p.stderr.split("\n")[:-1], lines[4:])


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="qd-deb-")
        # A sanitizer build's program is ten times the size: xz would take half a minute.
        env = dict(os.environ, QD_DEB_COMPRESSION="xz" if STATIC else "none")
        p = run(MAKE_DEB, BUILD, cls.out, env=env)
        assert p.returncode == 0, p.stderr
        cls.deb = p.stdout.strip()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def test_name_fields_and_contents(self):
        arch = run("dpkg", "--print-architecture").stdout.strip()
        self.assertEqual(self.deb, os.path.join(self.out, f"quaydeck_0.45.3_{arch}.deb"))
        fields = {}
        for name in ("Package", "Version", "Architecture", "Depends", "Maintainer"):
            fields[name] = run("dpkg-deb", "-f", self.deb, name).stdout.strip()
        self.assertEqual(fields["Package"], "quaydeck")
        self.assertEqual(fields["Version"], "0.45.3")
        self.assertEqual(fields["Architecture"], arch)
        self.assertRegex(fields["Maintainer"], r"^[^<>]+ <[^@<>]+@[^@<>]+>$")
        if STATIC:
            self.assertEqual(fields["Depends"], "")
        else:
            self.assertRegex(fields["Depends"], r"\blibc6 \(>= ")
        listing = run("dpkg-deb", "-c", self.deb).stdout
        files = sorted(re.findall(r" \./(\S*[^/\s])$", listing, re.M))
        self.assertEqual(files, [
            "usr/bin/quaydeck",
            "usr/share/bash-completion/completions/quaydeck",
            "usr/share/doc/quaydeck/README.md",
            "usr/share/doc/quaydeck/changelog.gz",
            "usr/share/doc/quaydeck/copyright",
            "usr/share/fish/vendor_completions.d/quaydeck.fish",
            "usr/share/lintian/overrides/quaydeck",
            "usr/share/man/man1/quaydeck.1.gz",
            "usr/share/man/man5/quaydeck.5.gz",
            "usr/share/zsh/vendor-completions/_quaydeck",
        ])
        self.assertIn("-rwxr-xr-x root/root", re.search(r"^.*usr/bin/quaydeck$", listing, re.M)[0])

    @unittest.skipUnless(STATIC and shutil.which("lintian"), "lintian checks the static build")
    def test_lintian_reports_no_errors(self):
        p = run("lintian", "--pedantic", self.deb)
        errors = [line for line in p.stdout.split("\n") if line.startswith("E:")]
        self.assertEqual(errors, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
