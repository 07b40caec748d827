import pickle
import struct

import pytest

import brevantis
from brevantis import Molecule, PickleError

EOF_ERROR = ("UnexpectedEof", "unexpected end of data while reading pickle")


def u32(v):
    return struct.pack("<I", v)


def text(s):
    return u32(len(s)) + s


def text_map(entries):
    return u32(len(entries)) + b"".join(text(k) + text(v) for k, v in entries)


def computed_names(version, names):
    return b"" if version < 3 else u32(len(names)) + b"".join(text(n) for n in names)


def legacy_atom(element, version=1, props=(), names=(), isotope=None, query=0):
    record = bytes([element, 0])
    record += b"\x00" if isotope is None else b"\x01" + u32(isotope)
    # chiral tag, permutation, unknown stereo, parity, inversion, radicals,
    # aromatic, hybridization, atom map, no-implicit, implicit, explicit Hs
    record += bytes(12) + u32(0) + bytes([query])
    return record + text_map(props) + computed_names(version, names) + b"\x00"


def legacy_bond(begin, end, order=1, version=1, props=(), names=()):
    record = u32(begin) + u32(end) + bytes([order, 0, 0, 0, 0, 0, 0, 0])
    return record + text_map(props) + computed_names(version, names)


def legacy(version=1, atoms=(), bonds=(), name=None, props=(), names=(), trust=1, stereo=b"", tail=b""):
    out = bytes([version]) + u32(len(atoms)) + b"".join(atoms) + u32(len(bonds)) + b"".join(bonds)
    out += b"\x00" + u32(0) + b"\x00"  # no 2D points, no conformers, no dimension
    if version >= 2:
        out += bytes([trust])
    out += u32(0) + (stereo or u32(0))
    out += b"\x00" if name is None else b"\x01" + text(name)
    return out + text_map(props) + computed_names(version, names) + u32(0) + u32(0) + tail


def ethanol(version=1, **kw):
    atoms = [legacy_atom(6, version), legacy_atom(6, version),
             legacy_atom(8, version, props=[(b"a", b"x")], names=[b"a"] if version == 3 else [])]
    return legacy(version, atoms, [legacy_bond(0, 1, version=version), legacy_bond(1, 2, version=version)], **kw)


def canonical_ethanol(version, oxygen_value=b"\x00" + text(b"x")):
    """The canonical state of ethanol(3): the oxygen's "a" typed and computed."""
    plain = u32(0) + bytes(8) + b"\x00\x00"
    out = struct.pack("<H", 0) + u32(3) + plain + plain
    out += u32(1) + text(b"a") + oxygen_value + b"\x01" + bytes(8) + b"\x00\x00"
    out += u32(2) + (u32(0) + bytes(8)) * 2
    out += u32(0) + u32(0) + u32(0) + u32(0) + u32(0)  # conformers, groups, stereo groups, SDF lists
    return out + (b"\x00" if version == 2 else b"")


# One carbon in the native state layout: the atom record with every option
# absent, no bonds, one empty adjacency row, then the empty remainder.
NATIVE_CARBON = (u32(1) + struct.pack("<QB", 0, 6) + bytes(14) + u32(0) + bytes(2) + bytes(8) + u32(0) + bytes(2)
                 + u32(0) + u32(1) + u32(0) + bytes(37))
# The bare form always carries a validity value: here 0.
BARE_CARBON = b"\x04" + NATIVE_CARBON[:-6] + b"\x01\x00\x00" + bytes(5)
BARE_EMPTY = b"\x04" + bytes(43) + b"\x01\x00\x00" + bytes(5)


def varint(n):
    out = bytearray()
    while True:
        group = n & 0x7F
        n >>= 7
        out.append(group | (0x80 if n else 0))
        if not n:
            return bytes(out)


def section(kind, data, version=1, flags=1, codec=0):
    return struct.pack("<HHBBI", kind, version, flags, codec, len(data)) + data


def container(minor, *sections, major=1):
    return b"BRVNTPKL" + struct.pack("<HHH", major, minor, len(sections)) + b"".join(sections)


def manifest_data(producer=b"brevantis 0.4", codec=1, version=varint(1)):
    return varint(len(producer)) + producer + bytes([codec]) + version


def envelope(version=3, encoding=0, payload=None):
    payload = legacy(version) if payload is None else payload
    return bytes([encoding, version]) + varint(len(payload)) + payload


MANIFEST = section(1, manifest_data(), codec=1, flags=0)
STATE = section(2, envelope(), codec=1)
# Derived state of a molecule without rings or valences: two absent ring
# slots, no valence tables, both flags clear.
DERIVED = section(3, bytes(5))
RAW4_STATE = section(2, envelope(version=4, payload=b"\x04" + NATIVE_CARBON), codec=1)


def canonical(version):
    return section(4, b"\x01", version=version)


def read(data):
    with pytest.raises(PickleError) as caught:
        Molecule.from_binary(data)
    return caught.value


ACCEPTED = [
    ("minor 0 leaves derived state optional", container(0, MANIFEST, STATE)),
    ("minor 0 takes derived state without the flag", container(0, MANIFEST, STATE, section(3, bytes(5), flags=0))),
    ("unknown optional section is skipped", container(1, MANIFEST, section(9, b"x", flags=0), STATE, DERIVED)),
    ("empty producer text", container(0, section(1, manifest_data(producer=b""), codec=1), STATE)),
]


@pytest.mark.parametrize("data", [c[1] for c in ACCEPTED], ids=[c[0] for c in ACCEPTED])
def test_sectioned_containers_that_pass_every_check_are_read(data):
    assert Molecule.from_binary(data).num_atoms() == 0


CONTAINERS = [
    ("version 1.4", container(4, MANIFEST, STATE, DERIVED), ("UnsupportedArchiveVersion",
                                                             "unsupported archive version: 1.4")),
    ("version 2.0", container(0, MANIFEST, STATE, major=2), ("UnsupportedArchiveVersion",
                                                             "unsupported archive version: 2.0")),
    ("second manifest", container(0, MANIFEST, MANIFEST, STATE), ("DuplicateSection", "duplicate archive section: 1")),
    ("unknown kind twice", container(0, section(9, b"", flags=0), section(9, b"", flags=0)),
     ("DuplicateSection", "duplicate archive section: 9")),
    ("unknown required kind", container(0, MANIFEST, section(9, b""), STATE),
     ("UnknownRequiredSection", "unknown required archive section: 9")),
    ("state without the required flag", container(0, MANIFEST, section(2, envelope(), codec=1, flags=0)),
     ("InvalidArchive", "invalid archive: required section missing required flag")),
    ("minor 1 derived state without the flag", container(1, MANIFEST, STATE, section(3, b"", flags=0)),
     ("InvalidArchive", "invalid archive: required section missing required flag")),
    ("canonical state in minor 1", container(1, MANIFEST, STATE, DERIVED, section(4, b"", flags=0)),
     ("UnsupportedSectionVersion", "unsupported archive section 4 version: 1")),
    ("manifest of version 2", container(0, section(1, manifest_data(), version=2, codec=1), STATE),
     ("UnsupportedSectionVersion", "unsupported archive section 1 version: 2")),
    ("manifest with codec 0", container(0, section(1, manifest_data()), STATE),
     ("InvalidArchive", "invalid archive: manifest uses unsupported codec 0")),
    ("manifest with a trailing byte", container(0, section(1, manifest_data() + b"\x00", codec=1), STATE),
     ("InvalidArchive", "invalid archive: manifest decode failed: The original data was not well encoded")),
    ("manifest cut short", container(0, section(1, manifest_data()[:-2], codec=1), STATE),
     ("InvalidArchive", "invalid archive: manifest decode failed: Hit the end of buffer, expected more data")),
    ("producer not UTF-8", container(0, section(1, manifest_data(producer=b"\xff"), codec=1), STATE),
     ("InvalidArchive", "invalid archive: manifest decode failed: Tried to parse invalid utf-8")),
    ("declared version too wide", container(0, section(1, manifest_data(version=b"\x80\x80\x04"), codec=1), STATE),
     ("InvalidArchive", "invalid archive: manifest decode failed: "
      "Found a varint that didn't terminate. Is the usize too big for this platform?")),
    ("declared state codec 2", container(0, section(1, manifest_data(codec=2), codec=1), STATE),
     ("InvalidArchive", "invalid archive: manifest declares unsupported molecule state codec 2")),
    ("declared state version 2", container(0, section(1, manifest_data(version=varint(2)), codec=1), STATE),
     ("UnsupportedSectionVersion", "unsupported archive section 2 version: 2")),
    ("state of version 2", container(0, MANIFEST, section(2, envelope(), version=2, codec=1)),
     ("UnsupportedSectionVersion", "unsupported archive section 2 version: 2")),
    ("state with codec 0", container(0, MANIFEST, section(2, envelope())),
     ("InvalidArchive", "invalid archive: molecule state uses unsupported codec 0")),
    ("derived state with codec 1", container(1, MANIFEST, STATE, section(3, b"", codec=1)),
     ("InvalidArchive", "invalid archive: derived state uses unsupported codec 1")),
    ("canonical state with codec 1", container(2, MANIFEST, STATE, DERIVED, section(4, b"", codec=1)),
     ("InvalidArchive", "invalid archive: canonical state codec")),
    ("no manifest", container(0, STATE), ("MissingRequiredSection", "missing required archive section: 1")),
    ("no state", container(0, MANIFEST), ("MissingRequiredSection", "missing required archive section: 2")),
    ("minor 1 without derived state", container(1, MANIFEST, STATE),
     ("MissingRequiredSection", "missing required archive section: 3")),
    ("envelope of one byte", container(0, MANIFEST, section(2, b"\x00", codec=1)),
     ("InvalidArchive", "invalid archive: molecule state decode failed: Hit the end of buffer, expected more data")),
    ("envelope payload longer than the data", container(0, MANIFEST, section(2, envelope()[:-1], codec=1)),
     ("InvalidArchive", "invalid archive: molecule state decode failed: Hit the end of buffer, expected more data")),
    ("envelope encoding 1", container(0, MANIFEST, section(2, envelope(encoding=1), codec=1)),
     ("InvalidArchive", "invalid archive: molecule state declares unsupported encoding 1")),
    ("payload version 5", container(0, MANIFEST, section(2, envelope(version=5), codec=1)),
     ("UnsupportedVersion", "unsupported pickle version: 5")),
    ("payload version disagrees", container(0, MANIFEST, section(2, envelope(payload=b"\x02\x00"), codec=1)),
     ("InvalidArchive", "invalid archive: payload version disagrees with envelope")),
    ("empty payload", container(0, MANIFEST, section(2, envelope(payload=b""), codec=1)),
     ("InvalidArchive", "invalid archive: payload version disagrees with envelope")),
    ("raw4 in a 1.2 container", container(2, MANIFEST, RAW4_STATE, DERIVED, canonical(1)),
     ("InvalidArchive", "invalid archive: old archive cannot contain raw4")),
    ("legacy payload in a 1.3 container", container(3, MANIFEST, STATE, DERIVED, canonical(3)),
     ("InvalidArchive", "invalid archive: archive1.3 requires raw4")),
    ("1.3 container without canonical state", container(3, MANIFEST, RAW4_STATE, DERIVED),
     ("MissingRequiredSection", "missing required archive section: 4")),
    ("canonical state of version 2 in 1.3", container(3, MANIFEST, STATE, DERIVED, canonical(2)),
     ("UnsupportedSectionVersion", "unsupported archive section 4 version: 2")),
    ("1.2 legacy payload is read before canonical state is missed",
     container(2, MANIFEST, section(2, envelope(payload=b"\x03"), codec=1), DERIVED),
     ("UnexpectedEof", "unexpected end of data while reading pickle")),
    ("1.2 without canonical state", container(2, MANIFEST, STATE, DERIVED),
     ("MissingRequiredSection", "missing required archive section: 4")),
    ("1.2 canonical state cut short", container(2, MANIFEST, STATE, DERIVED, canonical(1)), EOF_ERROR),
    ("1.2 canonical state with an integer where the legacy text is x",
     container(2, MANIFEST, section(2, envelope(payload=ethanol(3)), codec=1), section(3, bytes(5)),
               section(4, canonical_ethanol(1, b"\x01" + u32(5)), version=1)),
     ("InvalidArchive", "invalid archive: canonical state disagrees with legacy companion")),
    ("derived state cut short", container(1, MANIFEST, section(2, envelope(payload=ethanol(3)), codec=1),
                                                    section(3, b"\x00" * 4)), EOF_ERROR),
    ("1.3 canonical state that is not a native state", container(3, MANIFEST, RAW4_STATE, DERIVED, canonical(3)),
     EOF_ERROR),
    ("1.3 canonical state not in its one encoding",
     container(3, MANIFEST, RAW4_STATE, DERIVED,
               section(4, NATIVE_CARBON[:14] + b"\x01\x00\x00" + NATIVE_CARBON[15:], version=3)),
     ("InvalidArchive", "invalid archive: canonical3 disagrees with validated native state")),
    ("1.3 raw4 companion differs",
     container(3, MANIFEST, section(2, envelope(version=4, payload=b"\x04" + NATIVE_CARBON[:-1] + b"\x01"), codec=1),
               DERIVED, section(4, NATIVE_CARBON, version=3)),
     ("InvalidArchive", "invalid archive: canonical state disagrees with raw4 companion")),
    ("1.3 derived companion differs",
     container(3, MANIFEST, RAW4_STATE, section(3, b"\x00" * 4 + b"\x01"), section(4, NATIVE_CARBON, version=3)),
     ("InvalidArchive", "invalid archive: NativeStateV2 disagrees with derived1 companion")),
    ("truncated section", container(0, MANIFEST, STATE)[:-1],
     ("UnexpectedEof", "unexpected end of data while reading pickle")),
]


@pytest.mark.parametrize("data, expected", [c[1:] for c in CONTAINERS], ids=[c[0] for c in CONTAINERS])
def test_sectioned_container_checks(data, expected):
    error = read(data)
    assert (error.kind, str(error)) == expected


class OldBytes:
    """Unpickles as the module's hook applied to the given archive bytes."""

    def __init__(self, data):
        self.data = data

    def __reduce__(self):
        return brevantis._molecule_from_binary, (self.data,)


def read_both_ways(data):
    m = Molecule.from_binary(data)
    back = pickle.loads(pickle.dumps(OldBytes(data)))
    assert type(back) is Molecule and back.to_smiles() == m.to_smiles()
    return m


def test_bare_native_state_is_read():
    m = read_both_ways(BARE_CARBON)
    assert m.num_atoms() == 1 and m.to_smiles() == "C"
    assert read_both_ways(BARE_EMPTY).num_atoms() == 0


def test_native_state_container_is_read():
    data = container(3, MANIFEST, RAW4_STATE, DERIVED, section(4, NATIVE_CARBON, version=3))
    assert read_both_ways(data).to_smiles() == "C"


def test_legacy_payloads_are_read():
    for version in (1, 2, 3):
        m = read_both_ways(ethanol(version, name=b"eth", props=[(b"k", b"v")]))
        assert m.to_smiles() == "CCO" and m.properties().name() == "eth"
        assert brevantis.property_value_to_text(m.properties().prop("k")) == "v"
    m = read_both_ways(container(1, MANIFEST, section(2, envelope(payload=ethanol(3)), codec=1),
                                 section(3, bytes(5))))
    assert m.to_smiles() == "CCO"
    assert read_both_ways(legacy(1)).num_atoms() == 0
    # Computed names come back as the "__computedProps" list; before
    # version 3 such an entry is a plain text.
    m = Molecule.from_binary(ethanol(3))
    assert m.atom_property(2, "a") == "x" and m.atom_property(2, "__computedProps") == ["a"]
    m = Molecule.from_binary(legacy(1, [legacy_atom(6, props=[(b"__computedProps", b"t")])]))
    assert m.atom_property(0, "__computedProps") == "t"


BAD_BYTES = [
    ("empty", b"", EOF_ERROR),
    ("raw4 byte alone", b"\x04", EOF_ERROR),
    ("raw4 before a magic", b"\x04BREVAN\x00\x00", ("InvalidArchive", "invalid archive: invalid bounded count: %d" % struct.unpack("<I", b"BREV")[0])),
    ("raw4 with a trailing byte", b"\x04" + bytes(50), ("InvalidArchive", "invalid archive: trailing NativeStateV2 bytes")),
    ("raw4 without its validity value", b"\x04" + NATIVE_CARBON,
     ("InvalidArchive", "invalid archive: raw4 disagrees with validated native state")),
    ("raw4 isotope stored as zero", BARE_CARBON[:15] + b"\x01\x00\x00" + BARE_CARBON[16:],
     ("InvalidArchive", "invalid archive: raw4 disagrees with validated native state")),
    ("magic cut short", b"BRVNTPK", ("UnsupportedVersion", "unsupported pickle version: 66")),
    ("legacy version 0", b"\x00" + bytes(40), ("UnsupportedVersion", "unsupported pickle version: 0")),
    ("legacy version byte alone", b"\x01", EOF_ERROR),
    ("legacy version 2 without trust byte", legacy(1)[:0] + b"\x02" + legacy(1)[1:], EOF_ERROR),
    ("legacy trust byte 3", legacy(2, trust=3), ("InvalidEnumValue", "invalid enum value: 3 for legacy TopologyTrust")),
    ("legacy atom count past the bytes", b"\x01" + u32(3) + b"\x00\x00",
     ("InvalidArchive", "invalid archive: invalid bounded count: 3")),
    ("legacy element 119", legacy(1, [legacy_atom(119)]), ("InvalidEnumValue", "invalid enum value: 119 for Element")),
    ("legacy isotope 65536", legacy(1, [legacy_atom(6, isotope=65536)]),
     ("InvalidMolecule", "invalid molecule state after unpickling: number too large to fit in target type")),
    ("legacy query atom", legacy(1, [legacy_atom(6, query=1)]),
     ("InvalidMolecule", "invalid molecule state after unpickling: query state in concrete molecule payload")),
    ("legacy computed name without value", legacy(3, [legacy_atom(6, 3, names=[b"x"])]),
     ("InvalidArchive", "invalid archive: computed property name without value")),
    ("legacy computed name twice", legacy(3, [legacy_atom(6, 3, props=[(b"x", b"1")], names=[b"x", b"x"])]),
     ("InvalidArchive", "invalid archive: duplicate computed property name")),
    ("legacy bond to a missing atom", legacy(1, [legacy_atom(6)], [legacy_bond(0, 5)]), None),
    ("legacy stereo group with an atom twice",
     legacy(1, [legacy_atom(6)] * 3, stereo=u32(1) + b"\x00\x01" + u32(2) + u32(2) + u32(2) + u32(0)), None),
    ("legacy trailing byte", legacy(1, tail=b"\x00"), ("InvalidArchive", "invalid archive: trailing raw molecule bytes")),
]


@pytest.mark.parametrize("data, expected", [c[1:] for c in BAD_BYTES], ids=[c[0] for c in BAD_BYTES])
def test_malformed_bytes_of_every_generation_fail(data, expected):
    error = read(data)
    if expected is None:
        assert error.kind in ("InvalidMolecule", "StereoGroup")
    else:
        assert (error.kind, str(error)) == expected


def test_canonical_state_container_is_read():
    for version in (1, 2):
        data = container(2, MANIFEST, section(2, envelope(payload=ethanol(3)), codec=1), section(3, bytes(5)),
                         section(4, canonical_ethanol(version), version=version))
        assert read_both_ways(data).to_smiles() == "CCO"


def test_container_errors_carry_their_fields():
    assert read(container(4, MANIFEST)).minor == 4
    assert read(container(0, STATE)).section == 1
    assert read(container(0, MANIFEST, section(2, envelope(version=7), codec=1))).version == 7


def test_format2_is_still_read():
    m = Molecule.from_smiles("c1ccccc1O")
    assert Molecule.from_binary(m.to_binary()).to_smiles() == m.to_smiles()
