# The areas of src/ and the areas each one uses. An area's objects link the
# areas it names here and no others, and scripts/checklayers.py, run by the
# build and by ctest, refuses any include of an area its includer does not
# name. The uses form a graph without cycles; areas that use none of each
# other have no order between them, so the calls stand alphabetically.
# An area that includes a new area adds it to its USES; a new folder of src/
# adds its own call. (scripts/checklayers.py --derive prints the calls the
# includes of the tree call for.) The "#:" line above a call says what the
# area holds; docs/map.md's layer table is written from these lines and the
# calls (scripts/checklayers.py --write-map), and a test fails when it is stale.
#
# brevantis_area(NAME [USES AREA...]) records NAME and its uses; the core's
# CMakeLists.txt makes one object library of each (src/python is the module).
function(brevantis_area name)
  cmake_parse_arguments(PARSE_ARGV 1 area "" "" USES)
  if(area_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "brevantis_area(${name}): unexpected ${area_UNPARSED_ARGUMENTS}")
  endif()
  set_property(GLOBAL APPEND PROPERTY BREVANTIS_DECLARED_AREAS ${name})
  set_property(GLOBAL PROPERTY BREVANTIS_AREA_USES_${name} ${area_USES})
endfunction()

#: RMSD and the rigid alignment of conformers and molecules
brevantis_area(alignment USES diagnostics model rings search smarts threads valence)
#: the binary molecule archive, its containers and record codecs
brevantis_area(archive USES diagnostics model ringdecomposer rings valence)
#: the aromaticity models, conjugation and hybridization
brevantis_area(aromaticity USES containers diagnostics elements kekulize model rings scratch valence)
#: the Avalon fingerprint, with the molecule, reader and perception it is defined on
brevantis_area(avalon USES elements)
#: operations over many molecules: error modes, reports, SDF read and written in parallel
brevantis_area(batch USES diagnostics formats strings threads)
#: the biomolecular structure model, its PDB, mmCIF and mmJSON files, and the structure-to-molecule conversion
brevantis_area(bio USES diagnostics elements formats hydrogens model stereo strings valence)
#: canonical atom ranking (canon.cpp), in sub-folders by step: refine/ (partition refinement, its sorts, ties), compare/ (the atom comparison and neighbour records), stereo_groups/ (ties broken by stereo groups), symmetry/ (orbits, ring symmetry)
brevantis_area(canon USES containers diagnostics elements model ringdecomposer rings scratch valence)
#: the CIP labeller (digraph, sequence rules, labels) and stereoisomer enumeration
brevantis_area(cip USES diagnostics elements kekulize model rings smiles stereo threads valence)
#: 3D embedding by distance geometry with torsion preferences
brevantis_area(conformers USES alignment aromaticity diagnostics elements forcefield fragments mmff model
               rings search smarts stereo strings threads valence)
#: flat rows, thin lists and buffers
brevantis_area(containers USES diagnostics ids)
#: 2D coordinates and the ring templates
brevantis_area(depict USES diagnostics matrices model paths rings search smarts stereo threads valence)
#: counts, weights, formulas, logP and molar refractivity, TPSA, Labute ASA, chi and kappa, QED
brevantis_area(descriptors USES diagnostics elements hydrogens model paths rings search smarts valence)
#: the Display and Debug texts, the error interface, `BV_TRY` and `fatal`
brevantis_area(diagnostics USES ids)
#: drawings as SVG text and PNG images
brevantis_area(draw USES depict diagnostics elements hydrogens kekulize model rings stereo strings valence)
#: the element and isotope tables
brevantis_area(elements USES diagnostics)
#: Morgan, atom-pair, torsion, path, layered, pattern and MACCS fingerprints, bit information, molecule hashes
brevantis_area(fingerprints USES cip containers diagnostics elements matrices model paths rings scratch search
               smarts stereo threads valence)
#: the force-field core, UFF and the minimiser
brevantis_area(forcefield USES diagnostics elements matrices model paths rings search smarts threads valence)
#: MOL/SDF reading and writing, Mol2, XYZ and the molecule PDB block
brevantis_area(formats USES containers depict diagnostics elements hydrogens kekulize model rings sanitize
               scratch search smarts smiles stereo strings valence)
#: fragments and their copies
brevantis_area(fragments USES diagnostics model paths rings sanitize valence)
#: adding and removing hydrogens, and the chemistry stage every reader hands its molecule to
brevantis_area(hydrogens USES diagnostics elements ids kekulize model rings sanitize stereo valence)
#: strong ids
brevantis_area(ids)
#: the adapter to the InChI library
brevantis_area(inchi USES diagnostics elements hydrogens kekulize model rings stereo valence)
#: kekulization
brevantis_area(kekulize USES canon containers diagnostics model ringdecomposer rings scratch valence)
#: distance matrices
brevantis_area(matrices USES diagnostics model)
#: maximum common substructure
brevantis_area(mcs USES diagnostics model rings search smarts stereo valence)
#: MMFF94 and MMFF94s typing, charges and terms
brevantis_area(mmff USES aromaticity diagnostics elements forcefield kekulize model paths rings strings threads
               valence)
#: the flat molecule: topology, coordinates, properties, query graphs
brevantis_area(model USES containers diagnostics elements ids ringdecomposer scratch strings)
#: the `Molecule` value, its derived cache, and one operation per capability (`op_specs.toml`)
brevantis_area(operations USES alignment archive aromaticity avalon batch bio cip conformers depict
               descriptors diagnostics draw fingerprints forcefield formats fragments hydrogens inchi kekulize
               mcs mmff model paths reactions ringdecomposer rings sanitize scaffolds scratch search smiles
               stereo strings tautomers threads valence)
#: paths, subgraphs and shortest paths
brevantis_area(paths USES diagnostics matrices model)
#: the CPython module: one declaration per callable and class
brevantis_area(python USES alignment archive avalon batch bio cip conformers depict descriptors diagnostics
               elements fingerprints forcefield formats hydrogens inchi kekulize matrices mcs mmff model
               operations reactions sanitize search smarts smiles stereo strings tautomers threads valence)
#: reaction templates and their products
brevantis_area(reactions USES diagnostics ids model paths rings search smarts smiles stereo strings valence)
#: relevant cycles and ring families
brevantis_area(ringdecomposer USES containers diagnostics scratch)
#: ring perception: fast, smallest set, symmetrized
brevantis_area(rings USES containers diagnostics ids model ringdecomposer scratch)
#: the sanitization steps, the clean-up and chemistry-problem detection
brevantis_area(sanitize USES aromaticity canon containers diagnostics elements kekulize model rings scratch
               stereo valence)
#: Murcko scaffolds
brevantis_area(scaffolds USES diagnostics matrices model rings stereo valence)
#: working storage of a run
brevantis_area(scratch)
#: substructure matching and the query extensions
brevantis_area(search USES diagnostics elements model rings scratch stereo threads valence)
#: SMARTS and CX-SMARTS reading and writing
brevantis_area(smarts USES diagnostics elements ids model paths rings smiles stereo valence)
#: SMILES and CXSMILES reading and writing
brevantis_area(smiles USES canon containers diagnostics elements hydrogens ids kekulize model paths rings
               sanitize scratch stereo strings threads valence)
#: stereo perception, CIP-invariant ranks, wedges and bond directions
brevantis_area(stereo USES aromaticity canon containers diagnostics elements ids model rings scratch valence)
#: UTF-8 and other text helpers
brevantis_area(strings USES diagnostics)
#: tautomer enumeration, scoring and canonical tautomers
brevantis_area(tautomers USES canon diagnostics kekulize model rings sanitize search smarts smiles stereo strings
               valence)
#: worker threads, interrupts, the shared random generator
brevantis_area(threads USES diagnostics)
#: the valence table, explicit and implicit valence, radicals and hydrogen counts
brevantis_area(valence USES containers diagnostics elements model)
