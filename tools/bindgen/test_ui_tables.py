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
    "ui.desktop.kit.internal": """
        javafx.scene.control.TextInputControl setText instance_method 90 void OWNED
        dev.vesklanguage.ui.component.App <init> constructor 93 RESOURCE OWNED
        dev.vesklanguage.ui.component.App close instance_method 202 void OWNED
        dev.vesklanguage.ui.component.Button <init> constructor 29 RESOURCE OWNED
        dev.vesklanguage.ui.component.Button close instance_method 204 void OWNED
        dev.vesklanguage.ui.component.Button fire instance_method 391 void OWNED
        dev.vesklanguage.ui.component.Button setLoading instance_method 5 void OWNED
        dev.vesklanguage.ui.component.Input <init> constructor 48 OPAQUE OWNED
        dev.vesklanguage.ui.component.Input password static_method 135 OPAQUE OWNED
        dev.vesklanguage.ui.component.Select$Searchable getSelect instance_method 60 OPAQUE BORROWED
        dev.vesklanguage.ui.component.TableCellSlot columnId instance_method 259 text OWNED
        dev.vesklanguage.ui.component.TableCellSlot row instance_method 201 variable OWNED
        dev.vesklanguage.ui.component.Table <init> constructor 27 RESOURCE OWNED
        dev.vesklanguage.ui.component.Table cellNodes instance_method 158 void OWNED
        dev.vesklanguage.ui.component.Table cellSlots instance_method 185 void OWNED
        dev.vesklanguage.ui.component.Table close instance_method 225 void OWNED
        dev.vesklanguage.ui.component.TableSortState <init> constructor 242 OPAQUE OWNED
        dev.vesklanguage.ui.component.TableSortState columnId instance_method 260 text OWNED
        dev.vesklanguage.ui.component.TableSortState descending instance_method 163 boolean OWNED
        dev.vesklanguage.ui.component.ValueLink close instance_method 233 void OWNED
        dev.vesklanguage.ui.component.ValueLink text static_method 131 RESOURCE OWNED
        dev.vesklanguage.ui.component.ValueLink unbind instance_method 234 void OWNED
        dev.vesklanguage.ui.component.ValueLink update instance_method 153 void OWNED
        dev.vesklanguage.ui.component.SelectionLink close instance_method 221 void OWNED
        dev.vesklanguage.ui.component.SelectionLink unbind instance_method 222 void OWNED
        dev.vesklanguage.ui.component.SelectionLink update instance_method 151 void OWNED
        dev.vesklanguage.ui.component.InputAdapter select static_method 97 OPAQUE OWNED
        dev.vesklanguage.ui.component.InputAdapter selectOptions static_method 249 void OWNED
        dev.vesklanguage.ui.component.InputAdapter selectValue static_method 103 RESOURCE OWNED
        dev.vesklanguage.ui.component.DisplayAdapter rows static_method 92 void OWNED
        dev.vesklanguage.ui.component.DisplayAdapter tableSelected static_method 265 RESOURCE OWNED
        dev.vesklanguage.ui.component.NavigationLayoutAdapter buttonAction static_method 20 void OWNED
        dev.vesklanguage.ui.component.KitEnvironment apply static_method 98 void OWNED
        dev.vesklanguage.ui.component.KitEnvironment clear static_method 274 void OWNED
        dev.vesklanguage.ui.component.Util closeNode static_method 275 void OWNED
        dev.vesklanguage.ui.component.Util emptyItems static_method 250 OPAQUE OWNED
        dev.vesklanguage.ui.component.Util style static_method 107 void OWNED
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
    ("dev.vesklanguage.ui.component.ValueLink", "update"): "(Ljava/lang/Object;Ljava/util/function/Consumer;)V",
    ("dev.vesklanguage.ui.component.TableCellSlot", "row"): "()Ljava/lang/Object;",
    ("dev.vesklanguage.ui.component.Input", "password"): "()Ljavafx/scene/control/PasswordField;",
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
