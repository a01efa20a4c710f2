#!/usr/bin/env python3
"""Fails when an include under src/ runs up a layer.

The layers are the folders that ARDENTIS_SOURCE_DIRS in the top CMakeLists.txt lists, lowest
first. A source file belongs to the listed folder that is the longest prefix of its path, so
src/platform/d3d8/gl belongs to src/platform/d3d8. A file may include its own layer and any
layer listed before it. Inside a layer, a subfolder includes nothing from a sibling subfolder
(the OpenGL device nothing of the software device); the layer's own top folder may include
its subfolders.

Every folder under src/ that holds source files must belong to a listed layer, and every
listed folder must exist: a new folder is one more line in the list.

    scripts/check_layers.py [ROOT]    ROOT is the source tree (default: this script's tree)

Exit status: 0 when every include runs down or sideways within its folder, 1 with one line
per fault ("file:line: what is wrong"), 2 when the tree has no readable layer list.
"""

import os
import re
import sys

SOURCE_SUFFIXES = {".h", ".hh", ".hpp", ".hxx", ".c", ".cc", ".cpp", ".cxx", ".inc", ".inl"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
LAYER_LIST = re.compile(r"\b(?i:set)\s*\(\s*ARDENTIS_SOURCE_DIRS\b([^)]*)\)")


class LayoutError(Exception):
    pass


def read_layers(root):
    """The folders of ARDENTIS_SOURCE_DIRS, relative to root, lowest first."""
    cmake_file = os.path.join(root, "CMakeLists.txt")
    try:
        with open(cmake_file, encoding="utf-8") as stream:
            text = "\n".join(line.split("#", 1)[0] for line in stream.read().splitlines())
    except OSError as error:
        raise LayoutError(f"{cmake_file}: {error.strerror}") from error
    found = LAYER_LIST.search(text)
    if found is None:
        raise LayoutError(f"{cmake_file}: no set(ARDENTIS_SOURCE_DIRS ...)")
    layers = [os.path.normpath(entry.strip('"')) for entry in found.group(1).split()]
    if not layers:
        raise LayoutError(f"{cmake_file}: ARDENTIS_SOURCE_DIRS is empty")
    return layers


def layer_of(path, layers):
    """The index of the listed folder that holds path (relative to the root), or None."""
    best = None
    for index, layer in enumerate(layers):
        if path == layer or path.startswith(layer + os.sep):
            if best is None or len(layer) > len(layers[best]):
                best = index
    return best


def subfolder_of(path, layer):
    """The first folder below the layer's own that holds path, or None for the top folder."""
    parts = os.path.relpath(path, layer).split(os.sep)
    return parts[0] if len(parts) > 1 else None


def resolve_include(root, including_file, kind, name):
    """The included file, relative to root, or None when it is not the project's.

    As the compiler does: a quoted name is looked for beside the including file first, then
    in src/ (the one include folder); a bracketed name only in src/. A name that exists in
    neither place still counts when its first folder is one of src/'s (a misspelt header
    fails the build anyway, but its layer is plain).
    """
    candidates = []
    if kind == '"':
        candidates.append(os.path.join(os.path.dirname(including_file), name))
    candidates.append(os.path.join("src", name))
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    first = os.path.normpath(name).split(os.sep)[0]
    if first not in (os.curdir, os.pardir) and os.path.isdir(os.path.join(root, "src", first)):
        if os.sep in os.path.normpath(name):
            return os.path.normpath(os.path.join("src", name))
    return None


def source_files(root):
    for folder, subfolders, files in os.walk(os.path.join(root, "src")):
        subfolders.sort()
        for name in sorted(files):
            if os.path.splitext(name)[1] in SOURCE_SUFFIXES:
                yield os.path.relpath(os.path.join(folder, name), root)


def check(root):
    """The faults of the tree and the number of includes checked."""
    layers = read_layers(root)
    faults = []
    for index, layer in enumerate(layers):
        if not os.path.isdir(os.path.join(root, layer)):
            faults.append(f"CMakeLists.txt: ARDENTIS_SOURCE_DIRS lists {layer}, which does not exist")
        if layer in layers[:index]:
            faults.append(f"CMakeLists.txt: ARDENTIS_SOURCE_DIRS lists {layer} twice")

    unlisted = {}
    checked = 0
    for path in source_files(root):
        own = layer_of(path, layers)
        if own is None:
            unlisted.setdefault(os.path.dirname(path), path)
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as stream:
            lines = stream.read().splitlines()
        for number, line in enumerate(lines, start=1):
            match = INCLUDE.match(line)
            if match is None:
                continue
            target = resolve_include(root, path, match.group(1), match.group(2))
            if target is None or not target.startswith("src" + os.sep):
                continue
            checked += 1
            where = f"{path}:{number}: {match.group(1)}{match.group(2)}"
            where += '"' if match.group(1) == '"' else ">"
            theirs = layer_of(target, layers)
            if theirs is None:
                faults.append(f"{where}: {os.path.dirname(target)} is in no layer")
            elif theirs > own:
                faults.append(
                    f"{where} runs up a layer: {layers[own]} lies below {layers[theirs]}")
            elif theirs == own:
                mine = subfolder_of(path, layers[own])
                sibling = subfolder_of(target, layers[own])
                if mine is not None and sibling is not None and mine != sibling:
                    faults.append(
                        f"{where} reaches into a sibling: {os.path.join(layers[own], mine)} "
                        f"includes nothing of {os.path.join(layers[own], sibling)}")
    for folder, path in sorted(unlisted.items()):
        faults.append(f"{path}: {folder} is in no folder of ARDENTIS_SOURCE_DIRS")
    return faults, checked, len(layers)


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        faults, checked, layer_count = check(root)
    except LayoutError as error:
        print(f"check_layers: {error}", file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    if faults:
        noun = "fault" if len(faults) == 1 else "faults"
        print(f"check_layers: {len(faults)} {noun} in the layers of {root}")
        return 1
    print(f"check_layers: {checked} includes in {layer_count} layers, none runs up a layer")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
