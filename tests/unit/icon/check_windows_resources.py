#!/usr/bin/python3
"""Checks the compiled Windows resources (a .res file as the resource compiler writes it, or
the resource section of a linked program image): the icon group, the version block and the
manifest of the program image; for an image also that it is a 64-bit GUI program.

Usage: check_windows_resources.py RES_OR_EXE_FILE ICO_FILE MANIFEST_FILE
"""

import struct
import sys
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import icon_formats  # noqa: E402

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ENGLISH_US = 1033
FILES = {}


def align4(offset):
    return (offset + 3) & ~3


def read_name(data, at):
    """An ordinal (0xFFFF then a number) or a NUL-terminated UTF-16 name; returns (name, end)."""
    (first,) = struct.unpack_from("<H", data, at)
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, at + 2)[0], at + 4
    end = at
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[at:end].decode("utf-16-le"), end + 2


def read_res(data):
    """The resources of a .res file as {(type, name): [(language, bytes)]}."""
    resources = {}
    at = 0
    while at < len(data):
        data_size, header_size = struct.unpack_from("<II", data, at)
        kind, after = read_name(data, at + 8)
        name, after = read_name(data, after)
        after = align4(after)
        _, _, language, _, _ = struct.unpack_from("<IHHII", data, after)
        body = data[at + header_size : at + header_size + data_size]
        # The file opens with an empty entry that marks it as a 32-bit resource file.
        if (kind, name, data_size) != (0, 0, 0):
            resources.setdefault((kind, name), []).append((language, body))
        at = align4(at + header_size + data_size)
    return resources


def read_pe(data):
    """The subsystem and the resources of a PE32+ image, the resources as read_res gives them."""
    if data[:2] != b"MZ":
        raise AssertionError("not a program image")
    (pe_at,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe_at : pe_at + 4] != b"PE\0\0":
        raise AssertionError("no PE signature")
    machine, section_count, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe_at + 4)
    optional_at = pe_at + 24
    (magic,) = struct.unpack_from("<H", data, optional_at)
    if (machine, magic) != (0x8664, 0x20B):
        raise AssertionError(f"not a 64-bit image (machine {machine:#x}, magic {magic:#x})")
    (subsystem,) = struct.unpack_from("<H", data, optional_at + 68)
    # The resource table is the third data directory.
    resource_rva, _ = struct.unpack_from("<II", data, optional_at + 112 + 2 * 8)
    sections = []
    for index in range(section_count):
        at = optional_at + optional_size + 40 * index
        virtual_size, virtual_address, raw_size, raw_at = struct.unpack_from("<IIII", data, at + 8)
        sections.append((virtual_address, max(virtual_size, raw_size), raw_at))

    def offset(rva):
        for start, size, raw_at in sections:
            if start <= rva < start + size:
                return raw_at + rva - start
        raise AssertionError(f"address {rva:#x} is in no section")

    base = offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for index in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * index)
            if name & 0x80000000:
                (length,) = struct.unpack_from("<H", data, base + (name & 0x7FFFFFFF))
                at = base + (name & 0x7FFFFFFF) + 2
                name = data[at : at + 2 * length].decode("utf-16-le")
            yield name, target

    resources = {}
    for kind, kinds in entries(0):
        for name, names in entries(kinds & 0x7FFFFFFF):
            for language, leaf in entries(names & 0x7FFFFFFF):
                data_rva, size, _, _ = struct.unpack_from("<IIII", data, base + leaf)
                body = data[offset(data_rva) : offset(data_rva) + size]
                resources.setdefault((kind, name), []).append((language, body))
    return subsystem, resources


def read_resources(data):
    """(subsystem or None, resources) of a .res file or a program image."""
    if data[:2] == b"MZ":
        return read_pe(data)
    return None, read_res(data)


def read_version_node(data, at=0):
    """One node of a version block: (key, value, children)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while struct.unpack_from("<H", data, key_end)[0] != 0:
        key_end += 2
    key = data[at + 6 : key_end].decode("utf-16-le")
    value_at = align4(key_end + 2)
    if kind == 1:
        value = data[value_at : value_at + 2 * value_length].decode("utf-16-le").rstrip("\0")
        value_end = value_at + 2 * value_length
    else:
        value = data[value_at : value_at + value_length]
        value_end = value_at + value_length
    children = []
    child = align4(value_end)
    while child < end:
        node, child_end = read_version_node(data, child)
        children.append(node)
        child = align4(child_end)
    return (key, value, children), end


def only(resources, kind, name):
    entries = resources.get((kind, name), [])
    if len(entries) != 1:
        raise AssertionError(f"expected one resource {kind}/{name}, found {len(entries)}")
    language, body = entries[0]
    if language != ENGLISH_US:
        raise AssertionError(f"resource {kind}/{name} has language {language}, expected 1033")
    return body


class WindowsResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.subsystem, cls.resources = read_resources(FILES["res"].read_bytes())
        cls.icon = icon_formats.read_ico(FILES["ico"].read_bytes())

    def test_an_image_is_a_gui_program(self):
        if self.subsystem is None:
            self.skipTest("a .res file has no subsystem")
        # IMAGE_SUBSYSTEM_WINDOWS_GUI: no console is opened for the program.
        self.assertEqual(self.subsystem, 2)

    def test_the_one_icon_group_is_32512_with_the_icon_files_four_images(self):
        groups = [name for kind, name in self.resources if kind == RT_GROUP_ICON]
        self.assertEqual(groups, [32512])
        group = only(self.resources, RT_GROUP_ICON, 32512)
        self.assertEqual(struct.unpack_from("<HHH", group, 0), (0, 1, 4))
        listed = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(4)]
        self.assertEqual([(e[0], e[1], e[7]) for e in listed],
                         [(16, 16, 1), (32, 32, 2), (128, 128, 3), (0, 0, 4)])
        for (_, _, _, _, _, _, size, image_id), source in zip(listed, self.icon):
            image = only(self.resources, RT_ICON, image_id)
            self.assertEqual(size, len(image))
            self.assertEqual(image, source["data"], f"icon image {image_id}")
        icon_images = sorted(name for kind, name in self.resources if kind == RT_ICON)
        self.assertEqual(icon_images, [1, 2, 3, 4])

    def test_version_block(self):
        (key, fixed, children), _ = read_version_node(only(self.resources, RT_VERSION, 1))
        self.assertEqual(key, "VS_VERSION_INFO")
        (signature, _, file_ms, file_ls, product_ms, product_ls, _, flags, os, file_type,
         subtype, date_ms, date_ls) = struct.unpack("<13I", fixed)
        self.assertEqual(signature, 0xFEEF04BD)
        self.assertEqual((file_ms, file_ls, product_ms, product_ls), (0x00000001, 0, 0x00000001, 0))
        # No flags, 32-bit Windows on NT, an application, no subtype.
        self.assertEqual((flags, os, file_type, subtype), (0, 0x00040004, 1, 0))
        self.assertEqual((date_ms, date_ls), (0, 0))

        blocks = {child[0]: child for child in children}
        self.assertEqual(sorted(blocks), ["StringFileInfo", "VarFileInfo"])
        tables = blocks["StringFileInfo"][2]
        self.assertEqual([table[0] for table in tables], ["000004b0"])
        strings = {name: value for name, value, _ in tables[0][2]}
        self.assertEqual(strings, {
            "CompanyName": "vornhale",
            "FileDescription": "pelmarin",
            "FileVersion": "0.1.0",
            "ProductName": "pelmarin",
            "ProductVersion": "0.1.0",
        })
        translations = blocks["VarFileInfo"][2]
        self.assertEqual([(t[0], t[1]) for t in translations],
                         [("Translation", struct.pack("<HH", 0x0000, 0x04B0))])

    def test_manifest_1_asks_only_for_common_controls_6(self):
        manifest = only(self.resources, RT_MANIFEST, 1)
        self.assertEqual(manifest, FILES["manifest"].read_bytes())
        ns = "{urn:schemas-microsoft-com:asm.v1}"
        root = ElementTree.fromstring(manifest)
        self.assertEqual(root.tag, ns + "assembly")
        self.assertEqual([child.tag for child in root], [ns + "dependency"])
        identities = list(root.iter(ns + "assemblyIdentity"))
        self.assertEqual(len(identities), 1)
        self.assertEqual(identities[0].attrib, {
            "type": "win32",
            "name": "Microsoft.Windows.Common-Controls",
            "version": "6.0.0.0",
            "processorArchitecture": "*",
            "publicKeyToken": "6595b64144ccf1df",
            "language": "*",
        })


if __name__ == "__main__":
    FILES.update(res=Path(sys.argv[1]), ico=Path(sys.argv[2]), manifest=Path(sys.argv[3]))
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]])
