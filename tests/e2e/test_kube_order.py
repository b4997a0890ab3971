"""sync with the real Helm 3 and 4 against a Kubernetes API, as its request
log shows it: needs order, --concurrency 1 running one release at a time; and
force, which upgrades again and again in Helm 4 too."""

import kube
from kube import VERSIONS, release


class Order(kube.KubeTest):
    def spans(self, since, namespaces):
        """{namespace: (first, last)} sequence numbers of the requests below it."""
        seen = {}
        for r in self.cluster.requests(since):
            for ns in namespaces:
                if f"/namespaces/{ns}/" in r["path"] or r["path"].endswith(f"/namespaces/{ns}"):
                    first, last = seen.get(ns, (r["seq"], r["seq"]))
                    seen[ns] = (min(first, r["seq"]), max(last, r["seq"]))
        self.assertEqual(sorted(seen), sorted(namespaces), "every release reached the API")
        return seen

    def test_needs_order_and_concurrency_in_the_request_log(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                first, second, other = (self.cluster.ns(f"{n}-v{v}") for n in ("first", "second", "other"))
                self.write("quaydeck.yaml", "releases:\n" + release("second", second, extra="  needs: [first]\n")
                           + release("other", other) + release("first", first))
                for args in (["sync", "--concurrency", "1"], ["sync"]):
                    since = self.cluster.request_seq()
                    code, out, err = self.qd(v, *args)
                    self.assertEqual((code, err), (0, ""), out)
                    s = self.spans(since, (first, second, other))
                    self.assertLess(s[first][1], s[second][0], "second needs first")
                    if "--concurrency" in args:
                        order = sorted(s.values())
                        for (_, end), (start, _) in zip(order, order[1:]):
                            self.assertLess(end, start, f"one release at a time: {s}")
                self.assertEqual(self.releases(v, second)["second"]["revision"], "2")

    def test_force_upgrades_again_and_again(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                ns = self.cluster.ns(f"force-v{v}")
                self.write("quaydeck.yaml", "helmDefaults: {force: true}\nreleases:\n" + release("web", ns))
                for revision in ("1", "2"):
                    code, out, err = self.qd(v, "sync")
                    self.assertEqual((code, err), (0, ""), out)
                    self.assertEqual(self.releases(v, ns)["web"]["revision"], revision)


if __name__ == "__main__":
    kube.main()
