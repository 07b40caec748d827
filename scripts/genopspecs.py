#!/usr/bin/env python3
"""Writes the molecule operations' declarations from their table.

Usage: genopspecs.py TABLE.toml OUT.inc

The table (src/operations/op_specs.toml) lists one [[operation]] per
declaration; its header says how fields are written. OUT.inc holds the
initialiser list of `MoleculeOpSpec` records that op_specs.cpp includes. The
file is rewritten only when its text changes, so that an unchanged table
rebuilds nothing.
"""

import sys
import tomllib
from pathlib import Path

ENUMS = {
    "output": ("OperationOutput", {"Single", "Multiple", "LazyMultiple"}),
    "domain": ("OperationDomain", {"Topology", "Coordinate"}),
    "kind": ("OperationKind", {"Weak", "Strong"}),
    "cip_state": ("CipState", {"Preserve", "Assign", "ClearComputed", "FragmentSourceTransition",
                               "ReactionSourceTransition", "ScaffoldSourceTransition",
                               "StereoisomerSourceTransition", "TautomerSourceTransition"}),
    "requires_mapping": ("MappingRequirement", {"None", "Identity", "Required", "Reconstruction"}),
    "parity": ("ParityPolicy", {"NotApplicable", "RequiredNow", "RequiredWhenSupported"}),
}
STATUS = {"Native": "kNative", "Experimental": "kExperimental"}
BLOCKS = ("kNoBlocks", "kAllBlocks", {"Topology": "kTopologyBlock", "Coordinates": "kCoordinatesBlock",
                                     "Properties": "kPropertiesBlock", "DerivedCache": "kDerivedCacheBlock"})
STATES = ("kNoDerivedStates", "kAllDerivedStates",
          {name: "k" + name for name in ["RingInfo", "RingFamilies", "ValenceCache", "Aromaticity",
                                         "EmbeddedCoordinatesState", "CanonicalTautomerState", "CoordinatesState",
                                         "StereoPerceptionState"]})
TEXTS = ("method", "impl_fn", "result_type")
SETS = {"read": BLOCKS, "write": BLOCKS, "auto_remap": BLOCKS, "recompute": STATES, "preserve": STATES,
        "invalidate": STATES, "operation_defined": STATES}
FIELDS = set(TEXTS) | set(ENUMS) | set(SETS) | {"status", "io_roundtrip"}


class TableError(Exception):
    pass


def set_expr(where, items, kind):
    none, every, members = kind
    if not isinstance(items, list) or not all(isinstance(i, str) for i in items):
        raise TableError(f"{where}: a set is a list of names")
    if not items:
        return none
    if items[0] == "all":
        removed = items[1:]
        if not all(i.startswith("-") for i in removed):
            raise TableError(f"{where}: after \"all\" only \"-Name\" items may follow")
        names = [i[1:] for i in removed]
        joiner, head = " - ", [every]
    else:
        names, joiner, head = items, " | ", []
    for name in names:
        if name not in members:
            raise TableError(f"{where}: unknown member {name!r}")
    if len(set(names)) != len(names):
        raise TableError(f"{where}: a member is named twice")
    return joiner.join(head + [members[n] for n in names])


def text(where, value):
    if not isinstance(value, str) or '"' in value or "\\" in value or "\n" in value:
        raise TableError(f"{where}: a text without quotes, backslashes or line feeds")
    return f'"{value}"'


def record(index, op):
    method = op.get("method", f"#{index}")
    where = f"operation {method}"
    missing = FIELDS - op.keys()
    unknown = op.keys() - FIELDS
    if missing or unknown:
        raise TableError(f"{where}: missing {sorted(missing)}, unknown {sorted(unknown)}")
    for field, (enum, members) in ENUMS.items():
        if op[field] not in members:
            raise TableError(f"{where}: {field} {op[field]!r} is not a {enum}")
    if op["status"] not in STATUS:
        raise TableError(f"{where}: status {op['status']!r} is not one of {sorted(STATUS)}")
    if not isinstance(op["io_roundtrip"], bool):
        raise TableError(f"{where}: io_roundtrip is true or false")
    s = {f: set_expr(f"{where}: {f}", op[f], kind) for f, kind in SETS.items()}
    e = {f: f"{enum}::{op[f]}" for f, (enum, _) in ENUMS.items()}
    t = {f: text(f"{where}: {f}", op[f]) for f in TEXTS}
    return "\n".join([
        "    {",
        f"        .method = {t['method']},",
        f"        .impl_fn = {t['impl_fn']},",
        f"        .output = {e['output']},",
        f"        .result_type = {t['result_type']},",
        f"        .domain = {e['domain']},",
        f"        .kind = {e['kind']},",
        f"        .access = {{.read = {s['read']}, .write = {s['write']}}},",
        f"        .may_mutate = {s['write']},",
        f"        .auto_remap = {s['auto_remap']},",
        f"        .derived_effects = {{.recompute = {s['recompute']},",
        f"                            .preserve = {s['preserve']},",
        f"                            .invalidate = {s['invalidate']},",
        f"                            .operation_defined = {s['operation_defined']}}},",
        f"        .cip_state = {e['cip_state']},",
        "        .semantic_preconditions = kNoSemanticPreconditions,",
        f"        .requires_mapping = {e['requires_mapping']},",
        f"        .status = {STATUS[op['status']]},",
        f"        .parity = {e['parity']},",
        f"        .io_roundtrip = {'true' if op['io_roundtrip'] else 'false'},",
        "    },",
    ])


def generate(table):
    ops = table.get("operation", [])
    if set(table) != {"operation"} or not ops:
        raise TableError("the table holds [[operation]] entries and nothing else")
    methods = [op.get("method") for op in ops]
    repeated = sorted({m for m in methods if methods.count(m) > 1})
    if repeated:
        raise TableError(f"methods declared twice: {repeated}")
    head = "// Generated by scripts/genopspecs.py from src/operations/op_specs.toml; do not edit.\n"
    return head + "\n".join(record(i, op) for i, op in enumerate(ops)) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    table_path, out = Path(sys.argv[1]), Path(sys.argv[2])
    try:
        with table_path.open("rb") as f:
            content = generate(tomllib.load(f))
    except (TableError, tomllib.TOMLDecodeError) as e:
        sys.exit(f"{table_path}: {e}")
    if not out.exists() or out.read_text() != content:
        out.parent.mkdir(parents=True, exist_ok=True)
        out.write_text(content)


if __name__ == "__main__":
    main()
