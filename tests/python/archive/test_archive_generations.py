import struct

import pytest

from brevantis import Molecule, PickleError

UNSUPPORTED = ("InvalidArchive", "invalid archive: unsupported archive generation")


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
    payload = bytes([version]) + b"\x00\x00" if payload is None else payload
    return bytes([version, encoding]) + varint(len(payload)) + payload


MANIFEST = section(1, manifest_data(), codec=1, flags=0)
STATE = section(2, envelope(), codec=1)
DERIVED = section(3, b"")


def canonical(version):
    return section(4, b"\x01", version=version)


def read(data):
    with pytest.raises(PickleError) as caught:
        Molecule.from_binary(data)
    return caught.value


# Each container is checked up to its payloads, which are not decoded yet:
# one that passes every check is refused as an unsupported generation.
CONTAINERS = [
    ("minor 0 leaves derived state optional", container(0, MANIFEST, STATE), UNSUPPORTED),
    ("minor 0 takes derived state without the flag", container(0, MANIFEST, STATE, section(3, b"", flags=0)),
     UNSUPPORTED),
    ("unknown optional section is skipped", container(1, MANIFEST, section(9, b"x", flags=0), STATE, DERIVED),
     UNSUPPORTED),
    ("empty producer text", container(0, section(1, manifest_data(producer=b""), codec=1), STATE), UNSUPPORTED),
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
    ("envelope of one byte", container(0, MANIFEST, section(2, b"\x03", codec=1)),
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
    ("raw4 in a 1.2 container", container(2, MANIFEST, section(2, envelope(version=4), codec=1), DERIVED,
                                          canonical(1)),
     ("InvalidArchive", "invalid archive: old archive cannot contain raw4")),
    ("legacy payload in a 1.3 container", container(3, MANIFEST, STATE, DERIVED, canonical(3)),
     ("InvalidArchive", "invalid archive: archive1.3 requires raw4")),
    ("1.3 container without canonical state", container(3, MANIFEST, section(2, envelope(version=4), codec=1),
                                                         DERIVED),
     ("MissingRequiredSection", "missing required archive section: 4")),
    ("canonical state of version 2 in 1.3", container(3, MANIFEST, STATE, DERIVED, canonical(2)),
     ("UnsupportedSectionVersion", "unsupported archive section 4 version: 2")),
    ("raw4 in a 1.3 container", container(3, MANIFEST, section(2, envelope(version=4), codec=1), DERIVED,
                                          canonical(3)), UNSUPPORTED),
    ("truncated section", container(0, MANIFEST, STATE)[:-1],
     ("UnexpectedEof", "unexpected end of data while reading pickle")),
]


@pytest.mark.parametrize("data, expected", [c[1:] for c in CONTAINERS], ids=[c[0] for c in CONTAINERS])
def test_sectioned_container_checks(data, expected):
    error = read(data)
    assert (error.kind, str(error)) == expected


@pytest.mark.parametrize(
    "data", [b"", b"\x04", b"\x04BREVAN\x00\x00", b"abc", b"BRVNTPK", b"\x01\x02\x03\x04\x05\x06\x07\x08\x09"],
    ids=["empty", "raw4 byte", "raw4 before a magic", "short bytes", "magic cut short", "other bytes"])
def test_generations_without_a_decoder_are_refused_by_name(data):
    error = read(data)
    assert (error.kind, str(error)) == UNSUPPORTED


def test_container_errors_carry_their_fields():
    assert read(container(4, MANIFEST)).minor == 4
    assert read(container(0, STATE)).section == 1
    assert read(container(0, MANIFEST, section(2, envelope(version=7), codec=1))).version == 7


def test_format2_is_still_read():
    m = Molecule.from_smiles("c1ccccc1O")
    assert Molecule.from_binary(m.to_binary()).to_smiles() == m.to_smiles()
