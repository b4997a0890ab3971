"""rollback with the real Helm 3 and 4 against a Kubernetes API: back to the
previous revision, or to the one --revision names, with that revision's
values in the objects and in what Helm keeps."""

import kube
from kube import VERSIONS, release


class Rollback(kube.KubeTest):
    def test_rollback_to_the_previous_or_a_given_revision(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                ns = self.cluster.ns(f"back-v{v}")
                self.write("quaydeck.yaml", "releases:\n" + release("web", ns, extra="  values: [web.yaml]\n"))
                for color in ("blue", "red"):
                    self.write("web.yaml", f"data: {{color: {color}}}\n")
                    self.assertEqual(self.qd(v, "sync")[0], 0)
                cases = [  # rollback's options, the revision made, the values it brings back
                    ([], "3", "blue"),
                    (["--revision", "2"], "4", "red"),
                ]
                for args, made, color in cases:
                    code, out, err = self.qd(v, "rollback", *args)
                    self.assertEqual((code, err), (0, ""), out)
                    self.assertEqual(self.releases(v, ns)["web"]["revision"], made)
                    self.assertEqual(self.config("web", ns)["color"], color)
                    self.assertEqual(self.values(v, "web", ns), {"data": {"color": color}})


if __name__ == "__main__":
    kube.main()
