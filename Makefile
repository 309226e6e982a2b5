# Entry points for a fresh Debian 12 machine: `make run`, `make test`, `make bench`, `make fuzz`.
# Each target installs what is missing, configures and builds, so every one of them is idempotent.

JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 300

PLAIN := build/plain
WINDOWS := build/windows
ASAN  := build/asan
TSAN  := build/tsan
FUZZ  := build/fuzz

.PHONY: run test bench fuzz deps plain build windows windows-tree clean

deps:
	@scripts/install-deps

# configure DIR EXTRA-CMAKE-ARGS: a new build directory uses Ninja when it is there. The probe
# runs in the recipe, after deps has installed the packages (ninja-build among them), so the
# first build directory gets the same generator as the later ones.
define configure
	@if [ ! -f $(1)/CMakeCache.txt ]; then \
	  cmake -S . -B $(1) $$(command -v ninja >/dev/null 2>&1 && echo "-G Ninja") $(2); fi
endef

plain: deps
	$(call configure,$(PLAIN),-DCMAKE_BUILD_TYPE=RelWithDebInfo)

# The executable alone: tests and benchmarks are built by `make test` and `make bench`.
build: plain
	cmake --build $(PLAIN) -j $(JOBS) --target xyraster

run: build
	$(PLAIN)/xyraster

# The same program for 64-bit Windows, cross-built with mingw-w64: build/windows/xyraster.exe.
# freeglut and GLEW are built for Windows once, into build/windows-deps.
windows-tree: deps
	@scripts/windows-deps build
	$(call configure,$(WINDOWS),-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)

windows: windows-tree
	cmake --build $(WINDOWS) -j $(JOBS) --target xyraster
	@echo "built $(WINDOWS)/xyraster.exe"

test: plain windows-tree
	cmake --build $(PLAIN) -j $(JOBS) --target xy_tests
	cmake --build $(WINDOWS) -j $(JOBS) --target xy_windows_tests
	$(call configure,$(ASAN),-DCMAKE_BUILD_TYPE=Debug -DXY_SANITIZE=address)
	$(call configure,$(TSAN),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DXY_SANITIZE=thread)
	cmake --build $(ASAN) -j $(JOBS) --target xy_unit_tests
	cmake --build $(TSAN) -j $(JOBS) --target xy_threaded_tests
	scripts/run-tests $(PLAIN) $(ASAN) $(TSAN) $(WINDOWS)

bench: plain windows-tree
	cmake --build $(PLAIN) -j $(JOBS) --target xy_benchmarks
	scripts/run-benchmarks $(PLAIN) $(WINDOWS)

fuzz: deps
	$(call configure,$(FUZZ),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DXY_FUZZ=ON)
	cmake --build $(FUZZ) -j $(JOBS) --target xy_fuzzers
	scripts/run-fuzzers $(FUZZ) $(FUZZ_SECONDS)

clean:
	rm -rf build
