# The areas of src/ and the areas each one uses. An area's objects link the
# areas it names here and no others, and scripts/checklayers.py, run by the
# build and by ctest, refuses any include of an area its includer does not
# name. The uses form a graph without cycles; areas that use none of each
# other have no order between them, so the calls stand alphabetically.
# An area that includes a new area adds it to its USES; a new folder of src/
# adds its own call. (scripts/checklayers.py --derive prints the calls the
# includes of the tree call for.)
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

brevantis_area(alignment USES diagnostics model rings search smarts threads valence)
brevantis_area(archive USES diagnostics model ringdecomposer rings valence)
brevantis_area(aromaticity USES containers diagnostics elements kekulize model rings scratch valence)
brevantis_area(avalon USES elements)
brevantis_area(batch USES diagnostics formats strings threads)
brevantis_area(bio USES diagnostics elements formats hydrogens model stereo strings valence)
brevantis_area(canon USES containers diagnostics elements model ringdecomposer rings scratch valence)
brevantis_area(cip USES diagnostics elements kekulize model rings smiles stereo threads valence)
brevantis_area(conformers USES alignment aromaticity diagnostics elements forcefield fragments mmff model
               rings search smarts stereo strings threads valence)
brevantis_area(containers USES diagnostics ids)
brevantis_area(depict USES diagnostics matrices model paths rings search smarts stereo threads valence)
brevantis_area(descriptors USES diagnostics elements hydrogens model paths rings search smarts valence)
brevantis_area(diagnostics USES ids)
brevantis_area(draw USES depict diagnostics elements hydrogens kekulize model rings stereo strings valence)
brevantis_area(elements USES diagnostics)
brevantis_area(fingerprints USES cip containers diagnostics elements matrices model paths rings scratch search
               smarts stereo threads valence)
brevantis_area(forcefield USES diagnostics elements matrices model paths rings search smarts threads valence)
brevantis_area(formats USES containers depict diagnostics elements hydrogens kekulize model rings sanitize
               scratch search smarts smiles stereo strings valence)
brevantis_area(fragments USES diagnostics model paths rings sanitize valence)
brevantis_area(hydrogens USES diagnostics elements ids kekulize model rings sanitize stereo valence)
brevantis_area(ids)
brevantis_area(inchi USES diagnostics elements hydrogens kekulize model rings stereo valence)
brevantis_area(kekulize USES canon containers diagnostics model ringdecomposer rings scratch valence)
brevantis_area(matrices USES diagnostics model)
brevantis_area(mcs USES diagnostics model rings search smarts stereo valence)
brevantis_area(mmff USES aromaticity diagnostics elements forcefield kekulize model paths rings strings threads valence)
brevantis_area(model USES containers diagnostics elements ids ringdecomposer scratch strings)
brevantis_area(operations USES alignment archive aromaticity avalon batch bio cip conformers depict
               descriptors diagnostics draw fingerprints forcefield formats fragments hydrogens inchi kekulize
               mcs mmff model paths reactions ringdecomposer rings sanitize scaffolds scratch search smiles
               stereo strings tautomers threads valence)
brevantis_area(paths USES diagnostics matrices model)
brevantis_area(python USES alignment archive avalon batch bio cip conformers depict descriptors diagnostics
               elements fingerprints forcefield formats hydrogens inchi kekulize matrices mcs mmff model
               operations reactions sanitize search smarts smiles stereo tautomers threads valence)
brevantis_area(reactions USES diagnostics ids model paths rings search smarts smiles stereo strings valence)
brevantis_area(ringdecomposer USES containers diagnostics scratch)
brevantis_area(rings USES containers diagnostics ids model ringdecomposer scratch)
brevantis_area(sanitize USES aromaticity canon containers diagnostics elements kekulize model rings scratch
               stereo valence)
brevantis_area(scaffolds USES diagnostics matrices model rings stereo valence)
brevantis_area(scratch)
brevantis_area(search USES diagnostics elements model rings scratch stereo threads valence)
brevantis_area(smarts USES diagnostics elements ids model paths rings smiles stereo valence)
brevantis_area(smiles USES canon containers diagnostics elements hydrogens ids kekulize model paths rings
               sanitize scratch stereo strings threads valence)
brevantis_area(stereo USES aromaticity canon containers diagnostics elements ids model rings scratch valence)
brevantis_area(strings USES diagnostics)
brevantis_area(tautomers USES diagnostics kekulize model rings sanitize search smarts smiles stereo strings
               valence)
brevantis_area(threads USES diagnostics)
brevantis_area(valence USES containers diagnostics elements model)
