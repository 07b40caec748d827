PYTHON ?= python3
BUILD := build
JOBS ?= $(shell nproc)
# Unity groups pay for a cold build (CI turns them on); off, a touched source
# recompiles alone.
UNITY ?= OFF

export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)

.PHONY: bootstrap build demo test bench sanitize sanitize-python fuzz format

bootstrap:
	@scripts/bootstrap

# One build tree serves the module, the C++ tests and the benchmarks; pip
# installs the module from it exactly as `pip install .` would.
build: bootstrap
	$(PYTHON) -m pip install --no-build-isolation --no-deps -q -C cmake.define.BREVANTIS_UNITY=$(UNITY) .

demo: build
	$(PYTHON) examples/quickstart.py

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cd tests/python && $(PYTHON) -m pytest -q -p no:cacheprovider .

bench: build
	$(BUILD)/brevantis_bench
	$(PYTHON) bench/python_roundtrip.py

# A sanitized tree finds faults and is not an edit loop, so it compiles in
# unity groups, as CI's builds do, unless UNITY is given: one file at a time
# a cold sanitized build takes over an hour.
ifeq ($(origin UNITY),command line)
SANITIZE_UNITY := $(UNITY)
else
SANITIZE_UNITY := ON
endif

sanitize: bootstrap
	cmake -S . -B build-sanitize -G Ninja -DBREVANTIS_SANITIZE=address,undefined -DBREVANTIS_UNITY=$(SANITIZE_UNITY) \
	  -DBREVANTIS_PYTHON=OFF -DBREVANTIS_BENCH=OFF
	cmake --build build-sanitize
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/leak_suppressions.txt UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# The Python tests against a module built with the same sanitizers. The
# interpreter itself is not instrumented, so the runtimes are preloaded and
# leak checking (which would report the interpreter's own arenas) is off.
SANITIZE_PRELOAD = $(shell $(CXX) -print-file-name=libasan.so) $(shell $(CXX) -print-file-name=libubsan.so)
sanitize-python: bootstrap
	cmake -S . -B build-asanpy -G Ninja -DBREVANTIS_SANITIZE=address,undefined -DBREVANTIS_UNITY=$(SANITIZE_UNITY) \
	  -DBREVANTIS_PYTHON=ON -DBREVANTIS_BENCH=OFF -DBREVANTIS_TESTS=OFF
	cmake --build build-asanpy
	mkdir -p build-asanpy/module && ln -sf ../brevantis$(shell $(PYTHON) -c "import sysconfig; print(sysconfig.get_config_var('EXT_SUFFIX'))") build-asanpy/module/
	cd tests/python && LD_PRELOAD="$(SANITIZE_PRELOAD)" ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  PYTHONPATH=$(CURDIR)/build-asanpy/module $(PYTHON) -m pytest -q -p no:cacheprovider .

# clang 14 lacks the C++23 library support (std::expected) the core uses.
# The fuzz tree compiles in unity groups, as CI's builds do. FUZZ_TARGETS
# names the targets to build (default all), and each builds only the areas
# of the core it reaches: make fuzz FUZZ_TARGETS="mol_block_fuzz sdf_stream_fuzz"
FUZZ_TARGETS ?=
fuzz:
	@scripts/bootstrap --fuzz
	CXX=clang++-19 cmake -S . -B build-fuzz -G Ninja -DBREVANTIS_FUZZ=ON -DBREVANTIS_SANITIZE=address,undefined \
	  -DBREVANTIS_UNITY=ON -DBREVANTIS_PYTHON=OFF -DBREVANTIS_BENCH=OFF -DBREVANTIS_TESTS=OFF
	cmake --build build-fuzz $(if $(strip $(FUZZ_TARGETS)),--target $(FUZZ_TARGETS))

format:
	find src tests bench examples -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i
