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

brevantis_area(alignment USES model rings search smarts support valence)
brevantis_area(archive USES model ringdecomposer rings support valence)
brevantis_area(aromaticity USES elements kekulize model rings support valence)
brevantis_area(avalon USES elements)
brevantis_area(batch USES formats support)
brevantis_area(bio USES elements formats hydrogens model stereo support valence)
brevantis_area(canon USES model ringdecomposer rings support valence)
brevantis_area(cip USES elements kekulize model rings smiles stereo support valence)
brevantis_area(conformers USES alignment aromaticity elements forcefield fragments mmff model rings search smarts stereo
               support valence)
brevantis_area(depict USES matrices model paths rings search smarts stereo support valence)
brevantis_area(descriptors USES elements hydrogens model paths rings search smarts support valence)
brevantis_area(draw USES depict elements hydrogens kekulize model rings stereo support valence)
brevantis_area(elements USES support)
brevantis_area(fingerprints USES cip elements matrices model paths rings search smarts stereo support valence)
brevantis_area(forcefield USES elements matrices model paths rings search smarts support valence)
brevantis_area(formats USES depict elements hydrogens kekulize model rings sanitize search smarts smiles
               stereo support valence)
brevantis_area(fragments USES model paths rings sanitize support valence)
brevantis_area(hydrogens USES elements kekulize model rings sanitize stereo support valence)
brevantis_area(inchi USES elements hydrogens kekulize model rings stereo support valence)
brevantis_area(kekulize USES canon model ringdecomposer rings support valence)
brevantis_area(matrices USES model support)
brevantis_area(mcs USES model rings search smarts stereo support valence)
brevantis_area(mmff USES aromaticity forcefield kekulize model paths rings support valence)
brevantis_area(model USES elements ringdecomposer support)
brevantis_area(operations USES alignment archive aromaticity avalon batch bio cip conformers depict
               descriptors draw fingerprints forcefield formats fragments hydrogens inchi kekulize mcs mmff
               model paths reactions ringdecomposer rings sanitize scaffolds search smiles stereo support
               tautomers valence)
brevantis_area(paths USES matrices model support)
brevantis_area(python USES alignment archive avalon batch bio cip conformers depict descriptors elements
               fingerprints forcefield formats hydrogens inchi kekulize matrices mcs mmff model operations
               reactions sanitize search smarts smiles stereo support tautomers valence)
brevantis_area(reactions USES model paths rings search smarts smiles stereo support valence)
brevantis_area(ringdecomposer USES support)
brevantis_area(rings USES model ringdecomposer support)
brevantis_area(sanitize USES aromaticity canon elements kekulize model rings stereo support valence)
brevantis_area(scaffolds USES matrices model rings stereo support valence)
brevantis_area(search USES elements model rings stereo support valence)
brevantis_area(smarts USES elements model paths rings smiles stereo support valence)
brevantis_area(smiles USES canon elements hydrogens kekulize model paths rings sanitize stereo support valence)
brevantis_area(stereo USES aromaticity canon elements model rings support valence)
brevantis_area(support)
brevantis_area(tautomers USES kekulize model rings sanitize search smarts smiles stereo support valence)
brevantis_area(valence USES elements model support)
