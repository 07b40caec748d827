"""SMARTS of torsion rules, as far as the fit needs it.

Reads the top-level atoms and bonds of a pattern with their places in the
text, so that a rule can be rewritten in place: its central bond made an
explicit non-ring single bond, a repeated map number dropped, and the patterns
of its library categories added where the rule does not already imply them.
"""

from __future__ import annotations

import dataclasses
import re

_UNBRACKETED_ATOMS = (
    "Cl", "Br", "B", "C", "N", "O", "P", "S", "F", "I", "b", "c", "n", "o", "p", "s", "*", "A", "a")
_BOND_CHARACTERS = frozenset("-=#:~@!/\\&;,")


@dataclasses.dataclass
class SmartsAtom:
    start: int
    end: int
    text: str
    map_number: int | None


@dataclasses.dataclass
class SmartsBond:
    begin: int  # atom indices
    end: int
    start: int  # span of the bond's text in the pattern (empty for an implicit bond)
    stop: int


def _bracket_end(text: str, start: int) -> int:
    """Index just past the ']' that closes the bracket atom at start (recursive SMARTS nest brackets)."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "[":
            depth += 1
        elif text[i] == "]":
            depth -= 1
            if depth == 0:
                return i + 1
    raise ValueError(f"unclosed bracket atom in {text!r}")


class SmartsGraph:
    """The top-level atoms and bonds of a SMARTS pattern, with their places in the text.

    Recursive SMARTS stay inside their atom's text: only what the matcher sees
    as query atoms and bonds is read out, in the order it numbers them.
    """

    def __init__(self, text: str):
        self.text = text
        self.atoms: list[SmartsAtom] = []
        self.bonds: list[SmartsBond] = []
        branches: list[int | None] = []
        previous: int | None = None
        bond_span: tuple[int, int] | None = None
        open_rings: dict[str, tuple[int, tuple[int, int] | None]] = {}
        i = 0
        while i < len(text):
            ch = text[i]
            if ch == "[" or text.startswith(_UNBRACKETED_ATOMS, i):
                if ch == "[":
                    end = _bracket_end(text, i)
                    found = re.search(r":(\d+)$", text[i + 1 : end - 1])
                    map_number = int(found.group(1)) if found else None
                else:
                    end = i + next(len(a) for a in _UNBRACKETED_ATOMS if text.startswith(a, i))
                    map_number = None
                self.atoms.append(SmartsAtom(i, end, text[i:end], map_number))
                atom = len(self.atoms) - 1
                if previous is not None:
                    self.bonds.append(SmartsBond(previous, atom, *(bond_span or (i, i))))
                previous, bond_span = atom, None
                i = end
            elif ch == "(":
                branches.append(previous)
                i += 1
            elif ch == ")":
                if not branches:
                    raise ValueError(f"unbalanced ')' in {text!r}")
                previous, bond_span = branches.pop(), None
                i += 1
            elif ch in _BOND_CHARACTERS:
                stop = i
                while stop < len(text) and text[stop] in _BOND_CHARACTERS:
                    stop += 1
                bond_span, i = (i, stop), stop
            elif ch.isdigit() or ch == "%":
                label = text[i : i + 3] if ch == "%" else ch
                if previous is None:
                    raise ValueError(f"ring closure before any atom in {text!r}")
                if label in open_rings:
                    other, span = open_rings.pop(label)
                    self.bonds.append(SmartsBond(other, previous, *(bond_span or span or (i, i))))
                else:
                    open_rings[label] = (previous, bond_span)
                bond_span, i = None, i + len(label)
            else:
                raise ValueError(f"unexpected {ch!r} at {i} in {text!r}")
        if branches or open_rings:
            raise ValueError(f"unclosed branch or ring in {text!r}")

    def mapped(self, number: int) -> int:
        """The atom that carries the map number; the last one, as the toolkit's reader takes it."""
        found = [i for i, a in enumerate(self.atoms) if a.map_number == number]
        if not found:
            raise KeyError(number)
        return found[-1]

    def bond_between(self, a: int, b: int) -> SmartsBond | None:
        return next((bd for bd in self.bonds if {bd.begin, bd.end} == {a, b}), None)

    def bond_text(self, bond: SmartsBond) -> str:
        return self.text[bond.start : bond.stop]


def _replace(text: str, start: int, stop: int, new: str) -> str:
    return text[:start] + new + text[stop:]


def _without_map(atom_text: str) -> str:
    return re.sub(r":\d+\]$", "]", atom_text)


def drop_repeated_maps(pattern: str) -> str:
    """Removes a map number from every atom but the last that carries it.

    The reader keeps the last atom of a repeated number; the text then says
    the same without the ambiguity.
    """
    graph = SmartsGraph(pattern)
    for index in reversed(range(len(graph.atoms))):  # from the end: earlier spans stay valid
        atom = graph.atoms[index]
        if atom.map_number is not None and graph.mapped(atom.map_number) != index:
            pattern = _replace(pattern, atom.start, atom.end, _without_map(atom.text))
    return pattern


def torsion_problem(pattern: str) -> str | None:
    """Why the pattern names no proper torsion 1-2-3-4, or None."""
    graph = SmartsGraph(pattern)
    try:
        atoms = [graph.mapped(m) for m in (1, 2, 3, 4)]
    except KeyError as missing:
        return f"no atom with map number {missing}"
    for a, b in zip(atoms, atoms[1:]):
        if graph.bond_between(a, b) is None:
            return f"map numbers {graph.atoms[a].map_number} and {graph.atoms[b].map_number} are not bonded"
    return None


def non_ring_single_central_bond(pattern: str) -> str:
    """The pattern with its 2-3 bond written "!@;-": a single bond outside rings.

    The library writes the central bond "!@", which alone would also match a
    non-ring double or triple bond.
    """
    graph = SmartsGraph(pattern)
    bond = graph.bond_between(graph.mapped(2), graph.mapped(3))
    text = graph.bond_text(bond)
    if text in ("!@;-", "-!@", "-;!@"):
        return pattern
    if text not in ("!@", ""):
        raise ValueError(f"central bond {text!r} of {pattern!r} is not a plain non-ring bond")
    return _replace(pattern, bond.start, bond.stop, "!@;-")


def is_fallback(pattern: str) -> bool:
    """Whether the outer torsion atoms are bare wildcards: a category's catch-all."""
    graph = SmartsGraph(pattern)
    try:
        ends = [_without_map(graph.atoms[graph.mapped(m)].text) for m in (1, 4)]
    except KeyError:
        return False
    return all(t in ("[*]", "[!#1]") for t in ends)


# --------------------------------------------------------------------------
# Atom expressions as a disjunction of conjunctions of primitives
# --------------------------------------------------------------------------

Expression = list[list[str]]

_PRIMITIVE = re.compile(r"\$\(|#\d+|Cl|Br|[BCNOSPFI]|[cnospb]|[aA*]|r\{[^}]*\}|[HXDRrxv]\d*|\^\d|[+-]\d*")
_ELEMENTS = {"B": 5, "C": 6, "N": 7, "O": 8, "F": 9, "P": 15, "S": 16, "Cl": 17, "Br": 35, "I": 53}


def _split_top_level(text: str, separator: str) -> list[str]:
    parts, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        depth += {"(": 1, ")": -1}.get(ch, 0)
        if ch == separator and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return parts


def _primitives(conjunction: str) -> list[str] | None:
    """The primitives of an and-ed atom expression ("!" kept as a prefix), or None if unreadable."""
    out, i, negations = [], 0, 0
    while i < len(conjunction):
        if conjunction[i] in "&!":
            negations += conjunction[i] == "!"
            i += 1
            continue
        found = _PRIMITIVE.match(conjunction, i)
        if not found:
            return None
        token = found.group(0)
        if token == "$(":
            depth = 0
            for j in range(i + 1, len(conjunction)):
                depth += {"(": 1, ")": -1}.get(conjunction[j], 0)
                if depth == 0:
                    token = conjunction[i : j + 1]
                    break
            else:
                return None
        i += len(token)
        if token in ("H", "X", "D", "x", "v"):
            token += "1"
        out.append("!" * (negations % 2) + token)
        negations = 0
    return out


def atom_expression(text: str) -> Expression | None:
    """An atom's expression in disjunctive form, or None where it is beyond this reader."""
    body = _without_map(text)[1:-1] if text.startswith("[") else text
    disjunction: Expression = [[]]
    for conjunct in _split_top_level(body, ";"):
        alternatives = []
        for alternative in _split_top_level(conjunct, ","):
            primitives = _primitives(alternative)
            if primitives is None:
                return None
            alternatives.append(primitives)
        disjunction = [a + b for a in disjunction for b in alternatives]
    return disjunction


def _element(primitive: str) -> tuple[int, bool | None] | None:
    """(atomic number, aromatic or None if either) that a positive element primitive fixes."""
    if primitive in _ELEMENTS:
        return _ELEMENTS[primitive], False
    if primitive.islower() and primitive.upper() in _ELEMENTS:
        return _ELEMENTS[primitive.upper()], True
    if primitive.startswith("#"):
        return int(primitive[1:]), None
    return None


def _facts(conjunction: list[str]) -> tuple[int | None, bool | None]:
    """The atomic number and aromaticity a conjunction fixes (None where it does not)."""
    elements = [e for e in map(_element, conjunction) if e]
    number = elements[0][0] if elements else None
    aromatic = next((a for _, a in elements if a is not None), None)
    if "a" in conjunction:
        aromatic = True
    if "A" in conjunction:
        aromatic = False
    return number, aromatic


def _conjunction_implies(strict: list[str], loose: str) -> bool:
    """Whether every atom matching all of strict matches the primitive loose."""
    if loose in strict or loose == "*":
        return True
    number, aromatic = _facts(strict)
    wanted = _element(loose)
    if wanted:
        return number == wanted[0] and wanted[1] in (None, aromatic)
    if loose in ("a", "A"):
        return aromatic == (loose == "a")
    negated = _element(loose[1:]) if loose.startswith("!") else None
    if negated and negated[1] is None:
        return number is not None and number != negated[0]
    return False


def implies(strict: Expression | None, loose: Expression | None) -> bool:
    """Whether every atom matching strict matches loose (False where unproven)."""
    if strict is None or loose is None:
        return False
    return all(any(all(_conjunction_implies(s, p) for p in conj) for conj in loose) for s in strict)


def _conflict(a: list[str], b: list[str]) -> bool:
    (na, aa), (nb, ab) = _facts(a), _facts(b)
    if na is not None and nb is not None and na != nb:
        return True
    if aa is not None and ab is not None and aa != ab:
        return True
    counts_a = {p[0]: p for p in a if re.fullmatch(r"[HXD]\d+", p)}
    return any(re.fullmatch(r"[HXD]\d+", p) and counts_a.get(p[0], p) != p for p in b)


def disjoint(a: Expression | None, b: Expression | None) -> bool:
    """Whether no atom can match both (False where unproven)."""
    if a is None or b is None:
        return False
    return all(_conflict(x, y) for x in a for y in b)


def bond_implies(strict: str, loose: str) -> bool:
    single = ("", "-", "!@;-", "-!@", "-;!@")
    if loose == "~" or strict == loose:
        return True
    if loose == "":
        return strict in single
    if loose == "-":
        return strict in single[1:]
    if loose == "!@":
        return "!@" in strict
    return False


# --------------------------------------------------------------------------
# Category context. The library applies a rule only to bonds its categories
# match; a flat first-match list has no categories, so a rule that does not
# itself imply a category's pattern gets that pattern as recursive SMARTS on
# its two central atoms. Implication is proven conservatively: the category
# must embed in the rule, central atoms on central atoms, with every rule atom
# and bond at least as strict as its counterpart (the atoms a rule's
# recursive SMARTS spell out count as atoms of their own).
# --------------------------------------------------------------------------


@dataclasses.dataclass
class _View:
    """A pattern's atoms (as expressions) and bonds, with one level of recursive SMARTS spelt out."""

    atoms: list[Expression | None]
    bonds: dict[frozenset[int], str]

    def neighbours(self, atom: int) -> list[int]:
        return [next(iter(pair - {atom})) for pair in self.bonds if atom in pair]


def _view(graph: SmartsGraph) -> _View:
    view = _View([atom_expression(a.text) for a in graph.atoms],
                 {frozenset((b.begin, b.end)): graph.bond_text(b) for b in graph.bonds})
    for index in range(len(graph.atoms)):
        expression = view.atoms[index]
        if expression is None or len(expression) != 1:
            continue
        conjunction = expression[0]
        for primitive in [p for p in conjunction if p.startswith("$(")]:
            inner = SmartsGraph(primitive[2:-1])
            root = atom_expression(inner.atoms[0].text)
            if root is None or len(root) != 1:
                continue
            # The recursive pattern's first atom is this atom; its others hang off it.
            conjunction.remove(primitive)
            conjunction.extend(root[0])
            offset = len(view.atoms) - 1
            view.atoms.extend(atom_expression(a.text) for a in inner.atoms[1:])
            for bond in inner.bonds:
                ends = frozenset(index if i == 0 else offset + i for i in (bond.begin, bond.end))
                view.bonds[ends] = inner.bond_text(bond)
    return view


def _embeds(category: _View, central: tuple[int, int], rule: _View, onto: tuple[int, int]) -> bool:
    """Whether the category embeds in the rule with its central atoms on the given rule atoms."""
    order = list(central)
    for atom in order:
        order.extend(n for n in category.neighbours(atom) if n not in order)
    if len(order) != len(category.atoms):
        return False

    def consistent(assignment: dict[int, int], added: int) -> bool:
        if not implies(rule.atoms[assignment[added]], category.atoms[added]):
            return False
        for other in category.neighbours(added):
            if other in assignment:
                found = rule.bonds.get(frozenset((assignment[added], assignment[other])))
                if found is None or not bond_implies(found, category.bonds[frozenset((added, other))]):
                    return False
        return True

    start = dict(zip(central, onto))
    if not all(consistent(start, c) for c in central):
        return False
    # Depth-first search over the remaining category atoms, with an explicit stack.
    stack = [start]
    while stack:
        assignment = stack.pop()
        if len(assignment) == len(order):
            return True
        atom = order[len(assignment)]
        anchor = next(n for n in category.neighbours(atom) if n in assignment)
        for candidate in rule.neighbours(assignment[anchor]):
            if candidate not in assignment.values():
                extended = {**assignment, atom: candidate}
                if consistent(extended, atom):
                    stack.append(extended)
    return False


def _rooted(graph: SmartsGraph, root: int) -> str:
    """The (acyclic) pattern written from root, without map numbers, for a recursive SMARTS."""
    if len(graph.bonds) != len(graph.atoms) - 1:
        raise ValueError(f"ring or break in category pattern {graph.text!r}")
    pieces: list[str] = []
    # Explicit stack of (text before the atom, atom or None for a bare text, the atom's parent).
    stack: list[tuple[str, int | None, int | None]] = [("", root, None)]
    while stack:
        text, atom, parent = stack.pop()
        pieces.append(text)
        if atom is None:
            continue
        pieces.append(_without_map(graph.atoms[atom].text))
        children = [b for b in graph.bonds if atom in (b.begin, b.end) and parent not in (b.begin, b.end)]
        for k in reversed(range(len(children))):
            bond = children[k]
            child = bond.end if bond.begin == atom else bond.begin
            if k < len(children) - 1:
                stack.append((")", None, None))
                stack.append(("(" + graph.bond_text(bond), child, atom))
            else:
                stack.append((graph.bond_text(bond), child, atom))
    return "".join(pieces)


def with_category_context(pattern: str, categories: list[str]) -> str:
    """The rule's pattern, with every category pattern it does not imply added on its central atoms.

    A category of the central pair alone only types the two atoms, which each
    rule of the library states itself (most often more narrowly in a way the
    proof above cannot follow, as [CH2] for [CX4]); only categories that reach
    beyond the pair carry context a rule may lack.
    """
    for category_text in categories:
        category, rule = SmartsGraph(category_text), SmartsGraph(pattern)
        if len(category.atoms) <= 2:
            continue
        central = (category.mapped(2), category.mapped(3))
        ends = (rule.mapped(2), rule.mapped(3))
        category_view, rule_view = _view(category), _view(rule)
        if any(_embeds(category_view, central, rule_view, onto) for onto in (ends, ends[::-1])):
            continue
        # The library matches a category in either direction: take the one
        # the central atoms fit best.
        def fit(onto: tuple[int, int]) -> tuple[bool, int]:
            atoms = list(zip(central, onto))
            return (not any(disjoint(category_view.atoms[c], rule_view.atoms[r]) for c, r in atoms),
                    sum(implies(rule_view.atoms[r], category_view.atoms[c]) for c, r in atoms))

        onto = ends if fit(ends) >= fit(ends[::-1]) else ends[::-1]
        for category_atom, rule_atom in zip(central, onto):
            number = rule.atoms[rule_atom].map_number
            atom = rule.atoms[rule.mapped(number)]
            expression = re.fullmatch(r"\[(.*):\d+\]", atom.text).group(1)
            new = f"[{expression};$({_rooted(category, category_atom)}):{number}]"
            pattern = _replace(pattern, atom.start, atom.end, new)
            rule = SmartsGraph(pattern)
    return pattern
