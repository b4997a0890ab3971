"""A state file whose template builds without bound (doubling a list or a
text, a huge regular expression) fails with the tool's ordinary error and
status 1 under a 2 GB address-space limit: the limit on one value, or the
failed allocation, ends the rendering; the process never aborts."""

import os
import re
import shutil
import subprocess

import harness

AS_LIMIT = 2 << 30

DOUBLING = {
    "list": '{{ $l := list 1 2 }}{{ range until 40 }}{{ $l = concat $l $l }}{{ end }}',
    "text": '{{ $s := "ab" }}{{ range until 40 }}{{ $s = print $s $s }}{{ end }}',
    "shared list printed": ('{{ $l := list "abcdefgh" }}{{ range until 40 }}'
                            '{{ $l = list $l $l }}{{ end }}{{ toString $l }}'),
}


def cache_value(name):
    with open(os.path.join(harness.BUILD_DIR, "CMakeCache.txt")) as f:
        m = re.search(rf"^{name}:\w+=(.*)$", f.read(), re.M)
    return m.group(1) if m else ""


def skip_without_address_space_limit(test):
    """Skips `test` where the tool cannot run under prlimit --as."""
    if shutil.which("prlimit") is None:
        test.skipTest("prlimit is not installed")
    # Sanitizers reserve terabytes of shadow memory up front.
    if cache_value("QD_SANITIZE"):
        test.skipTest("a sanitizer build cannot run under an address-space limit")


class TemplateMemory(harness.QuaydeckTest):
    def setUp(self):
        super().setUp()
        skip_without_address_space_limit(self)

    def run_limited(self, state):
        self.write("quaydeck.yaml", state)
        argv = ["prlimit", f"--as={AS_LIMIT}", harness.QUAYDECK,
                "--helm-binary", harness.HELM_STAND_IN, "sync"]
        p = subprocess.run(argv, cwd=self.work, env=self.env(), capture_output=True, text=True,
                           timeout=120)
        return p.returncode, p.stdout, p.stderr

    def test_unbounded_growth_fails_cleanly(self):
        for name, body in DOUBLING.items():
            with self.subTest(name):
                code, out, err = self.run_limited(body + "\nreleases: []\n")
                self.assertEqual(code, 1, err)
                self.assertRegex(err, r"passes the limit of \d+ (bytes|entries)|out of memory")
                self.assertNotIn("terminate", err)
                self.assertEqual(self.helm_calls(), [])

    def test_regular_expression_with_many_groups_matches_in_bounded_memory(self):
        # A key the state schema lacks, unless both match: the load fails on it.
        state = ('{{ if not (regexMatch (repeat 100000 "(a*)*") "aaa") }}nomatch: 1\n{{ end }}'
                 '{{ if ne (regexFind (repeat 100000 "(a*)*") "aaab") "aaa" }}nofind: 1\n{{ end }}'
                 'releases: []\n')
        code, out, err = self.run_limited(state)
        self.assertEqual(code, 2, err)
        self.assertIn("no releases found", err)


if __name__ == "__main__":
    harness.main()
