#!/usr/bin/env python3
"""Writes the seed corpora of the mesh reader fuzz targets: a valid model of each kind and
every hostile or broken case the readers must refuse. Run from this folder; the files are
kept in the tree, so this is needed only to change them. Inputs the fuzzers found are
kept beside these as they were found (*_found.*)."""

import base64
import copy
import json
import os
import struct


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def model(vertices=4, indices=(0, 1, 2, 2, 1, 3), component=5123):
    size = {5121: 1, 5123: 2, 5125: 4}[component]
    fmt = {1: "B", 2: "H", 4: "I"}[size]
    positions = b"".join(struct.pack("<3f", v % 7, v // 7, 0) for v in range(vertices))
    index_bytes = b"".join(struct.pack("<" + fmt, i) for i in indices)
    binary = positions + index_bytes
    binary += b"\0" * (-len(binary) % 4)
    doc = {
        "asset": {"version": "2.0"},
        "meshes": [{"name": "Mesh", "primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "mode": 4}]}],
        "buffers": [{"byteLength": len(binary)}],
        "bufferViews": [
            {"buffer": 0, "byteOffset": 0, "byteLength": len(positions)},
            {"buffer": 0, "byteOffset": len(positions), "byteLength": max(len(index_bytes), 1)},
        ],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": vertices, "type": "VEC3"},
            {"bufferView": 1, "componentType": component, "count": len(indices), "type": "SCALAR"},
        ],
    }
    return doc, binary


def gltf(doc, binary):
    doc = copy.deepcopy(doc)
    doc["buffers"][0]["uri"] = "data:application/octet-stream;base64," + base64.b64encode(binary).decode()
    return json.dumps(doc)


def glb(doc, binary, total=None, json_length=None):
    text = json.dumps(doc).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    body = struct.pack("<I", json_length if json_length is not None else len(text)) + b"JSON" + text
    body += struct.pack("<I", len(binary)) + b"BIN\0" + binary
    return b"glTF" + struct.pack("<II", 2, total if total is not None else 12 + len(body)) + body


def changed(change, **kw):
    doc, binary = model(**kw)
    change(doc)
    return doc, binary


def set_at(path, value):
    def change(doc):
        node = doc
        for key in path[:-1]:
            node = node[key]
        node[path[-1]] = value
    return change


cases = {
    "valid": model(),
    "valid_bytes": model(component=5121),
    "valid_ints": model(component=5125),
    "index_is_vertex_count": model(indices=(0, 1, 2, 2, 1, 4)),
    "index_65535": model(indices=(0, 65535, 2)),
    "index_ffffffff": model(indices=(0, 0xFFFFFFFF, 2), component=5125),
    "five_indices": model(indices=(0, 1, 2, 2, 1)),
    "signed_short": changed(set_at(["accessors", 1, "componentType"], 5122)),
    "signed_byte": changed(set_at(["accessors", 1, "componentType"], 5120)),
    "float_indices": changed(set_at(["accessors", 1, "componentType"], 5126)),
    "stride_1": changed(set_at(["bufferViews", 0, "byteStride"], 1)),
    "negative_offset": changed(set_at(["accessors", 1, "byteOffset"], -2)),
    "view_past_buffer": changed(set_at(["bufferViews", 1, "byteLength"], 100)),
    "strip": changed(set_at(["meshes", 0, "primitives", 0, "mode"], 5)),
    "fan": changed(set_at(["meshes", 0, "primitives", 0, "mode"], 6)),
    "lines": changed(set_at(["meshes", 0, "primitives", 0, "mode"], 1)),
    "required_extension": changed(set_at(["extensionsRequired"], ["KHR_draco_mesh_compression"])),
    "unindexed": changed(lambda d: (d["meshes"][0]["primitives"][0].pop("indices"),
                                    d["accessors"][0].update(count=3))),
    "sparse_out_of_range": changed(lambda d: (
        d["accessors"][1].pop("bufferView"),
        d["accessors"][1].update(sparse={"count": 1, "indices": {"bufferView": 1, "componentType": 5123},
                                          "values": {"bufferView": 1, "byteOffset": 2}})),
        indices=(3, 9, 0, 0, 0, 0)),
    "count_without_data": changed(lambda d: (d["accessors"][0].pop("bufferView"),
                                             d["accessors"][0].update(count=4000000000))),
}
for name, (doc, binary) in cases.items():
    write("gltf_corpus", name + ".gltf", gltf(doc, binary))
    write("glb_corpus", name + ".glb", glb(doc, binary))

doc, binary = model()
outside = copy.deepcopy(doc)
outside["buffers"][0]["uri"] = "../../../../etc/passwd"
write("gltf_corpus", "uri_outside.gltf", json.dumps(outside))
outside["buffers"][0]["uri"] = "/etc/passwd"
write("gltf_corpus", "uri_absolute.gltf", json.dumps(outside))
write("gltf_corpus", "nested.gltf", "[" * 200000 + "]" * 200000)
write("gltf_corpus", "not_json.gltf", "solid cube\n")
write("gltf_corpus", "number_overflow.gltf", '{"asset":' + "3" * 400 + "}")
write("glb_corpus", "total_length_ffffffff.glb", glb(doc, binary, total=0xFFFFFFFF))
write("glb_corpus", "json_length_lies.glb", glb(doc, binary, json_length=0x10000000))
write("glb_corpus", "cut.glb", b"glTF\2\0\0\0")

triangle = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
obj = {
    "valid": triangle + "vt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\nf 1//1 3//1 4//1\n",
    "comment": triangle + "f 1 2 3 # comment\n",
    "relative": triangle + "f -4 -3 -2\n",
    "polygon": triangle + "f 1 2 3 4\n",
    "groups": "o A\n" + triangle + "f 1 2 3\ng B\nusemtl x\nf 1 3 4\nusemtl y\nf 2 3 4\nl 1 2\np 1\n",
    "leading_zeros": triangle + "f 01 02 03\n",
    "one_leading_zero": triangle + "f 1 2 03\n",
    "plus": triangle + "f 1 2 +3\n",
    "many_zeros": triangle + "f 1 2 " + "0" * 200000 + "3\n",
    "past": triangle + "f 1 2 9\n",
    "zero": triangle + "f 0 1 2\n",
    "two_corners": triangle + "f 1 2\n",
    "only_lines": triangle + "l 1 2\n",
    "bom_crlf": "\ufeff" + triangle.replace("\n", "\r\n") + "f 1 2 3\r\n",
}
for name, text in obj.items():
    write("obj_corpus", name + ".obj", text)

index = {
    "valid": "0 1 2\n2 1 3\n",
    "zeros": "000 0001 2\n",
    "word": "1 2 x\n",
    "negative": "1 2\n-3",
    "marker": "1 2 4294967295",
    "huge": "1 2 " + "9" * 30,
    "blanks": "\t1\v2\f3\r\n",
}
for name, text in index.items():
    write("index_list_corpus", name, text)
