#pragma once

#include <string>

// The folder of the tests' and benchmarks' fixtures, wherever the program
// runs from. Only the unit defining it holds the checkout's path, so every
// other unit of the tests and benchmarks compiles the same in any checkout.
std::string brevantis_test_data_dir();
