/*
 * Fixes the fixture folder's path at compile time, from the BREVANTIS_DATA_DIR macro.
 */
#include "test_data_dir.hpp"

const char* brevantis_test_data_dir() { return BREVANTIS_DATA_DIR; }
