"""Secrets out of the process table with the real Helm 3 and 4: `repo add
--password-stdin` against a chart repository on 127.0.0.1 that wants basic
authentication, then `template` from it with an env override that reaches
Helm in a private values file (/dev/fd/N); no command line of any child
holds the password or the override, and Helm renders with both."""

import os
import subprocess
import tempfile
import threading
import unittest

import harness
import real_helm
from real_helm import PASSWORD, PROGRAMS, USER
from test_process_table import watch_command_lines

OVERRIDE = "vault-token-3Wq"


class ProcessTableRealHelm(real_helm.RepositoryTest):
    CHARTS = {
        "private": [("vault", "1.0.0", {"cm.yaml": real_helm.configmap(
            "{{ .Release.Name }}-vault", token="{{ .Values.token | quote }}",
            pin="{{ .Values.pin | quote }}")})],
    }

    def setUp(self):
        super().setUp()
        self.write("quaydeck.yaml", f"""\
            repositories:
            - name: private
              url: {self.repo.url}/private
              username: {USER}
              password: {PASSWORD}
            releases:
            - name: vault
              chart: private/vault
              version: 1.0.0
              env:
              - name: token
                value: QD_VAULT_TOKEN
              - name: pin
                value: QD_VAULT_PIN
            """)

    def test_password_from_stdin_and_values_in_a_private_file(self):
        for version in ("3", "4"):
            with self.subTest(version=version):
                env = self.env({**real_helm.helm_env(tempfile.mkdtemp(dir=self.root)),
                                "QD_VAULT_TOKEN": OVERRIDE, "QD_VAULT_PIN": "12345678"})
                # The repository answers only once repo add's command line is read,
                # so a slow watcher cannot miss it.
                add_read = threading.Event()
                self.repo.server.hold = lambda: add_read.wait(30)
                proc = subprocess.Popen([harness.QUAYDECK, "--helm-binary", PROGRAMS[version],
                                         "--helm-version", version, "template"],
                                        cwd=self.work, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
                outs = {}
                readers = [threading.Thread(target=lambda k=k: outs.setdefault(k, getattr(proc, k).read()))
                           for k in ("stdout", "stderr")]
                for r in readers:
                    r.start()
                seen = watch_command_lines(
                    proc, lambda pid, args: args[1:3] == ["repo", "add"] and add_read.set())
                self.repo.server.hold = None
                for r in readers:
                    r.join()
                proc.stdout.close()
                proc.stderr.close()
                out, err = outs["stdout"], outs["stderr"]
                self.assertEqual(proc.wait(), 0, out + err)
                # Helm got in: the repository refuses anyone without the credentials.
                self.assertIn('"private" has been added', err)
                self.assertIn('name: vault-vault', out)
                self.assertIn(f'token: "{OVERRIDE}"', out)
                # --set gave a number its digits; the values file keeps them
                self.assertIn('pin: "12345678"', out)
                self.assertTrue(any(a[1:3] == ["repo", "add"] for a in seen), seen)
                for args in seen:
                    for secret in (PASSWORD, OVERRIDE):
                        self.assertNotIn(secret, " ".join(args), args)
                add = next(a for a in seen if a[1:3] == ["repo", "add"])
                self.assertEqual(add[-3:], ["--username", USER, "--password-stdin"])


if __name__ == "__main__":
    real_helm.require_programs()
    harness.main()
