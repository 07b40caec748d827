#pragma once

// The folder of the tests' and benchmarks' fixtures, wherever the program
// runs from. Only the unit defining it holds the checkout's path, so every
// other unit of the tests and benchmarks compiles the same in any checkout.
// Forced into every such unit, it includes nothing, so that no unit reads
// its headers in another order than it writes them.
const char* brevantis_test_data_dir();
