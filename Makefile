# Entry points for a fresh Debian 12 machine: `make run`, `make test`, `make bench`, `make fuzz`.
# Each target installs what is missing, configures and builds, so every one of them is idempotent.

JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 300

PLAIN := build/plain
WINDOWS := build/windows
ASAN  := build/asan
TSAN  := build/tsan
FUZZ  := build/fuzz

PREFIX ?= $(HOME)/.local

.PHONY: run test bench fuzz install deps deps-windows deps-test deps-bench deps-fuzz plain build \
	windows windows-tree clean

# Each job installs only what it needs: `make run` what builds and runs the tool, `make
# windows` the cross compiler and Wine besides, `make test` and `make bench` their tools too.
deps:
	@scripts/install-deps run
deps-windows deps-test deps-bench deps-fuzz: deps-%:
	@scripts/install-deps $*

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
windows-tree: deps-windows
	@scripts/windows-deps build
	$(call configure,$(WINDOWS),-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)

windows: windows-tree
	cmake --build $(WINDOWS) -j $(JOBS) --target xyraster
	@echo "built $(WINDOWS)/xyraster.exe"

# A tree that `make run` configured before the test packages were there is configured again,
# so that it finds them and gains the tests.
test: deps-test plain windows-tree
	@cmake -S . -B $(PLAIN) > /dev/null
	cmake --build $(PLAIN) -j $(JOBS) --target xy_tests
	cmake --build $(WINDOWS) -j $(JOBS) --target xy_windows_tests
	$(call configure,$(ASAN),-DCMAKE_BUILD_TYPE=Debug -DXY_SANITIZE=address)
	$(call configure,$(TSAN),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DXY_SANITIZE=thread)
	cmake --build $(ASAN) -j $(JOBS) --target xy_unit_tests
	cmake --build $(TSAN) -j $(JOBS) --target xy_threaded_tests
	scripts/run-tests $(PLAIN) $(ASAN) $(TSAN) $(WINDOWS)

bench: deps-bench plain windows-tree
	@cmake -S . -B $(PLAIN) > /dev/null
	cmake --build $(PLAIN) -j $(JOBS) --target xy_benchmarks
	scripts/run-benchmarks $(PLAIN) $(WINDOWS)

fuzz: deps-fuzz
	$(call configure,$(FUZZ),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DXY_FUZZ=ON)
	cmake --build $(FUZZ) -j $(JOBS) --target xy_fuzzers
	scripts/run-fuzzers $(FUZZ) $(FUZZ_SECONDS)

# The executable on the search path: $(PREFIX)/bin/xyraster, by default in ~/.local, so no
# sudo is needed (`make install PREFIX=/usr/local` with sudo for every user of the machine).
install: build
	cmake --install $(PLAIN) --prefix "$(PREFIX)"
	@echo "installed $(PREFIX)/bin/xyraster"
	@case ":$$PATH:" in *":$(PREFIX)/bin:"*) ;; \
	  *) echo "$(PREFIX)/bin is not on your PATH: add it, e.g. with" \
	       "echo 'export PATH=\"$(PREFIX)/bin:\$$PATH\"' >> ~/.profile, then log in again" ;; esac

clean:
	rm -rf build
