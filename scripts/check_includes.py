#!/usr/bin/env python3
"""Checks that every #include "..." under src/ points down the layer order.

Layers, top to bottom (src/README.md explains them):
  app       main.cpp, app/, core/di/injection.cpp (the composition root)
  ui        ui/, features/fit/widgets/
  providers providers/
  data      data/, models/, features/fit/models/, features/fit/services/
  core      core/
A file may include files of its own layer and of the layers below. Within
the layers, these units may not include each other in a circle:
  models/ and features/fit/models/ below data/, data/ below features/fit/services/.
Prints every offending include as file:line and exits 1 when there is one.
"""
import os
import re
import sys

LAYERS = ["core", "data", "providers", "ui", "app"]

# (prefix, layer, unit); the first matching prefix wins.
UNITS = [
    ("main.cpp", "app", "app"),
    ("app/", "app", "app"),
    ("core/di/injection.cpp", "app", "app"),
    ("ui/", "ui", "ui"),
    ("features/fit/widgets/", "ui", "ui"),
    ("providers/", "providers", "providers"),
    ("models/", "data", "models"),
    ("features/fit/models/", "data", "fit-models"),
    ("features/fit/services/", "data", "fit-services"),
    ("data/", "data", "data"),
    ("core/", "core", "core"),
]

# Within a layer, a unit may not include a unit listed after it here.
UNIT_ORDER = ["core", "models", "fit-models", "data", "fit-services", "providers", "ui", "app"]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def classify(path):
    for prefix, layer, unit in UNITS:
        if path == prefix or path.startswith(prefix):
            return layer, unit
    return None, None


def main(src):
    problems = []
    for root, _dirs, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            layer, unit = classify(rel)
            if layer is None:
                problems.append(f"{rel}:1: not in any layer")
                continue
            with open(full, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if not os.path.exists(os.path.join(src, target)):
                        continue  # a generated or sibling file, not a layer
                    tlayer, tunit = classify(target)
                    if tlayer is None:
                        continue
                    if LAYERS.index(tlayer) > LAYERS.index(layer):
                        problems.append(f"{rel}:{number}: {layer} includes {tlayer}: \"{target}\"")
                    elif UNIT_ORDER.index(tunit) > UNIT_ORDER.index(unit):
                        problems.append(f"{rel}:{number}: {unit} includes {tunit}: \"{target}\"")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the layer order (see src/README.md)")
        return 1
    print("includes follow the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")))
