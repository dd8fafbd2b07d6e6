"""The images that ship hold no absolute path of the machine they were built on: each is
stripped as the package strips it, then searched for the source and build folders, in UTF-8 and
in UTF-16 (the text of Windows' own calls).
Usage: build_paths_test.py <strip program> <source folder> <build folder> <image>..."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

STRIP, SOURCE, BUILD, *IMAGES = sys.argv[1:]
sys.argv[1:] = []


class BuildPathsTest(unittest.TestCase):
    def test_no_stripped_image_names_a_build_folder(self):
        folders = {os.path.realpath(SOURCE), os.path.realpath(BUILD), SOURCE, BUILD}
        for image in IMAGES:
            with self.subTest(os.path.basename(image)), tempfile.TemporaryDirectory() as temp:
                stripped = os.path.join(temp, os.path.basename(image))
                shutil.copy(image, stripped)
                subprocess.run([STRIP, stripped], check=True)
                with open(stripped, "rb") as file:
                    data = file.read()
                for folder in folders:
                    for encoding in ("utf-8", "utf-16-le"):
                        self.assertFalse(folder.encode(encoding) in data,
                                         f"{folder} ({encoding}) in the stripped image")


if __name__ == "__main__":
    unittest.main()
