"""A release left pending by an operation that never finished, with the Helm
stand-in: the next sync fails with the release's state and the way out, the
way out works."""

import os

import release_helpers
from release_helpers import ReleaseTest

V3 = {"HELM_STAND_IN_VERSION": "v3.17.3"}
STATE = "releases:\n- name: web\n  chart: ./charts/web\n- name: db\n  chart: ./charts/web\n"


class PendingStandIn(ReleaseTest):
    def qd(self, *args):
        return self.run_qd("--helm-version", "3", *args, helm="stand-in", env=V3)

    def leave(self, name, state):
        with open(os.path.join(self.helm_home, "releases", name, "status"), "w") as f:
            f.write(state + "\n")

    def test_the_error_names_the_state_and_the_way_out_which_works(self):
        self.chart("charts/web")
        self.write("quaydeck.yaml", STATE)
        cases = [  # the state left, the way out
            ("pending-upgrade", ["rollback", "--selector", "name=web"]),
            ("pending-rollback", ["rollback", "--selector", "name=web"]),
            ("pending-install", ["delete", "--purge", "--selector", "name=web"]),
        ]
        for state, way_out in cases:
            with self.subTest(state=state):
                for _ in range(2):  # a revision to roll back to
                    code, out, err = self.qd("sync")
                    self.assertEqual(code, 0, out + err)
                self.leave("web", state)
                code, out, err = self.qd("sync")
                self.assertEqual(code, 1, out + err)
                want = (f'release "web" is {state}: an earlier operation on it did not finish, and '
                        f'Helm refuses another until it is resolved; run `quaydeck {" ".join(way_out)}`, '
                        "then sync again")
                self.assertIn(want, out)
                self.assertNotIn("err: release \"web\" in \"quaydeck.yaml\" failed: exit status 1", out)
                self.assertIsNotNone(self.installed("db"), "the other release is synced")
                code, out, err = self.qd(*way_out)
                self.assertEqual((code, err), (0, ""), out)
                code, out, err = self.qd("sync")
                self.assertEqual((code, err), (0, ""), out)


if __name__ == "__main__":
    release_helpers.main()
