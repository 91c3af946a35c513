"""The component library's binding packages (bindings/ui_*.json) give the table rows the UI toolkit relies on."""

from __future__ import annotations

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from cpp_table import result_kind  # noqa: E402
from members import Names, functions_of  # noqa: E402
from model import read_all  # noqa: E402

DESCRIPTIONS = Path(__file__).resolve().parents[2] / "bindings"

# owner, member, kind, entry number, result kind, ownership; one row per entry, in member order.
ROWS = {
    "ui.theme.internal": """
        dev.vesklanguage.theme.ColorMath alpha static_method 387 double OWNED
        dev.vesklanguage.theme.ColorMath contrast static_method 386 double OWNED
        dev.vesklanguage.theme.ColorMath format static_method 389 text OWNED
        dev.vesklanguage.theme.ColorMath mix static_method 385 int OWNED
        dev.vesklanguage.theme.ColorMath opacity static_method 384 int OWNED
        dev.vesklanguage.theme.ColorMath parse static_method 390 int OWNED
        dev.vesklanguage.theme.ColorMath tone static_method 388 int OWNED
    """,
    "ui.desktop.internal": """
        dev.vesklanguage.ui.desktop.LayoutPane <init> constructor 333 OPAQUE OWNED
        dev.vesklanguage.ui.desktop.LayoutPane breakpoint instance_method 322 void OWNED
        dev.vesklanguage.ui.desktop.LayoutPane clearBreakpoints instance_method 336 void OWNED
        dev.vesklanguage.ui.desktop.LayoutPane configureFlex instance_method 326 void OWNED
        dev.vesklanguage.ui.desktop.LayoutPane configureGrid instance_method 289 void OWNED
        dev.vesklanguage.ui.desktop.LayoutPane configureHeight instance_method 324 void OWNED
        dev.vesklanguage.ui.desktop.LayoutPane configureMasonry instance_method 347 void OWNED
        dev.vesklanguage.ui.desktop.LayoutPane configureStack instance_method 291 void OWNED
        dev.vesklanguage.ui.desktop.LayoutPane configureWidth instance_method 325 void OWNED
        dev.vesklanguage.ui.desktop.LayoutPane dockItem instance_method 313 void OWNED
        dev.vesklanguage.ui.desktop.LayoutPane flexItem instance_method 278 void OWNED
        dev.vesklanguage.ui.desktop.LayoutPane gridItem instance_method 334 void OWNED
    """,
}

# The host descriptors the adapters are keyed by, where they matter to a caller.
DESCRIPTORS = {
    ("dev.vesklanguage.ui.desktop.LayoutPane", "configureFlex"):
        "(ZDLdev/vesklanguage/ui/desktop/MainAlignment;Ldev/vesklanguage/ui/desktop/CrossAlignment;Z)V",
    ("dev.vesklanguage.ui.desktop.LayoutPane", "dockItem"): "(Ljavafx/scene/Node;Ldev/vesklanguage/ui/desktop/DockArea;)V",
    ("dev.vesklanguage.theme.ColorMath", "parse"): "(Ljava/lang/String;)I",
}


class UiTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.registry = read_all(sorted(DESCRIPTIONS.glob("*.json")))

    def functions(self, package: str):
        module = next(m for m in self.registry.modules if m.package == package)
        for bound in module.types:
            for function in functions_of(bound, Names(self.registry, bound.vesk_package, module)):
                yield module, bound, function

    def test_rows_match_the_table(self) -> None:
        for package, expected in ROWS.items():
            with self.subTest(package):
                rows = []
                for module, bound, function in self.functions(package):
                    signature = function.member.signature
                    rows.append(" ".join([function.owner, function.host_name, function.kind,
                                          str(function.member.number),
                                          result_kind(bound, function, self.registry, module),
                                          "BORROWED" if signature.borrowed else "OWNED"]))
                self.assertEqual(rows, [line.strip() for line in expected.strip().splitlines()])

    def test_descriptors(self) -> None:
        found = {(f.owner, f.host_name): f.descriptor for package in ROWS for _, _, f in self.functions(package)}
        for key, descriptor in DESCRIPTORS.items():
            with self.subTest(key):
                self.assertEqual(found[key], descriptor)

    def test_each_package_keys_its_own_digest(self) -> None:
        digests = {package: {f.call_id.split(":")[1] for _, _, f in self.functions(package)} for package in ROWS}
        self.assertTrue(all(len(d) == 1 for d in digests.values()))
        self.assertEqual(len(set().union(*digests.values())), len(ROWS))


if __name__ == "__main__":
    unittest.main()
