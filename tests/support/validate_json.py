#!/usr/bin/env python3
"""Checks JSON documents against a JSON Schema (draft 2020-12).

usage: validate_json.py SCHEMA FILE...

Exit status: 0 every document is valid; 1 one is not (its errors on standard output, each
with the path of the member); 2 bad usage, a file that cannot be read or is no JSON, or a
schema that is itself invalid; 3 the jsonschema module is missing.
"""
import json
import sys

try:
    import jsonschema
except ImportError:
    print("the Python module jsonschema is missing (Debian package python3-jsonschema)")
    sys.exit(3)


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        print(f"{path}: {e}")
        sys.exit(2)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2])
        return 2
    schema = load(argv[1])
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
    except jsonschema.exceptions.SchemaError as e:
        print(f"{argv[1]}: not a valid schema: {e.message}")
        return 2
    validator = jsonschema.Draft202012Validator(
        schema, format_checker=jsonschema.FormatChecker())
    invalid = False
    for path in argv[2:]:
        for error in sorted(validator.iter_errors(load(path)), key=lambda e: list(e.path)):
            where = "/".join(str(part) for part in error.path) or "(document)"
            print(f"{path}: {where}: {error.message}")
            invalid = True
    return 1 if invalid else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
