#!/usr/bin/env python3
"""scripts/check_layers.py over small trees: what it must let through and what it must name.

    check_layers_test.py SOURCE_DIR
"""

import contextlib
import io
import os
import runpy
import sys
import tempfile
import unittest

CHECK_LAYERS = None  # the script under test, loaded from the tree named on the command line

# The layers of every tree below, lowest first, as the top CMakeLists.txt writes them.
TOP_CMAKE = """\
project(Fixture)
# Layers, lowest first.
set(ARDENTIS_SOURCE_DIRS
    src/common   # nothing below it
    src/platform/win
    src/platform/d3d8 src/platform/d3dx
    src/scene
    src/app)
foreach(dir IN LISTS ARDENTIS_SOURCE_DIRS)
  add_subdirectory(${dir})
endforeach()
"""

# A tree whose includes all run down or stay in their folder.
SOUND_TREE = {
    "src/common/Assertion.h": "#pragma once\n",
    "src/platform/win/Window.h": '#include "common/Assertion.h"\n',
    "src/platform/d3d8/d3d8.h": '#include "platform/win/Window.h"\n',
    "src/platform/d3d8/Adapter.cpp": '#include "platform/d3d8/software/Device.h"\n',
    "src/platform/d3d8/software/Device.h": '#include "platform/d3d8/d3d8.h"\n',
    "src/platform/d3d8/gl/GlDevice.cpp": '#include "platform/d3d8/d3d8.h"\n#include "GlState.h"\n',
    "src/platform/d3d8/gl/GlState.h": "#include <vector>\n",
    "src/platform/d3dx/d3dx8.h": '#include "platform/d3d8/d3d8.h"\n',
    "src/scene/Scene.cpp": (
        '#include "scene/Scene.h"\n'
        '#include "Logo.inc"\n'  # generated beside the build, not in the tree
        '#include "nlohmann/json.hpp"\n'  # a library's header, not the project's
        "#include <QtWidgets/QWidget>\n"
        '  #  include "platform/d3dx/d3dx8.h"\n'),
    "src/scene/Scene.h": '#include "../platform/win/Window.h"\n',
    "src/app/main.cpp": '#include "scene/Scene.h"\n#include <platform/win/Window.h>\n',
}


def run_checker(files, top_cmake=TOP_CMAKE):
    with tempfile.TemporaryDirectory() as root:
        if top_cmake is not None:
            with open(os.path.join(root, "CMakeLists.txt"), "w", encoding="utf-8") as stream:
                stream.write(top_cmake)
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as stream:
                stream.write(text)
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            status = CHECK_LAYERS["main"](["check_layers.py", root])
        return status, out.getvalue(), err.getvalue()


class CheckLayersTest(unittest.TestCase):
    def test_sound_tree_passes(self):
        status, out, err = run_checker(SOUND_TREE)
        self.assertEqual((status, err), (0, ""), out)
        # Every include of the project's own is counted; the library and generated ones not.
        self.assertIn("12 includes in 6 layers", out)

    def test_each_fault_is_named_by_file_and_line(self):
        # (what is planted, the files added or replaced, the fault lines expected)
        cases = [
            ("an include of a higher folder",
             {"src/platform/win/Window.h": '#include "common/Assertion.h"\n'
                                           '#include "scene/Scene.h"\n'},
             ['src/platform/win/Window.h:2: "scene/Scene.h" runs up a layer: '
              "src/platform/win lies below src/scene"]),
            ("a bracketed include of a higher folder",
             {"src/common/Assertion.h": "#pragma once\n#include <app/Main.h>\n"},
             ["src/common/Assertion.h:2: <app/Main.h> runs up a layer: "
              "src/common lies below src/app"]),
            ("a relative include of a higher folder",
             {"src/scene/Scene.h": '#include "../app/Main.h"\n', "src/app/Main.h": ""},
             ['src/scene/Scene.h:1: "../app/Main.h" runs up a layer: '
              "src/scene lies below src/app"]),
            ("a layer's subfolder reaching into a higher layer's",
             {"src/platform/d3d8/software/Device.h": '#include "platform/d3dx/d3dx8.h"\n'},
             ['src/platform/d3d8/software/Device.h:1: "platform/d3dx/d3dx8.h" runs up a layer: '
              "src/platform/d3d8 lies below src/platform/d3dx"]),
            ("a header that does not exist yet, in a higher folder",
             {"src/scene/Scene.h": '#include "app/NotYetWritten.h"\n'},
             ['src/scene/Scene.h:1: "app/NotYetWritten.h" runs up a layer: '
              "src/scene lies below src/app"]),
            ("one subfolder of a layer including its sibling",
             {"src/platform/d3d8/gl/GlDevice.cpp": '#include "platform/d3d8/software/Device.h"\n'},
             ['src/platform/d3d8/gl/GlDevice.cpp:1: "platform/d3d8/software/Device.h" reaches '
              "into a sibling: src/platform/d3d8/gl includes nothing of "
              "src/platform/d3d8/software"]),
            ("a folder the list leaves out",
             {"src/meshes/ObjReader.h": '#include "common/Assertion.h"\n'},
             ["src/meshes/ObjReader.h: src/meshes is in no folder of ARDENTIS_SOURCE_DIRS"]),
            ("an include of a folder the list leaves out",
             {"src/scene/Scene.h": '#include "platform/Loose.h"\n', "src/platform/Loose.h": ""},
             ['src/scene/Scene.h:1: "platform/Loose.h": src/platform is in no layer',
              "src/platform/Loose.h: src/platform is in no folder of ARDENTIS_SOURCE_DIRS"]),
        ]
        for what, changes, expected in cases:
            with self.subTest(what):
                files = dict(SOUND_TREE)
                files.update(changes)
                status, out, _ = run_checker(files)
                self.assertEqual(status, 1, out)
                self.assertEqual(out.splitlines()[:-1], expected)
                self.assertTrue(out.splitlines()[-1].startswith(
                    f"check_layers: {len(expected)} fault"), out)

    def test_list_that_does_not_match_the_tree(self):
        cases = [
            ("a listed folder that does not exist",
             TOP_CMAKE.replace("src/scene\n", "src/scene\n    src/meshes\n"),
             ["CMakeLists.txt: ARDENTIS_SOURCE_DIRS lists src/meshes, which does not exist"]),
            ("a folder listed twice",
             TOP_CMAKE.replace("src/scene\n", "src/scene src/common\n"),
             ["CMakeLists.txt: ARDENTIS_SOURCE_DIRS lists src/common twice"]),
        ]
        for what, top_cmake, expected in cases:
            with self.subTest(what):
                status, out, _ = run_checker(SOUND_TREE, top_cmake)
                self.assertEqual(status, 1, out)
                self.assertEqual(out.splitlines()[:-1], expected)

    def test_adding_a_folder_is_one_line_in_the_list(self):
        files = dict(SOUND_TREE)
        files["src/meshes/ObjReader.h"] = '#include "platform/win/Window.h"\n'
        files["src/scene/Mesh.cpp"] = '#include "meshes/ObjReader.h"\n'
        top = TOP_CMAKE.replace("src/platform/win\n", "src/platform/win\n    src/meshes\n")
        status, out, _ = run_checker(files, top)
        self.assertEqual(status, 0, out)

    def test_tree_without_a_layer_list(self):
        cases = [
            ("no top CMakeLists.txt", None),
            ("no list in it", "project(Fixture)\n"),
            ("an empty list", "set(ARDENTIS_SOURCE_DIRS)\n"),
        ]
        for what, top_cmake in cases:
            with self.subTest(what):
                status, out, err = run_checker(SOUND_TREE, top_cmake)
                self.assertEqual((status, out), (2, ""))
                self.assertIn("CMakeLists.txt", err)


if __name__ == "__main__":
    CHECK_LAYERS = runpy.run_path(os.path.join(sys.argv.pop(1), "scripts", "check_layers.py"))
    unittest.main()
