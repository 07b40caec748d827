#include "test_data_dir.hpp"

std::string brevantis_test_data_dir() { return BREVANTIS_DATA_DIR; }
