#!/usr/bin/env python3
"""Writes the binding modules and the binding call table from the host descriptions.

    bindgen.py --descriptions DIR --modules DIR            write the Vesk texts into the modules tree
    bindgen.py --descriptions DIR --modules DIR --check    fail, naming them, when texts are stale
    bindgen.py --descriptions DIR --cpp DIR                write the C++ call table (one source a module)

A description with a "package" writes that one package into a hand-written module.

The description format is in docs/bindings.md.
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from cpp_table import index_source, module_source  # noqa: E402
from host_types import DescriptionError  # noqa: E402
from model import read_all  # noqa: E402
from vesk_texts import missing_api_entries, module_texts  # noqa: E402


def _write_if_changed(path: Path, text: str) -> None:
    if path.exists() and path.read_text(encoding="utf-8") == text:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--descriptions", required=True, type=Path)
    parser.add_argument("--modules", type=Path)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--cpp", type=Path)
    options = parser.parse_args(argv)
    descriptions = sorted(options.descriptions.glob("*.json"))
    try:
        registry = read_all(descriptions)
        if options.modules is not None:
            texts: dict[str, str] = {}
            for module in registry.modules:
                texts.update(module_texts(module, registry))
            stale = [path for path, text in sorted(texts.items())
                     if not (options.modules / path).exists()
                     or (options.modules / path).read_text(encoding="utf-8") != text]
            # A binding module's folder, or a binding package's, holds generated texts only: any other text is
            # left from an older description.
            left = sorted(str(found.relative_to(options.modules)) for module in registry.modules
                          for found in (options.modules / module.folder).glob("**/*.vesk")
                          if str(found.relative_to(options.modules)) not in texts)
            # A binding package's module lists the package's types in its own, hand-written manifest.
            unlisted = [(module.name, entry) for module in registry.modules if module.package
                        for entry in missing_api_entries(module, (options.modules / module.name.replace(".", "/")
                                                                  / "module.vesk").read_text(encoding="utf-8"))]
            for name, entry in unlisted:
                print(f"the manifest of {name} lacks {entry}", file=sys.stderr)
            if options.check:
                for path in stale:
                    print(f"stale binding text: {options.modules / path}", file=sys.stderr)
                for path in left:
                    print(f"binding text no description gives: {options.modules / path}", file=sys.stderr)
                if stale or left or unlisted:
                    print("run tools/bindgen/bindgen.py --descriptions bindings --modules modules", file=sys.stderr)
                    return 1
            else:
                for path in stale:
                    _write_if_changed(options.modules / path, texts[path])
                for path in left:
                    (options.modules / path).unlink()
        if options.cpp is not None:
            # Written every time: the build runs this only when a description or the generator changed.
            options.cpp.mkdir(parents=True, exist_ok=True)
            for module, path in zip(registry.modules, descriptions):
                (options.cpp / f"{path.stem}.cpp").write_text(
                    module_source(module, registry, f"bindings/{path.name}"), encoding="utf-8")
            (options.cpp / "binding_table.cpp").write_text(index_source(registry.modules), encoding="utf-8")
    except DescriptionError as failure:
        print(f"bindgen: {failure}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
