#!/usr/bin/python3
"""The OpenAPI document of the JSON API, held by a real validator: Redocly CLI (npm, pinned
in openapi/package-lock.json, installed by the fixture openapi_tools into the build folder)
lints what `schwellwacht-auswertung --openapi` prints — the document /api/v1/openapi.json
serves — with its strict rule set, and must refuse the same document once it is broken
(so a validator that accepts everything would fail here)."""

import json
import os
import subprocess
import tempfile
import unittest

BIN = os.environ.get("SCHWELLWACHT_BIN_DIR", "build/bin")
TOOLS = os.environ["SCHWELLWACHT_OPENAPI_TOOLS"]


def document():
    out = subprocess.run([os.path.join(BIN, "schwellwacht-auswertung"), "--openapi"], capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def lint(doc):
    with tempfile.TemporaryDirectory() as folder:
        name = os.path.join(folder, "openapi.json")
        with open(name, "w", encoding="utf-8") as f:
            json.dump(doc, f)
        result = subprocess.run([os.path.join(TOOLS, "node_modules", ".bin", "redocly"), "lint", "--extends=recommended-strict",
                                 "--format=stylish", name], capture_output=True, text=True, cwd=folder)
        return result.returncode, result.stdout + result.stderr


class OpenApiTest(unittest.TestCase):
    def test_the_document_is_valid_openapi_3_1(self):
        doc = document()
        self.assertEqual(doc["openapi"], "3.1.0")
        code, output = lint(doc)
        self.assertEqual(code, 0, output)
        self.assertIn("valid", output)

    def test_the_validator_refuses_a_broken_document(self):
        broken = document()
        operation = broken["paths"]["/api/v1/stationen"]["get"]
        del operation["responses"]
        operation["parameters"] = [{"name": "x", "in": "nirgends"}]
        code, output = lint(broken)
        self.assertNotEqual(code, 0, output)


if __name__ == "__main__":
    unittest.main(verbosity=2)
