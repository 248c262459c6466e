# Glowroom: `make show` runs the show, `make test` runs every test.
# Both install the Debian packages the project needs first (as root, when missing).

BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
ARM64_DIR ?= build-arm64
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build show test test-sanitize test-arm64 test-emulated-x86 fuzz bench \
  framebench package format clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

show: build
	./$(BUILD_DIR)/glowroom

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j 2 -LE emulated_x86

# The fast paths' tests and a few captured frames under qemu-x86_64 posing as processors
# without AVX-512 (Haswell) and without AVX (Nehalem).
test-emulated-x86: build
	@bash scripts/install-deps.sh --qemu
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j 2 -L emulated_x86

# The unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (the long
# end-to-end run is left out: it only repeats the short ones for longer).
test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLOWROOM_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 ASAN_OPTIONS=detect_leaks=1 \
	  ctest --test-dir $(SANITIZE_DIR) --output-on-failure -LE 'long|emulated_x86'

# The tests of an ARM64 build, run under qemu-user: a cross build with Debian's cross compiler
# against the arm64 libraries of Debian multiarch (cmake/aarch64-linux-gnu.cmake), its asset
# generators taken from the native build. Left out: the end-to-end tests (label e2e: a
# display, the whole show) and the tests qemu-user cannot run (label not_emulated).
test-arm64: configure
	@bash scripts/install-deps.sh --arm64
	cmake --build $(BUILD_DIR) -j $(JOBS) --target glowroom_generate_model \
	  glowroom_generate_texture glowroom_music_generator passes-pictures glowroom-capture
	cmake -S . -B $(ARM64_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
	  -DGLOWROOM_HOST_BUILD_DIR=$(CURDIR)/$(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(ARM64_DIR) -j $(JOBS)
	ctest --test-dir $(ARM64_DIR) --output-on-failure -j 2 -LE 'e2e|not_emulated'

# The fuzz targets under libFuzzer (clang), FUZZ_SECONDS each; `make test` only replays
# their seed corpora.
fuzz:
	@bash scripts/install-deps.sh --fuzz
	cmake -S tests/fuzz -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	bash tests/fuzz/run_fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

bench: build
	./$(BUILD_DIR)/glowroom-bench

framebench: build
	./$(BUILD_DIR)/glowroom-framebench

# A Debian package of the programs, in $(BUILD_DIR) (`cmake --install` puts them under any
# prefix without one).
package: build
	cmake --build $(BUILD_DIR) --target package

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR) $(ARM64_DIR)
